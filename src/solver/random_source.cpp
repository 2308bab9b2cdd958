/*
 * Wraps a Mersenne twister that takes a seed from the stored function both at construction and at
 * each reseed().
 */
#include "solver/random_source.h"

#include <ctime>
#include <utility>

namespace zolvek {

EngineRandom::EngineRandom(std::function<std::uint32_t()> seed) : seed_(std::move(seed))
{
    engine_.seed(seed_());
}

std::uint32_t EngineRandom::next()
{
    return static_cast<std::uint32_t>(engine_());
}

void EngineRandom::reseed()
{
    engine_.seed(seed_());
}

std::uint32_t clock_seed()
{
    // Two reseeds within the same second restart the same sequence.
    return static_cast<std::uint32_t>(std::time(nullptr));
}

RandomSource& process_random()
{
    static EngineRandom generator(clock_seed);
    return generator;
}

}  // namespace zolvek
