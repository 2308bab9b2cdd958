// Milliseconds: a tick count for time limits and fixed pauses.
#pragma once

#include <cstdint>

namespace rm::services {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; only differences are used.
    virtual std::int64_t ticks() const = 0;
    // A fixed pause of the given length.
    virtual void pause(int ms) = 0;
};

// Wall-clock implementation (steady clock, real sleeps).
class SystemClock final : public Clock {
public:
    std::int64_t ticks() const override;
    void pause(int ms) override;
};

}  // namespace rm::services
