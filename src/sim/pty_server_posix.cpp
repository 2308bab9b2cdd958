// POSIX pseudo-terminal transport of the simulated rig.
#include "pty_server.h"

#include <fcntl.h>
#include <poll.h>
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

volatile std::sig_atomic_t gStop = 0;

extern "C" void onStopSignal(int) { gStop = 1; }

// Longest sleep in poll(): bounds how late an idle-frame drop or a stop is noticed.
constexpr int kMaxPollMs = 100;

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Device {
    int master = -1;
    int slave = -1;  // held open so the master never reports a hang-up
    std::string path;
    std::string link;
    std::unique_ptr<ToolSim> tool;  // null: a port with nothing behind it
};

void makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
}

bool openPty(Device& d, std::ostream& err)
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
    d.slave = open(d.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (d.slave < 0) {
        err << "rigsim: cannot open " << d.path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    makeRaw(d.slave);
    return true;
}

void closeAll(std::vector<Device>& devices)
{
    for (Device& d : devices) {
        if (!d.link.empty()) unlink(d.link.c_str());
        if (d.slave >= 0) close(d.slave);
        if (d.master >= 0) close(d.master);
    }
}

bool makeLink(Device& d, const std::string& link, std::ostream& err)
{
    struct stat st{};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            err << "rigsim: " << link << " exists and is not a symlink\n";
            return false;
        }
        unlink(link.c_str());
    }
    if (symlink(d.path.c_str(), link.c_str()) != 0) {
        err << "rigsim: cannot create symlink " << link << ": " << std::strerror(errno) << '\n';
        return false;
    }
    d.link = link;
    return true;
}

void installSignals()
{
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll() returns at once
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void sendDue(Device& d, std::int64_t now)
{
    if (!d.tool) return;
    const auto bytes = d.tool->transmit(now);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(d.master, bytes.data() + done, bytes.size() - done);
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

int servePseudoTerminals(const RigOptions& options, std::ostream& out, std::ostream& err)
{
    installSignals();
    std::vector<Device> devices(static_cast<std::size_t>(options.tools + options.silentDevices));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        Device& d = devices[i];
        if (!openPty(d, err)) {
            closeAll(devices);
            return 1;
        }
        if (i < static_cast<std::size_t>(options.tools)) {
            ToolConfig config;
            config.version = options.version;
            config.seed = options.seed + static_cast<std::uint32_t>(i);
            config.replyDelayMs = options.replyDelayMs;
            if (!options.stateFile.empty()) {
                config.stateFile = i == 0 ? options.stateFile : options.stateFile + "." + std::to_string(i + 1);
            }
            d.tool = std::make_unique<ToolSim>(config);
            d.tool->chip().setFault(options.chipFault);
            if (options.how) d.tool->misbehave(*options.how, options.frames);
        }
        if (i < options.symlinks.size() && !makeLink(d, options.symlinks[i], err)) {
            closeAll(devices);
            return 1;
        }
    }
    for (const Device& d : devices) out << (d.tool ? "tool " : "silent ") << d.path << '\n';
    out << "ready" << std::endl;

    std::vector<pollfd> fds(devices.size());
    std::vector<std::uint8_t> buffer(4096);
    while (!gStop) {
        std::int64_t now = steadyMs();
        int timeout = kMaxPollMs;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            sendDue(devices[i], now);
            if (devices[i].tool) {
                if (const auto next = devices[i].tool->nextArrival()) {
                    timeout = static_cast<int>(std::clamp<std::int64_t>(*next - now, 0, timeout));
                }
            }
            fds[i] = {devices[i].master, POLLIN, 0};
        }
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            err << "rigsim: poll failed: " << std::strerror(errno) << '\n';
            break;
        }
        now = steadyMs();
        bool hungUp = false;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (fds[i].revents & POLLIN) {
                const ssize_t n = read(devices[i].master, buffer.data(), buffer.size());
                if (n > 0 && devices[i].tool) {
                    devices[i].tool->receive({buffer.begin(), buffer.begin() + n}, now);
                }
            } else if (fds[i].revents & (POLLHUP | POLLERR)) {
                hungUp = true;
            }
        }
        // The slave is held open, so this should not happen; never spin on it.
        if (hungUp) usleep(20'000);
    }
    closeAll(devices);
    return 0;
}

}  // namespace rmsim
