/*
 * Draws a swarm of coefficient vectors, then repeatedly scores the positions, updates each
 * particle's best and the swarm's best, and moves the particles towards both. All state lives in
 * Swarm as flat arrays, where particle i occupies kDimensions consecutive entries. The order
 * within an iteration matters: the global best is read from the personal bests, and the move reads
 * both. The number and order of random draws are part of the behaviour, since they decide which
 * swarm a given sequence produces.
 */
#include "solver/swarm.h"

#include <algorithm>

#include "solver/diagnostics.h"

namespace zolvek {
namespace {

double start_draw(RandomSource& random)
{
    // A whole number from 0 to the range less one; the caller scales it.
    return static_cast<double>(random.next() % kStartDrawRange);
}

double update_draw(RandomSource& random)
{
    return static_cast<double>(random.next() % kUpdateDrawRange);
}

void copy_particle(const std::array<double, kParticles * kDimensions>& from, std::size_t particle,
                   double* to)
{
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(kDimensions * particle), kDimensions,
                to);
}

}  // namespace

Swarm draw_initial_swarm(RandomSource& random)
{
    Swarm s;
    for (std::size_t i = 0; i < kParticles; ++i) {
        double* x = s.position.data() + kDimensions * i;
        double* v = s.velocity.data() + kDimensions * i;

        // Each particle takes nine draws in this order. A draw of 2500 puts OFFSET at 0.25. No
        // start value is negative, so a negative coefficient can only be reached by moving.
        x[OFFSET] = start_draw(random) * 0.0001;
        x[SENS] = start_draw(random) * 0.0001;
        // A chained assignment spends one draw on two coefficients, so such pairs start equal;
        // move_particles() draws for each coefficient separately.
        v[OFFSET] = v[SENS] = start_draw(random) * 0.00001;
        x[CT1] = x[STC1] = start_draw(random) * 1e-7;
        v[CT1] = v[STC1] = start_draw(random) * 1e-7;
        x[CT2] = x[STC2] = start_draw(random) * 1e-11;
        v[CT2] = v[STC2] = start_draw(random) * 1e-11;
        x[KS] = x[KS3] = start_draw(random) * 1e-6;
        v[KS] = v[KS3] = start_draw(random) * 1e-6;
    }
    return s;
}

double initialise_bests(Swarm& swarm, const CostFunction& cost_of)
{
    swarm.personal_best_position = swarm.position;
    for (std::size_t i = 0; i < kParticles; ++i)
        swarm.personal_best_cost[i] = cost_of(swarm.particle_position(i));

    // update_global_best() only replaces an existing best, so particle 0 supplies the first one.
    // Its cost is also what is returned, and it can be higher than the best found over the whole
    // swarm.
    swarm.global_best_cost = swarm.personal_best_cost[0];
    copy_particle(swarm.position, 0, swarm.global_best_position.data());
    const double first_cost = swarm.global_best_cost;
    update_global_best(swarm);
    return first_cost;
}

void update_personal_bests(Swarm& swarm, const CostFunction& cost_of)
{
    for (std::size_t i = 0; i < kParticles; ++i) {
        const double c = cost_of(swarm.particle_position(i));
        // A cost of NaN never replaces a best, and a tie keeps the older position.
        if (swarm.personal_best_cost[i] > c) {
            swarm.personal_best_cost[i] = c;
            copy_particle(swarm.position, i,
                          swarm.personal_best_position.data() + kDimensions * i);
        }
    }
}

void update_global_best(Swarm& swarm)
{
    // Reads personal bests, not current positions, so it must run after update_personal_bests().
    // On a tie the current best stays, then the lowest index.
    for (std::size_t i = 0; i < kParticles; ++i) {
        if (swarm.global_best_cost > swarm.personal_best_cost[i]) {
            swarm.global_best_cost = swarm.personal_best_cost[i];
            copy_particle(swarm.personal_best_position, i, swarm.global_best_position.data());
        }
    }
}

