// POSIX pseudo-terminal transport of the simulated rig.
#include "pty_server.h"

#include "bench_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rmsim {
namespace {

// Process-wide and never reset: once a stop signal has come, a later run() leaves its loop at
// once. The handler only sets this flag, and run() cleans up on its normal path.
volatile std::sig_atomic_t gStop = 0;

extern "C" void onStopSignal(int) { gStop = 1; }

// Longest sleep in poll(): bounds how late an idle-frame drop or a stop is noticed.
constexpr int kMaxPollMs = 100;

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A rate missing from the table becomes 38400 instead of an error, so a device with another rate
// needs a new case here.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B38400;
    }
}

// Puts the terminal into raw mode so that bytes pass unchanged both ways: no line buffering, echo,
// CR/LF translation or signals from control characters. This matters to protocols that end a
// command or answer with a carriage return, which ICRNL could turn into a line feed. If the
// attributes cannot be read, the terminal stays as it is.
void makeRaw(int fd, const LineSettings& line)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= line.dataBits == 7 ? CS7 : line.dataBits == 6 ? CS6 : line.dataBits == 5 ? CS5 : CS8;
    if (line.parity == 'e' || line.parity == 'o') t.c_cflag |= PARENB;
    if (line.parity == 'o') t.c_cflag |= PARODD;
    if (line.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speedFor(line.baud));
    cfsetospeed(&t, speedFor(line.baud));
    tcsetattr(fd, TCSANOW, &t);
}

// The master is non-blocking, so a full terminal gives EAGAIN and ends the loop instead of
// stalling the other devices. A short write continues at `done`: of 20 bytes with 12 taken, the
// next call offers the last 8.
void sendDue(int master, SerialDevice& device, std::int64_t now)
{
    const auto bytes = device.transmit(now);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // nobody drains the terminal: the rest is lost, as on a real line
        }
    }
}

}  // namespace

PtyServer::~PtyServer() { closeAll(); }

void PtyServer::add(SerialDevice* device, std::string symlink)
{
    Terminal t;
    t.device = device;
    t.wantedLink = std::move(symlink);
    terminals_.push_back(std::move(t));
}

void PtyServer::installSignals()
{
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll() returns at once
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Run in the background, rigsim must not be stopped by reading its terminal.
    signal(SIGTTIN, SIG_IGN);
}

// Fills `d` step by step and on failure leaves in it whatever was opened, so that closeAll() can
// release it. The slave can be opened only after grantpt() and unlockpt().
bool PtyServer::openTerminal(Terminal& d, std::ostream& err)
{
    d.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (d.master < 0 || grantpt(d.master) != 0 || unlockpt(d.master) != 0) {
        err << "rigsim: cannot create a pseudo-terminal: " << std::strerror(errno) << '\n';
        return false;
    }
    const char* name = ptsname(d.master);
    if (name == nullptr) {
        err << "rigsim: ptsname failed: " << std::strerror(errno) << '\n';
        return false;
    }
    d.path = name;
    fcntl(d.master, F_SETFL, fcntl(d.master, F_GETFL) | O_NONBLOCK);
    d.slave = ::open(d.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (d.slave < 0) {
        err << "rigsim: cannot open " << d.path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    // Raw on the bench terminal too: an echo would come back as a command.
    makeRaw(d.slave, d.device ? d.device->line() : LineSettings{});
    if (d.wantedLink.empty()) return true;
    if (!claimLink(d, err)) return false;
    struct stat st{};
    // lstat() looks at the link itself, so one left by a dead process is found, and replaced, even
    // if its terminal is gone. A regular file or directory at that path is never removed.
    if (lstat(d.wantedLink.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            err << "rigsim: " << d.wantedLink << " exists and is not a symlink\n";
            return false;
        }
        unlink(d.wantedLink.c_str());
    }
    if (symlink(d.path.c_str(), d.wantedLink.c_str()) != 0) {
        err << "rigsim: cannot create symlink " << d.wantedLink << ": " << std::strerror(errno) << '\n';
        return false;
    }
    d.link = d.wantedLink;
    return true;
}

// Takes an flock() on the file beside the link and keeps its descriptor in `d.lock` while the link
// is served. The kernel drops the lock when the process ends, so a lock file left by a crash does
// not block the next start. The process id inside is only for the message; the lock alone decides.
bool PtyServer::claimLink(Terminal& d, std::ostream& err)
{
    const std::string lockPath = d.wantedLink + ".lock";
    for (;;) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            err << "rigsim: cannot create " << lockPath << ": " << std::strerror(errno) << '\n';
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char owner[32] = {};
            const ssize_t n = pread(fd, owner, sizeof owner - 1, 0);
            std::string pid = n > 0 ? std::string(owner, static_cast<std::size_t>(n)) : "";
            while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
            close(fd);
            err << "rigsim: " << d.wantedLink << " is served by another running rigsim"
                << (pid.empty() ? "" : " (process " + pid + ")")
                << "; stop that one or choose another path\n";
            return false;
        }
        // Its previous owner may have removed the file between our open and
        // our lock: only a lock on the file still at that path counts.
        struct stat held{};
        struct stat named{};
        // Example: the old owner unlinks the file after our open, and a third process creates a
        // new one. Our lock is then on a file without a name, the inodes differ, and we start
        // over. The device is compared too because inode numbers are unique only within one file
        // system.
        if (fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            const std::string pid = std::to_string(getpid()) + "\n";
            // Emptied first, because a shorter id would leave old digits behind: 99 written over
            // 12345 would be followed by a second line with 45.
            if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
                err << "rigsim: cannot write " << lockPath << ": " << std::strerror(errno) << '\n';
                close(fd);
                return false;
            }
            d.lock = fd;
            d.lockPath = lockPath;
            return true;
        }
        close(fd);
    }
}

