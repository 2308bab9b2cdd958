/*
 * Asks the kernel about a serial descriptor with poll, and clears lock files whose owner is gone.
 * The two jobs share no state: waitOnDevice looks at one descriptor, while clearStaleSerialLock
 * finds the lock's path, reads process and host from it, and either removes the file or reports
 * it.
 */
#include "device_wait.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace rm::link {

std::optional<DeviceState> waitOnDevice(qintptr handle, int timeoutMs)
{
    pollfd pfd{static_cast<int>(handle), POLLIN, 0};
    // A negative timeout would make poll wait without limit, so it becomes a mere look. Time
    // running out and a failed call both come back as neither readable nor hung up.
    if (::poll(&pfd, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return DeviceState{};
    // Both flags can be set at once: bytes may still wait on a device that is already gone.
    return DeviceState{(pfd.revents & POLLIN) != 0, (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0};
}

namespace {

// Where Qt SerialPort puts its lock files: the first folder of this list that
// holds the device's lock file or can take one.
std::string serialLockPath(const std::string& device)
{
    // "/dev/ttyUSB0" becomes "ttyUSB0" and "/dev/pts/3" becomes "pts_3", so the latter's lock is
    // "LCK..pts_3".
    std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    for (char& c : name)
        if (c == '/') c = '_';
    for (const char* dir : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                            "/var/lock/lockdev", "/run/lock"}) {
        if (::access(dir, R_OK) != 0) continue;
        const std::string path = std::string(dir) + "/LCK.." + name;
        if (::access(path.c_str(), F_OK) == 0 || ::access(dir, W_OK) == 0) return path;
    }
    return {};
}

}  // namespace

std::optional<std::string> clearStaleSerialLock(const std::string& device)
{
    namespace fs = std::filesystem;
    const std::string path = serialLockPath(device);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    // "<pid>\n<program>\n<host>\n"; a lock of a few hundred bytes at most.
    std::string text(256, '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    // The buffer starts as NULs, so a file that cannot be read gives an empty text here and leaves
    // pid at 0.
    std::istringstream lines(text.substr(0, text.find('\0')));
    long pid = 0;
    std::string program, host;
    lines >> pid;
    lines >> program >> host;
    bool stale = false;
    if (pid <= 0) {
        const auto age = fs::file_time_type::clock::now() - fs::last_write_time(path, ec);
        stale = !ec && age > std::chrono::minutes(1);
    } else {
        char here[256] = {};
        ::gethostname(here, sizeof here - 1);
        const bool thisMachine = host.empty() || host == here;
        // Signal 0 only tests whether the process exists. A failure with EPERM means it runs under
        // another user, so just ESRCH counts as gone.
        stale = thisMachine && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }
    if (stale && fs::remove(path, ec)) return std::nullopt;
    return path;
}

}  // namespace rm::link