double inertia_weight(double b)
{
    // The further the best is from the target cost, the more of its velocity a particle keeps: 30
    // times the target gives 0.6. NaN fails every test and gets 0.4.
    if (b >= 100 * kTargetCost) return 0.8;
    if (b >= 50 * kTargetCost) return 0.7;
    if (b >= 20 * kTargetCost) return 0.6;
    if (b >= 10 * kTargetCost) return 0.5;
    return 0.4;
}

void move_particles(Swarm& swarm, double inertia,
                    const std::array<bool, kCoefficientCount>& searched, RandomSource& random)
{
    constexpr double personal_scale = kPersonalFactor / 10;
    constexpr double global_scale = kGlobalFactor / 10;
    for (std::size_t i = 0; i < kParticles; ++i) {
        for (std::size_t j = 0; j < kDimensions; ++j) {
            const std::size_t k = kDimensions * i + j;
            // Coefficients outside the type are pinned to 0 and use no draws, so the draws per
            // particle depend on the type: four for type 1, ten for type 10.
            if (!searched[j]) {
                swarm.velocity[k] = 0.0;
                swarm.position[k] = 0.0;
                continue;
            }
            const double r1 = update_draw(random);
            const double r2 = update_draw(random);
            const double x = swarm.position[k];
            // The global best is a single vector, hence index j where the others use k. Draws can
            // be 0, which removes that pull for this step. A particle sitting on both bests just
            // coasts: velocity 0.1 at inertia 0.8 becomes 0.08.
            const double v = inertia * swarm.velocity[k] +
                             r1 * personal_scale * (swarm.personal_best_position[k] - x) +
                             r2 * global_scale * (swarm.global_best_position[j] - x);
            swarm.velocity[k] = v;
            swarm.position[k] = x + v;
        }
    }
}

SearchOutcome search(int model_type, std::span<const Point> points,
                     double reference_temperature, RandomSource& random,
                     std::ostream& diagnostics)
{
    const CostFunction cost_of = [&](CoefficientView c) {
        return cost(model_type, c, points, reference_temperature);
    };

    Swarm swarm = draw_initial_swarm(random);
    print_value_line(diagnostics, "globalbestIni = ", initialise_bests(swarm, cost_of));

    SearchOutcome outcome;
    if (model_terms(model_type)) {
        const auto searched = searched_coefficients(model_type);
        // For type 9 the moves draw from a newly seeded sequence instead of continuing after the
        // initial swarm's draws.
        if (model_type == 9) random.reseed();

        // Written as "not at or below" so that a cost that is not a number
        // (a NaN reading) runs the iterations, as the stop test inside does.
        if (!(swarm.global_best_cost <= kTargetCost)) {
            while (outcome.iterations < kMaxIterations) {
                // Taken before the bests are updated, so the weight reflects the best of the
                // previous iteration.
                const double w = inertia_weight(swarm.global_best_cost);
                // The first pass scores the unmoved initial swarm again; bests change from the
                // second pass on.
                update_personal_bests(swarm, cost_of);
                update_global_best(swarm);
                move_particles(swarm, w, searched, random);
                ++outcome.iterations;
                // The move just made has not been scored when the loop ends, here or at the limit,
                // and the best does not depend on it.
                if (swarm.global_best_cost <= kTargetCost) break;
            }
        }

        outcome.best = swarm.global_best_position;
        // A best still dating from the initial swarm carries start values in
        // the coefficients this type does not use. The chip applies all eight,
        // so those go back as 0: the prediction is unchanged, since the type's
        // formula leaves them out, and the chip then computes the same thing.
        for (std::size_t j = 0; j < kDimensions; ++j)
            if (!searched[j]) outcome.best[j] = 0.0;

        if (model_type == 8 || model_type == 9) {
            print_value_line(diagnostics, "count = ", static_cast<double>(outcome.iterations));
            print_value_line(diagnostics, "globalbes_value = ", swarm.global_best_cost);
        }
    } else {
        // An unknown type is not iterated: the result is the best initial particle with its start
        // values in all coefficients.
        outcome.best = swarm.global_best_position;
    }
    outcome.best_cost = swarm.global_best_cost;
    return outcome;
}

}  // namespace zolvek