// Stops at the first failure with the earlier terminals still open; closeAll() releases them. The
// bench terminal is made last, and only if benchTerminal() has supplied a handler by now.
bool PtyServer::open(std::ostream& err)
{
    for (Terminal& d : terminals_) {
        if (!openTerminal(d, err)) return false;
    }
    return !onBenchLine_ || openTerminal(bench_, err);
}

std::string PtyServer::path(std::size_t i) const { return i < terminals_.size() ? terminals_[i].path : ""; }

void PtyServer::benchTerminal(std::function<std::string(std::string_view)> onLine, std::string symlink)
{
    onBenchLine_ = std::move(onLine);
    bench_.wantedLink = std::move(symlink);
}

void PtyServer::announce(std::ostream& out) const
{
    for (const Terminal& d : terminals_) out << (d.device ? d.device->kind() : "silent") << ' ' << d.path << '\n';
    if (bench_.master >= 0) out << "bench " << bench_.path << '\n';
    out << "ready" << std::endl;
}

void PtyServer::control(int fd, std::function<std::string(std::string_view)> onLine, std::ostream& out)
{
    controlFd_ = fd;
    onLine_ = std::move(onLine);
    controlOut_ = &out;
}

// May run twice, at the end of run() and in the destructor: the descriptors and names it acts on
// are reset, so the second call finds nothing to do. The link goes before its lock, because once
// the lock is released another server may put its own link at the path.
void PtyServer::closeAll()
{
    auto closeOne = [](Terminal& d) {
        if (!d.link.empty()) {
            // Only while it still leads to this terminal: a link put there
            // since is somebody else's.
            char target[4096];
            const ssize_t n = readlink(d.link.c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == d.path) unlink(d.link.c_str());
        }
        if (d.lock >= 0) {
            unlink(d.lockPath.c_str());  // still held: nobody claims it in between
            close(d.lock);
        }
        d.lock = -1;
        d.lockPath.clear();
        if (d.slave >= 0) close(d.slave);
        if (d.master >= 0) close(d.master);
        d.link.clear();
        d.slave = d.master = -1;
    };
    for (Terminal& d : terminals_) closeOne(d);
    closeOne(bench_);
}

// Returns false when the input is finished, and run() then stops polling it. Input may arrive in
// any pieces: after "ab\ncd" the line "ab" is handled and "cd" waits in `pendingLine_` for its
// line feed.
bool PtyServer::readControl()
{
    char buffer[512];
    const ssize_t n = read(controlFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;  // end of input, or a terminal we may not read
    pendingLine_.append(buffer, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pendingLine_.find('\n')) != std::string::npos) {
        const std::string line = pendingLine_.substr(0, nl);
        pendingLine_.erase(0, nl + 1);
        const std::string answer = onLine_(line);
        if (!answer.empty()) *controlOut_ << answer << std::endl;
    }
    if (pendingLine_.size() > 4096) pendingLine_.clear();  // no line is that long
    return true;
}

