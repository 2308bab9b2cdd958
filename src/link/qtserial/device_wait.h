// Waiting on an open serial device's descriptor, where the platform allows
// it. Qt SerialPort 6.4 keeps reading zero bytes from a device that has hung
// up (unplugged, or the far end of a pseudo-terminal closed); looking at the
// descriptor ourselves tells a hang-up from data.
#pragma once

#include <QtGlobal>

#include <optional>
#include <string>

namespace rm::link {

struct DeviceState {
    bool readable = false;  // bytes wait to be read
    bool hungUp = false;    // the device is gone
};

// Waits up to timeoutMs (0: only looks) for the device to become readable
// or hang up. Returns nullopt where descriptors cannot be waited on; the
// caller then uses Qt's own wait.
std::optional<DeviceState> waitOnDevice(qintptr handle, int timeoutMs);

// A serial lock file ("LCK..<name>" in the system's lock folder, as Qt
// SerialPort makes them) that keeps the device from opening. One left by a
// run that ended without removing it (empty or unreadable and older than a
// minute, or naming a process of this machine that no longer runs) is
// removed, and none is returned; one held by a running process or another
// machine is left, and its path returned for the operator. None as well
// where there are no such lock files.
std::optional<std::string> clearStaleSerialLock(const std::string& device);

}  // namespace rm::link
