/*
 * Tries COM numbers on one serial port and asks what is behind each for its version. findTool
 * opens each number through selectToolPort and then sends through the link, so the link must be
 * built on that same port object.
 */
#include "tool_discovery.h"

#include <cstdlib>

namespace rm::link {

std::string portEntryText(int number)
{
    return "COM0" + std::to_string(number);
}

int portEntryNumber(const std::string& entry)
{
    if (entry.size() < 2) return 0;
    // "COM01" gives "01" and so 1; "COM010" gives "10" and so 10.
    return std::atoi(entry.substr(entry.size() - 2).c_str());
}

std::vector<int> scanPorts(services::SerialPort& port)
{
    // QtSerialPort ignores a new number while open, so the port is closed first.
    if (port.isOpen()) port.close();
    std::vector<int> found;
    for (int n = kFirstToolPort; n <= kLastToolPort; ++n) {
        port.setCommPort(n);
        if (port.open()) {
            port.close();
            found.push_back(n);
        }
    }
    return found;
}

bool selectToolPort(services::SerialPort& port, int number)
{
    if (port.isOpen()) port.close();
    port.setCommPort(number);
    port.setSettings(kToolPortSettings);
    port.setInputMode(services::InputMode::Binary);
    const bool opened = port.open();
    port.setRThreshold(0);
    port.setSThreshold(0);
    port.setInputLen(0);
    return opened;
}

std::optional<ToolFound> findTool(ToolLink& link, services::SerialPort& port, services::Clock& clock, const std::vector<int>& ports)
{
    for (int n : ports) {
        // The result can be ignored: on a closed port Comm_Send returns an error text, which never
        // equals the version.
        selectToolPort(port, n);
        clock.pause(kSettleBeforeVersionMs);
        const std::string reply = link.Comm_Send("VER", kVersionLimitMs);
        if (reply == kToolVersion) return ToolFound{n, reply};
    }
    return std::nullopt;
}

}  // namespace rm::link
