// Where the solver's random draws come from. The library uses one generator
// for the whole process, seeded from the calendar time; the search takes any
// RandomSource so that a scripted sequence can drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <random>

namespace zolvek {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // The next raw draw; callers take it modulo 10000 or modulo 10.
    virtual std::uint32_t next() = 0;
    // Seeds the generator again (the process generator: from the current time
    // in whole seconds). Draws then start over from that seed's sequence.
    virtual void reseed() = 0;
};

// A Mersenne twister whose seed is asked of a function at each reseed.
class EngineRandom final : public RandomSource {
public:
    explicit EngineRandom(std::function<std::uint32_t()> seed);
    std::uint32_t next() override;
    void reseed() override;

private:
    std::function<std::uint32_t()> seed_;
    std::mt19937 engine_;
};

// Current calendar time in whole seconds, as a seed.
std::uint32_t clock_seed();

// The generator shared by every call in the process, seeded by clock_seed().
RandomSource& process_random();

}  // namespace zolvek
