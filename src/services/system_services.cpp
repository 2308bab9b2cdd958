/*
 * Backs the clock and random services with the standard library's steady clock, thread sleep and
 * random engine.
 */
#include <chrono>
#include <thread>

#include "clock.h"
#include "random.h"

namespace rm::services {

std::int64_t SystemClock::ticks() const
{
    using namespace std::chrono;
    // steady_clock never runs backwards, but its epoch is arbitrary: only differences mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::pause(int ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SystemRandom::SystemRandom() : engine_(std::random_device{}()) {}

int SystemRandom::uniform(int lo, int hi)
{
    // Both ends are included; lo must not exceed hi.
    return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

}  // namespace rm::services