// Splits lines as readControl() does, but sends an answer even when it is empty, as a lone line
// feed, so a program can wait for a reply to each line. A failed read is left to the next round.
void PtyServer::readBench()
{
    char buffer[512];
    const ssize_t n = read(bench_.master, buffer, sizeof buffer);
    if (n <= 0) return;
    pendingBenchLine_.append(buffer, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pendingBenchLine_.find('\n')) != std::string::npos) {
        const std::string line = pendingBenchLine_.substr(0, nl);
        pendingBenchLine_.erase(0, nl + 1);
        const std::string answer = onBenchLine_(line) + "\n";
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t w = write(bench_.master, answer.data() + done, answer.size() - done);
            if (w > 0) {
                done += static_cast<std::size_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else if (w < 0 && errno == EAGAIN) {
                // A long answer can fill the non-blocking terminal. Each time, the reader gets up
                // to 100 ms to make room; after that the rest of this answer is dropped and the
                // next line is handled.
                pollfd p{bench_.master, POLLOUT, 0};
                if (poll(&p, 1, kMaxPollMs) <= 0) break;  // nobody reads: the rest is lost
            } else {
                break;
            }
        }
    }
    if (pendingBenchLine_.size() > 4096) pendingBenchLine_.clear();  // no line is that long
}

// One thread serves everything in rounds: send what is due and work out the sleep, poll(), then
// hand over what arrived. The guard is held in the first and last steps but not during poll(), so
// another thread can reach the devices while this one sleeps.
int PtyServer::run(std::ostream& err, std::mutex* guard)
{
    auto lock = [guard] { return guard ? std::unique_lock<std::mutex>(*guard) : std::unique_lock<std::mutex>(); };
    const std::size_t count = terminals_.size();
    std::vector<pollfd> fds(count + 2);
    std::vector<std::uint8_t> buffer(4096);
    bool controlOpen = controlFd_ >= 0 && onLine_;
    while (!gStop && !stop_) {
        int timeout = kMaxPollMs;
        {
            auto held = lock();
            const std::int64_t now = steadyMs();
            for (std::size_t i = 0; i < count; ++i) {
                Terminal& d = terminals_[i];
                fds[i] = {d.master, POLLIN, 0};
                if (!d.device) continue;
                sendDue(d.master, *d.device, now);
                if (const auto next = d.device->nextArrival()) {
                    // Shrinks to the earliest arrival: at now = 1000 with arrivals at 1040 and
                    // 1012, the timeout goes from 100 to 40 to 12. An overdue one gives 0, so
                    // poll() does not wait.
                    timeout = static_cast<int>(std::clamp<std::int64_t>(*next - now, 0, timeout));
                }
            }
        }
        // poll() skips a negative descriptor, so a closed control input or an absent bench
        // terminal keeps its slot and reports nothing.
        fds[count] = {controlOpen ? controlFd_ : -1, POLLIN, 0};
        fds[count + 1] = {bench_.master, POLLIN, 0};
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            err << "rigsim: poll failed: " << std::strerror(errno) << '\n';
            break;
        }
        bool hungUp = false;
        {
            auto held = lock();
            const std::int64_t now = steadyMs();
            for (std::size_t i = 0; i < count; ++i) {
                if (fds[i].revents & POLLIN) {
                    // Read even when there is no device: bytes left in the terminal would make
                    // poll() return at once in every round.
                    const ssize_t n = read(terminals_[i].master, buffer.data(), buffer.size());
                    if (n > 0 && terminals_[i].device) {
                        terminals_[i].device->receive({buffer.begin(), buffer.begin() + n}, now);
                    }
                } else if (fds[i].revents & (POLLHUP | POLLERR)) {
                    hungUp = true;
                }
            }
            if (controlOpen && (fds[count].revents & (POLLIN | POLLHUP | POLLERR))) controlOpen = readControl();
            if (fds[count + 1].revents & POLLIN) {
                readBench();
            } else if (fds[count + 1].revents & (POLLHUP | POLLERR)) {
                hungUp = true;
            }
        }
        // The slave is held open, so this should not happen; never spin on it.
        if (hungUp) usleep(20'000);
    }
    closeAll();
    return 0;
}

