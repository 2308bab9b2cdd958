// Uniform integer draws, for the tool link's per-attempt send offset.
#pragma once

#include <cstdint>
#include <random>

namespace rm::services {

class Random {
public:
    virtual ~Random() = default;
    // A whole number drawn uniformly from lo to hi inclusive.
    virtual int uniform(int lo, int hi) = 0;
};

class SystemRandom final : public Random {
public:
    SystemRandom();
    int uniform(int lo, int hi) override;

private:
    std::mt19937 engine_;
};

}  // namespace rm::services
