#include "device_wait.h"

namespace rm {

std::optional<DeviceState> waitOnDevice(qintptr, int)
{
    return std::nullopt;
}

}  // namespace rm