// Tools count from 0 here and from 1 in the options. With seed 10 and state file FILE, the first
// tool gets seed 10 and FILE, the second seed 11 and FILE.2, so no two tools share a state file.
std::vector<std::unique_ptr<ToolSim>> makeTools(const RigOptions& options)
{
    std::vector<std::unique_ptr<ToolSim>> tools;
    for (int i = 0; i < options.tools; ++i) {
        ToolConfig config;
        config.version = options.version;
        config.seed = options.seed + static_cast<std::uint32_t>(i);
        config.replyDelayMs = options.replyDelayMs;
        if (!options.stateFile.empty()) {
            config.stateFile = i == 0 ? options.stateFile : options.stateFile + "." + std::to_string(i + 1);
        }
        auto tool = std::make_unique<ToolSim>(config);
        tool->chip().setFault(options.chipFault);
        if (options.how) tool->misbehave(*options.how, options.frames);
        for (const ToolFailure& f : options.toolFailures) {
            if (f.tool != i + 1) continue;
            f.kind == ToolFailure::Kind::Mute ? tool->goMute(f.afterFrames) : tool->failChip(f.afterFrames);
        }
        setUpBench(tool->bench(), options);
        tools.push_back(std::move(tool));
    }
    return tools;
}

std::unique_ptr<GeneratorSim> makeGenerator(const RigOptions& options, std::vector<std::unique_ptr<ToolSim>>& tools)
{
    if (!options.generator) return nullptr;
    auto generator = std::make_unique<GeneratorSim>();
    generator->setRoomTemperature(options.temperature);
    if (options.generatorFault != GeneratorFault::None) generator->misbehave(options.generatorFault);
    if (!tools.empty()) {
        // The handler keeps its own Bench of the first tool, so keep the tools alive as long as
        // the generator. Without `mutable` the captured object would be const.
        generator->driveElement([bench = tools.front()->bench()](std::optional<double> ohms) mutable {
            bench.setRtdOhms(ohms);
        });
    }
    return generator;
}

void addDevices(PtyServer& server, const RigOptions& options, std::vector<std::unique_ptr<ToolSim>>& tools,
                GeneratorSim* generator)
{
    // Links are handed out by position. With 2 tools and 1 silent device, links 0 and 1 go to the
    // tools, 2 to the silent port and 3 to the generator. A device past the end of the list gets
    // no link, and surplus links are ignored.
    const std::size_t devices = static_cast<std::size_t>(options.tools + options.silentDevices);
    auto symlink = [&options](std::size_t i) { return i < options.symlinks.size() ? options.symlinks[i] : ""; };
    for (std::size_t i = 0; i < devices; ++i) server.add(i < tools.size() ? tools[i].get() : nullptr, symlink(i));
    if (generator) server.add(generator, symlink(devices));
}

void RigConsoles::plan(PtyServer& server, const RigOptions& options)
{
    if (!options.benchTerminal) return;
    // open() makes the bench terminal only if a handler is set, yet the console needs the port
    // names that open() produces, so the handler looks up `bench` at each call. It captures
    // `this`: the RigConsoles must stay in place while the server runs.
    server.benchTerminal([this](std::string_view line) { return bench ? bench->reply(line) : "error: not ready"; },
                         options.benchSymlink);
}

void RigConsoles::make(const PtyServer& server, const RigOptions& options,
                       std::vector<std::unique_ptr<ToolSim>>& tools)
{
    std::vector<ToolSim*> sims;
    std::vector<std::string> ports;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        sims.push_back(tools[i].get());
        // path(i) belongs to tool i only because addDevices() adds the tools before anything else.
        ports.push_back(server.path(i));
    }
    input = std::make_unique<BenchConsole>(sims, ports);
    if (options.benchTerminal) bench = std::make_unique<BenchConsole>(sims, ports, true);
}

// Declaration order matters: the server is destroyed before the generator and tools it points to.
// make() comes after open(), when the paths exist, and before run(), when the first line can reach
// `consoles.input`. If open() fails, the server's destructor removes what was already made.
int servePseudoTerminals(const RigOptions& options, std::ostream& out, std::ostream& err)
{
    PtyServer::installSignals();
    auto tools = makeTools(options);
    auto generator = makeGenerator(options, tools);
    PtyServer server;
    addDevices(server, options, tools, generator.get());
    RigConsoles consoles;
    consoles.plan(server, options);
    if (!server.open(err)) return 1;
    consoles.make(server, options, tools);
    server.announce(out);
    server.control(STDIN_FILENO, [&consoles](std::string_view line) { return consoles.input->run(line); }, out);
    return server.run(err);
}

}  // namespace rmsim
