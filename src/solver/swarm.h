// Particle-swarm search for the compensation coefficients: 40 particles in the
// eight-coefficient space, at most 1000 iterations, stopping once the best
// cost reaches 1e-10. The steps are exposed one by one so that each can be
// checked on a swarm built by hand.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <span>

#include "solver/model.h"
#include "solver/random_source.h"

namespace zolvek {

inline constexpr std::size_t kParticles = 40;
inline constexpr std::size_t kDimensions = kCoefficientCount;
inline constexpr int kMaxIterations = 1000;
inline constexpr double kTargetCost = 1e-10;     // stop at or below; unit of the inertia bands
inline constexpr double kPersonalFactor = 2.0;   // each personal-term draw is scaled by this / 10
inline constexpr double kGlobalFactor = 1.5;     // each global-term draw is scaled by this / 10
inline constexpr std::uint32_t kStartDrawRange = 10000;
inline constexpr std::uint32_t kUpdateDrawRange = 10;

struct Swarm {
    // Coefficient j of particle i sits at index kDimensions * i + j.
    std::array<double, kParticles * kDimensions> position{};
    std::array<double, kParticles * kDimensions> velocity{};
    std::array<double, kParticles * kDimensions> personal_best_position{};
    std::array<double, kParticles> personal_best_cost{};
    Coefficients global_best_position{};
    double global_best_cost = 0.0;

    CoefficientView particle_position(std::size_t i) const
    {
        return CoefficientView(position.data() + kDimensions * i, kDimensions);
    }
    CoefficientView particle_best(std::size_t i) const
    {
        return CoefficientView(personal_best_position.data() + kDimensions * i, kDimensions);
    }
};

using CostFunction = std::function<double(CoefficientView)>;

// Start values for every particle in turn, nine start draws (0..9999) each:
// OFFSET, SENS, their velocity, CT1/STC1, their velocity, CT2/STC2, their
// velocity, KS/KS3, their velocity. Personal and global bests are left empty.
Swarm draw_initial_swarm(RandomSource& random);

// Personal bests become the start positions and their costs; the global best
// starts as particle 0 and is then improved over the swarm. Returns the cost
// of particle 0 (shown as the initial global best).
double initialise_bests(Swarm& swarm, const CostFunction& cost_of);

// Each particle whose personal best cost is strictly greater than the cost of
// its current position takes that position as its personal best.
void update_personal_bests(Swarm& swarm, const CostFunction& cost_of);

// Particles in index order replace the global best when their personal best
// cost is strictly lower: ties keep the earlier holder.
void update_global_best(Swarm& swarm);

// Inertia from the global best cost: 0.8 down to 0.4 in bands of 1e-10 units.
double inertia_weight(double global_best_cost);

// One velocity and position step. Searched coefficients take two update draws
// (0..9) each, personal then global; held coefficients are set to 0 with no
// draw. No velocity or position limits.
void move_particles(Swarm& swarm, double inertia,
                    const std::array<bool, kCoefficientCount>& searched, RandomSource& random);

struct SearchOutcome {
    Coefficients best{};     // held coefficients of a type 1..10 are 0
    double best_cost = 0.0;  // global best cost at the end
    int iterations = 0;      // completed iterations, 0..1000
};

// The whole search for one model type. Writes "globalbestIni = " and, for model
// types 8 and 9, "count = " and "globalbes_value = " to `diagnostics`. Model
// type 9 reseeds `random` after the initial swarm. A type outside 1..10 takes
// no step: the result is the best particle of the initial swarm, unchanged.
SearchOutcome search(int model_type, std::span<const Point> points,
                     double reference_temperature, RandomSource& random,
                     std::ostream& diagnostics);

}  // namespace zolvek
