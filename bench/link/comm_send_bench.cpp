// How long one Comm_Send takes beyond its fixed 35 ms pause, over a
// pseudo-terminal with the simulated tool answering at once, and how much
// processor time the wait costs. Run by hand: build/bin/comm_send_bench
#include <QCoreApplication>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fixtures/cpu_time.h"
#include "fixtures/rig_process.h"
#include "link/chip_access.h"
#include "link/protocol.h"
#include "link/qtserial/qt_serial_port.h"
#include "link/tool_discovery.h"
#include "link/tool_link.h"
#include "services/clock.h"
#include "services/notify.h"
#include "services/random.h"

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Sample {
    double wall;
    double cpu;
};

// The wall clock starts first and is read first at the end, since braced initialisers run left to
// right, so the wall figure leaves out the closing processor-time read. A null `reply` drops the
// tool's answer; otherwise the copy falls inside the timed span.
Sample timed(rm::link::ToolLink& link, const std::string& command, int limit, std::string* reply = nullptr)
{
    const double w0 = now(), c0 = rmtest::cpuSeconds();
    std::string r = link.Comm_Send(command, limit);
    if (reply) *reply = r;
    return {now() - w0, rmtest::cpuSeconds() - c0};
}

// Takes its own copy, so sorting leaves the caller's samples in call order. An even count gives
// the upper of the two middle values: with 200 samples it is index 100, the 101st smallest. An
// empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void run(const char* title, const std::vector<std::string>& rigArgs, const std::string& command, int limit, int n)
{
    rmtest::RigProcess rig(RIGSIM_EXE, rigArgs);
    rm::link::PortMap map;
    map.device[1] = rig.device();
    rm::link::QtSerialPort port(map);
    rm::services::SystemClock clock;
    rm::services::SystemRandom random;
    rm::services::StatusText status;
    rm::link::ToolLink link(port, clock, random, status, rm::board::kStandardEdition);
    // Index 1 has to match the key filled in `map.device`, and the selection comes before the
    // first send.
    rm::link::selectToolPort(port, 1);

    std::vector<double> beyond, cpu;
    std::string reply;
    for (int i = 0; i < n; ++i) {
        const Sample s = timed(link, command, limit, &reply);
        // Seconds become milliseconds after the fixed pause is taken off: a call of 0.0372 s gives
        // 2.2 ms.
        beyond.push_back((s.wall - rm::link::kPauseAfterSendMs / 1000.0) * 1000.0);
        cpu.push_back(s.cpu * 1000.0);
    }
    // Adding the pause back to the median restores the median wall time, because subtracting a
    // constant keeps the order: 0.4 ms of processor time with 5 ms beyond the pause is 1 % of 40
    // ms. The reply shown is that of the last call, and `n` must be at least 1 for the maximum to
    // exist.
    std::printf("%-34s reply %-10s n=%3d  beyond pause: median %7.2f ms, max %7.2f ms   cpu/call: median %6.3f ms (%.2f%% of wall)\n",
                title, reply.c_str(), n, median(beyond), *std::max_element(beyond.begin(), beyond.end()),
                median(cpu), 100.0 * median(cpu) / (median(beyond) + rm::link::kPauseAfterSendMs));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    run("VER, tool answers at once", {"--reply-delay", "0"}, "VER", 400, 200);
    run("OWIR-00-00 (chip closed), at once", {"--reply-delay", "0"}, "OWIRA=0N=0", 400, 100);
    run("VER, silent tool, 1000 ms limit", {"--mute"}, "VER", 1000, 5);
    return 0;
}
