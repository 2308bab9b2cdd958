// Random sources for the solver tests: a script of raw draws played in a
// loop, which starts over on reseed (as a clock seed in the same second
// would), and which records how many draws were taken and when it was reseeded.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "solver/random_source.h"

namespace zolvektest {

class ScriptedRandom final : public zolvek::RandomSource {
public:
    ScriptedRandom(std::initializer_list<std::uint32_t> script) : script_(script) {}
    explicit ScriptedRandom(std::vector<std::uint32_t> script) : script_(std::move(script)) {}

    std::uint32_t next() override
    {
        const std::uint32_t value = script_[position_ % script_.size()];
        ++position_;
        ++draws_;
        return value;
    }
    void reseed() override
    {
        position_ = 0;
        reseeded_after_.push_back(draws_);
    }

    std::uint64_t draws() const { return draws_; }
    // The number of draws taken before each reseed, in order.
    const std::vector<std::uint64_t>& reseeded_after() const { return reseeded_after_; }

private:
    std::vector<std::uint32_t> script_;
    std::size_t position_ = 0;
    std::uint64_t draws_ = 0;
    std::vector<std::uint64_t> reseeded_after_;
};

// Pseudo-random draws from a fixed seed, counted; reseed goes back to the seed.
class CountingRandom final : public zolvek::RandomSource {
public:
    explicit CountingRandom(std::uint32_t seed) : inner_([seed] { return seed; }) {}
    std::uint32_t next() override
    {
        ++draws_;
        return inner_.next();
    }
    void reseed() override
    {
        ++reseeds_;
        inner_.reseed();
    }
    std::uint64_t draws() const { return draws_; }
    int reseeds() const { return reseeds_; }

private:
    zolvek::EngineRandom inner_;
    std::uint64_t draws_ = 0;
    int reseeds_ = 0;
};

}  // namespace zolvektest
