// Serves simulated serial devices on pseudo-terminals in real time (POSIX
// only; the implementation lives in pty_server_posix.cpp). Each device gets
// its own terminal set to the device's own line settings; the devices are
// driven by the steady clock in milliseconds.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_console.h"
#include "rig_options.h"
#include "serial_device.h"

namespace rmsim {

class PtyServer {
public:
    PtyServer() = default;
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Adds a device before open(); null: a port with nothing behind it. The
    // device must outlive the server. `symlink`, when given, names the
    // terminal too. A symlink is claimed through a lock file beside it
    // ("<symlink>.lock", holding the owner's process id): one that another
    // running server holds is never replaced, and at the end the server
    // removes only the links it made.
    void add(SerialDevice* device, std::string symlink = {});

    // Creates the terminals and symlinks; false, with the reason on `err`,
    // when one cannot be made.
    bool open(std::ostream& err);
    // One line per device, "KIND PATH" ("tool /dev/pts/3", "silent ..."),
    // then "bench PATH" for the bench terminal, then "ready"; flushed.
    void announce(std::ostream& out) const;
    // The terminal of the i-th device added (after open()).
    std::string path(std::size_t i) const;

    // A terminal of its own, opened with the devices, on which a program
    // sends lines to `onLine` and reads back its answers, each followed by a
    // line feed. Call before open(). `symlink`, when given, names it too.
    void benchTerminal(std::function<std::string(std::string_view)> onLine, std::string symlink = {});
    const std::string& benchPath() const { return bench_.path; }

    // Lines read from `fd` go to `onLine`; its non-empty answers are printed
    // on `out`. The end of the input only ends the reading, not the server.
    void control(int fd, std::function<std::string(std::string_view)> onLine, std::ostream& out);

    // Serves until stop(), SIGTERM, SIGINT or SIGHUP. `guard`, when given, is
    // held while devices are touched. Returns the process exit code.
    int run(std::ostream& err, std::mutex* guard = nullptr);
    void stop() { stop_ = true; }

    // Installs the stop signals (and makes a background read of a terminal
    // fail instead of stopping the process).
    static void installSignals();

private:
    struct Terminal {
        int master = -1;
        int slave = -1;  // held open so the master never reports a hang-up
        std::string path;
        std::string link;        // made by this server, removed when it ends
        std::string wantedLink;
        int lock = -1;           // held on "<link>.lock" while the link is served
        std::string lockPath;
        SerialDevice* device = nullptr;
    };

    void closeAll();
    bool openTerminal(Terminal& d, std::ostream& err);
    static bool claimLink(Terminal& d, std::ostream& err);
    bool readControl();
    void readBench();

    std::vector<Terminal> terminals_;
    std::atomic<bool> stop_ = false;
    int controlFd_ = -1;
    std::function<std::string(std::string_view)> onLine_;
    std::ostream* controlOut_ = nullptr;
    std::string pendingLine_;
    Terminal bench_;
    std::function<std::string(std::string_view)> onBenchLine_;
    std::string pendingBenchLine_;
};

// The tools that `options` asks for, each with its misbehaviour and chip fault.
std::vector<std::unique_ptr<ToolSim>> makeTools(const RigOptions& options);

// The signal generator that `options` asks for (null for none), its room
// temperature the bench temperature, its output the RTD element of the
// first tool's board.
std::unique_ptr<GeneratorSim> makeGenerator(const RigOptions& options, std::vector<std::unique_ptr<ToolSim>>& tools);

// Every device of `options` on the server, in the order they are printed:
// the tools, the silent devices, the generator.
void addDevices(PtyServer& server, const RigOptions& options, std::vector<std::unique_ptr<ToolSim>>& tools,
                GeneratorSim* generator);

// The bench consoles of a served rig: standard input's, acting on board 1
// first, and the bench terminal's, acting on every board first. Both know
// the tools' ports, so they are made once the terminals are open:
//
//   consoles.plan(server, options);   // before server.open()
//   consoles.make(server, options, tools);
struct RigConsoles {
    std::unique_ptr<BenchConsole> input;
    std::unique_ptr<BenchConsole> bench;  // null without a bench terminal

    void plan(PtyServer& server, const RigOptions& options);
    void make(const PtyServer& server, const RigOptions& options, std::vector<std::unique_ptr<ToolSim>>& tools);
};

// Serves the tools, silent devices and generator of `options`, announces them on `out`
// and takes bench commands (bench_console.h) from standard input and, when
// asked, from the bench terminal; runs until
// SIGTERM or SIGINT. Returns the process exit code; problems go to `err`.
int servePseudoTerminals(const RigOptions& options, std::ostream& out, std::ostream& err);

}  // namespace rmsim
