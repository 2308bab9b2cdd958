/*
 * Both calls return nullopt, so callers use Qt's wait and see no held lock.
 */
#include "device_wait.h"

namespace rm::link {

std::optional<DeviceState> waitOnDevice(qintptr, int)
{
    return std::nullopt;
}

std::optional<std::string> clearStaleSerialLock(const std::string&)
{
    return std::nullopt;
}

}  // namespace rm::link
