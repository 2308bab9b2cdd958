/*
 * One pass runs from the port setting to a chip reading: the map decides which devices the port
 * opens, the scan's port numbers feed the tool search, and the chip is addressed once a tool is
 * found. The result is 1 when no tool is found, otherwise 0.
 */
#include "tool_probe.h"

#include <QCoreApplication>

#include <iostream>

#include "link/chip_access.h"
#include "link/port_map.h"
#include "link/qtserial/qt_serial_port.h"
#include "link/tool_discovery.h"
#include "link/tool_link.h"
#include "services/clock.h"
#include "services/notify.h"
#include "services/random.h"

namespace rm {

int runToolProbe(const Edition& edition, int argc, char** argv)
{
    // Has to exist before applicationDirPath(), which relies on the application object.
    QCoreApplication app(argc, argv);
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();

    std::vector<std::string> rejected;
    const std::optional<std::string> setting = portMapSetting(programDir);
    // The system's device list is asked for only when there is no setting.
    const PortMap map = setting ? parsePortMap(*setting, &rejected) : defaultPortMap(systemSerialDevices());
    for (const std::string& r : rejected) std::cerr << "ignored port setting: " << r << "\n";

    QtSerialPort port(map);
    SystemClock clock;
    SystemRandom random;
    StatusText status;
    ToolLink link(port, clock, random, status, edition);

    std::cout << edition.name << ": ports";
    const std::vector<int> ports = scanPorts(port);
    for (int n : ports) std::cout << " " << portEntryText(n) << "=" << map.deviceOf(n);
    std::cout << "\n";

    const std::optional<ToolFound> tool = findTool(link, ports);
    if (!tool) {
        std::cout << "连接失败，请检查端口是否正确，调试器是否正常！\n";
        return 1;
    }
    std::cout << "GW-700系列电路板校准软件/" << tool->version << "/已建立连接!\n"
              << "当前端口" << portEntryText(tool->number) << "与调试器连接成功！\n";

    link.Comm_Send("SEND_ACT!", 1000);
    // The reading is printed as it comes and has no effect on the return value.
    std::cout << "CHIP_STATE = " << PC_COMMAND(link, "OWIR-00-00", 500) << "\n";
    return 0;
}

}  // namespace rm
