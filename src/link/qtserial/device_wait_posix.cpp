#include "device_wait.h"

#include <poll.h>

namespace rm::link {

std::optional<DeviceState> waitOnDevice(qintptr handle, int timeoutMs)
{
    pollfd pfd{static_cast<int>(handle), POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return DeviceState{};
    return DeviceState{(pfd.revents & POLLIN) != 0, (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0};
}

}  // namespace rm::link
