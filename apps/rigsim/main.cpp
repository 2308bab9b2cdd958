// rigsim: simulated debugging tools served on pseudo-terminals, with their
// boards on a bench driven by lines on standard input or, with --panel, from
// a window; and, on request, a signal generator on a terminal of its own.
#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "bench_panel.h"
#include "sim/bench_console.h"
#include "sim/pty_server.h"
#include "sim/rig_options.h"

namespace {

// A real tool or generator answers from firmware of its own, whatever the
// host is busy with; the simulated ones share the host's processors. Where
// the system allows it, the rig runs ahead of ordinary processes so that a
// busy machine does not make it miss the waits of the program it serves.
// Where it does not, the rig runs as it is.
void runAheadOfOrdinaryProcesses()
{
    constexpr int kNice = -10;
    if (getpriority(PRIO_PROCESS, 0) > kNice) (void)setpriority(PRIO_PROCESS, 0, kNice);
}

// The tools are served on a thread of their own while the window runs on
// the main thread; both hold `guard` while they touch a board (the consoles
// are run by the serving thread, with `guard` held).
int serveWithPanel(const rmsim::RigOptions& options, int argc, char** argv)
{
    rmsim::PtyServer::installSignals();
    auto tools = rmsim::makeTools(options);
    auto generator = rmsim::makeGenerator(options, tools);
    rmsim::PtyServer server;
    rmsim::addDevices(server, options, tools, generator.get());
    rmsim::RigConsoles consoles;
    consoles.plan(server, options);
    if (!server.open(std::cerr)) return 1;
    consoles.make(server, options, tools);
    server.control(
        STDIN_FILENO, [&consoles](std::string_view line) { return consoles.input->run(line); }, std::cout);

    std::vector<rmsim::Bench> benches;
    for (auto& t : tools) benches.push_back(t->bench());

    QApplication app(argc, argv);
    std::mutex guard;
    BenchPanel panel(benches, guard);
    server.announce(std::cout);

    std::atomic<bool> served = false;
    int code = 0;
    std::thread serving([&] {
        code = server.run(std::cerr, &guard);
        served = true;
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (served) app.quit();  // stopped by a signal
    });
    watch.start(100);
    panel.show();
    app.exec();
    server.stop();
    serving.join();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = rmsim::parseRigOptions(args);
    if (!parsed.options) {
        const bool help = parsed.message == rmsim::rigUsage();
        (help ? std::cout : std::cerr) << parsed.message << (help ? "" : "\n" + rmsim::rigUsage());
        return help ? 0 : 2;
    }
    runAheadOfOrdinaryProcesses();
    if (parsed.options->panel) return serveWithPanel(*parsed.options, argc, argv);
    return rmsim::servePseudoTerminals(*parsed.options, std::cout, std::cerr);
}
