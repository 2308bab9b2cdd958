/*
 * Drives the particle swarm with random sources whose draws are known or counted, so positions,
 * costs and draw counts can be checked. The first group of tests fills a swarm by hand or from a
 * script, runs one step of the algorithm and compares the arrays. The second group runs whole
 * searches and checks the result, the diagnostic text, the draws taken and the reseeds. The order
 * of draws is part of what is pinned down: one draw more or less would shift the values that all
 * later coefficients receive.
 */
#include "solver/swarm.h"

#include <cmath>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_random.h"

namespace {

using zolvek::kDimensions;
using zolvek::kParticles;
using zolvek::Point;
using zolvek::Swarm;
using zolvektest::CountingRandom;
using zolvektest::ScriptedRandom;

// Targets whose squares average to 0.25; the all-zero vector predicts 0.
const std::vector<Point> kHalfTargets = {
    {0.5, 25.0, -0.1}, {0.5, -20.0, 0.0}, {-0.5, 85.0, 0.1}, {0.5, 60.0, 0.2}};

// The arrays are flat, with the eight coefficients of one particle side by side: particle 2, SENS
// is element 8 * 2 + 3 = 19. The result is a reference, so tests also write through it.
double& at(std::array<double, kParticles * kDimensions>& a, std::size_t i, std::size_t j)
{
    return a[kDimensions * i + j];
}

// The nine draws of a particle are OFFSET, SENS, one velocity for both, then position and velocity
// for the CT1/STC1 pair, the CT2/STC2 pair and the KS/KS3 pair. The script holds two particles'
// worth and repeats for the other particles.
TEST(ZolvekSwarm, InitialSwarmTakesNineStartDrawsPerParticleInOrder)
{
    // Raw draws are taken modulo 10000: 123456 -> 3456, 10000 -> 0.
    ScriptedRandom random{1234, 5678, 9999, 123456, 17, 250, 3, 777, 10000,  // particle 0
                          1, 2, 3, 4, 5, 6, 7, 8, 9};                          // particle 1
    const Swarm s = zolvek::draw_initial_swarm(random);
    EXPECT_EQ(random.draws(), 9u * kParticles);

    const auto x0 = s.particle_position(0);
    const auto* v0 = s.velocity.data();
    EXPECT_DOUBLE_EQ(x0[0], 0.1234);  // OFFSET
    EXPECT_DOUBLE_EQ(x0[3], 0.5678);  // SENS
    // The third draw serves both velocities: 9999 * 1e-5 = 0.09999, a tenth of the scale used for
    // the positions.
    EXPECT_DOUBLE_EQ(v0[0], 0.09999);
    EXPECT_DOUBLE_EQ(v0[3], 0.09999);
    EXPECT_DOUBLE_EQ(x0[1], 3456e-7);  // CT1
    EXPECT_DOUBLE_EQ(x0[4], 3456e-7);  // STC1
    EXPECT_DOUBLE_EQ(v0[1], 17e-7);
    EXPECT_DOUBLE_EQ(v0[4], 17e-7);
    EXPECT_DOUBLE_EQ(x0[2], 250e-11);  // CT2
    EXPECT_DOUBLE_EQ(x0[5], 250e-11);  // STC2
    EXPECT_DOUBLE_EQ(v0[2], 3e-11);
    EXPECT_DOUBLE_EQ(v0[5], 3e-11);
    EXPECT_DOUBLE_EQ(x0[6], 777e-6);  // KS
    EXPECT_DOUBLE_EQ(x0[7], 777e-6);  // KS3
    // The ninth draw, 10000, wraps to 0; a modulus one larger would leave a velocity here.
    EXPECT_EQ(v0[6], 0.0);
    EXPECT_EQ(v0[7], 0.0);

    const auto x1 = s.particle_position(1);
    // Velocities use the same flat layout, so particle 1 begins kDimensions elements in. Its draws
    // 1 to 9 make each value name the draw it came from.
    const auto* v1 = s.velocity.data() + kDimensions;
    EXPECT_DOUBLE_EQ(x1[0], 0.0001);
    EXPECT_DOUBLE_EQ(x1[3], 0.0002);
    EXPECT_DOUBLE_EQ(v1[0], 0.00003);
    EXPECT_DOUBLE_EQ(x1[1], 4e-7);
    EXPECT_DOUBLE_EQ(v1[1], 5e-7);
    EXPECT_DOUBLE_EQ(x1[2], 6e-11);
    EXPECT_DOUBLE_EQ(v1[2], 7e-11);
    EXPECT_DOUBLE_EQ(x1[6], 8e-6);
    EXPECT_DOUBLE_EQ(v1[6], 9e-6);
}

// A swarm whose particle i has OFFSET = cost[i] and SENS = i, judged by OFFSET.
Swarm swarm_with_costs(const std::vector<double>& costs)
{
    Swarm s;
    for (std::size_t i = 0; i < kParticles; ++i) {
        // Particles without a listed cost get 9.0, which is worse than every cost the tests list,
        // so they cannot win by accident.
        at(s.position, i, 0) = i < costs.size() ? costs[i] : 9.0;
        // SENS does not enter the cost; it serves as a tag that shows which particle a copied best
        // position came from.
        at(s.position, i, 3) = static_cast<double>(i);
    }
    return s;
}
double offset_as_cost(zolvek::CoefficientView c) { return c[0]; }

TEST(ZolvekSwarm, InitialBestsReportParticleZeroAndKeepTheFirstOfTiedBest)
{
    Swarm s = swarm_with_costs({5.0, 7.0, 3.0, 1.0, 4.0, 2.0, 6.0, 1.0});
    EXPECT_EQ(zolvek::initialise_bests(s, offset_as_cost), 5.0);  // particle 0, not the minimum
    EXPECT_EQ(s.global_best_cost, 1.0);
    EXPECT_EQ(s.global_best_position[3], 3.0);  // particle 3, not the tied particle 7
    EXPECT_EQ(s.personal_best_cost[2], 3.0);
    EXPECT_EQ(s.personal_best_position, s.position);
}

TEST(ZolvekSwarm, GlobalBestIsReplacedOnlyByAStrictlyLowerCost)
{
    Swarm s = swarm_with_costs({});
    // The personal bests need the tagged positions too, because the global best is copied from
    // them and its SENS is what identifies the winner.
    s.personal_best_position = s.position;
    s.personal_best_cost.fill(9.0);
    s.global_best_cost = 2.0;
    // No particle has SENS -1, so finding it afterwards proves that the position was not
    // overwritten.
    s.global_best_position.fill(-1.0);

    s.personal_best_cost[4] = 2.0;  // equal: kept out
    zolvek::update_global_best(s);
    EXPECT_EQ(s.global_best_position[3], -1.0);

    // Particles 6 and 9 tie below the old best of 2.0. The first one lowers it to 1.5, after which
    // the second is no longer strictly lower.
    s.personal_best_cost[6] = 1.5;
    s.personal_best_cost[9] = 1.5;
    zolvek::update_global_best(s);
    EXPECT_EQ(s.global_best_cost, 1.5);
    EXPECT_EQ(s.global_best_position[3], 6.0);
}

TEST(ZolvekSwarm, PersonalBestMovesOnlyOnAStrictlyLowerCost)
{
    Swarm s = swarm_with_costs({2.0, 2.0, 2.0});
    s.personal_best_position.fill(-1.0);
    s.personal_best_cost[0] = 2.0;  // equal: old position kept
    s.personal_best_cost[1] = 3.0;  // worse than now: takes the position
    s.personal_best_cost[2] = 1.0;  // better than now: kept
    // The remaining particles cost 9.0 now, so they all improve on 100; only the first three are
    // examined.
    for (std::size_t i = 3; i < kParticles; ++i) s.personal_best_cost[i] = 100.0;

    zolvek::update_personal_bests(s, offset_as_cost);
    EXPECT_EQ(at(s.personal_best_position, 0, 3), -1.0);
    EXPECT_EQ(s.personal_best_cost[1], 2.0);
    // The whole position must be copied, not just the coefficient that the cost depends on.
    for (std::size_t j = 0; j < kDimensions; ++j)
        EXPECT_EQ(at(s.personal_best_position, 1, j), at(s.position, 1, j));
    EXPECT_EQ(s.personal_best_cost[2], 1.0);
    EXPECT_EQ(at(s.personal_best_position, 2, 3), -1.0);
}

// Each band includes its lower edge. At exactly 50 * eps the weight is 0.7, while the next double
// below gives 0.6, so every edge is tested on both sides with no gap.
TEST(ZolvekSwarm, InertiaFollowsTheBandsOfTheGlobalBestCost)
{
    const double eps = zolvek::kTargetCost;
    const struct {
        double cost;
        double inertia;
    } cases[] = {
        {1.0, 0.8},
        {100 * eps, 0.8},
        {std::nextafter(100 * eps, 0.0), 0.7},
        {50 * eps, 0.7},
        {std::nextafter(50 * eps, 0.0), 0.6},
        {20 * eps, 0.6},
        {std::nextafter(20 * eps, 0.0), 0.5},
        {10 * eps, 0.5},
        {std::nextafter(10 * eps, 0.0), 0.4},
        {2 * eps, 0.4},
    };
    for (const auto& c : cases) EXPECT_EQ(zolvek::inertia_weight(c.cost), c.inertia) << c.cost;
}

TEST(ZolvekSwarm, MoveUsesPersonalThenGlobalDrawAndZeroesHeldCoefficients)
{
    Swarm s;
    // Particle 0: OFFSET x = 1, v = 0.5, personal best 3, global best 2.
    at(s.position, 0, 0) = 1.0;
    at(s.velocity, 0, 0) = 0.5;
    at(s.personal_best_position, 0, 0) = 3.0;
    s.global_best_position[0] = 2.0;
    // SENS x = 0.5, v = -0.25, personal best 0.25, global best 1.5.
    at(s.position, 0, 3) = 0.5;
    at(s.velocity, 0, 3) = -0.25;
    at(s.personal_best_position, 0, 3) = 0.25;
    s.global_best_position[3] = 1.5;
    // Held CT1 and KS3 of particles 0 and 39 carry values that must vanish.
    for (std::size_t i : {std::size_t{0}, kParticles - 1})
        for (std::size_t j : {std::size_t{1}, std::size_t{7}}) {
            // The last particle is included as well as the first, so a loop that stops early would
            // leave its values standing.
            at(s.position, i, j) = 0.3;
            at(s.velocity, i, j) = 0.1;
        }

    // Update draws are taken modulo 10: 14 -> 4, 22 -> 2.
    std::vector<std::uint32_t> script = {14, 22, 7, 5};
    // Two draws for each of two coefficients and 40 particles make 160. Padding with zeros keeps
    // the source from looping, which would hand 14, 22, 7, 5 to the other particles too.
    script.resize(2 * 2 * kParticles, 0);
    ScriptedRandom random(script);
    // For type 1 only OFFSET and SENS are searched. Particle 0 uses 14 and 22 for OFFSET and 7 and
    // 5 for SENS, so both of its coefficients are done before particle 1 draws.
    zolvek::move_particles(s, 0.8, zolvek::searched_coefficients(1), random);

    EXPECT_EQ(random.draws(), 160u);
    // v = 0.8*0.5 + 4*0.2*(3-1) + 2*0.15*(2-1) = 2.3
    EXPECT_DOUBLE_EQ(at(s.velocity, 0, 0), 2.3);
    // The position moves by the new velocity, not the old one: 1 + 2.3 = 3.3.
    EXPECT_DOUBLE_EQ(at(s.position, 0, 0), 3.3);
    // v = 0.8*(-0.25) + 7*0.2*(0.25-0.5) + 5*0.15*(1.5-0.5) = 0.2
    EXPECT_DOUBLE_EQ(at(s.velocity, 0, 3), 0.2);
    EXPECT_DOUBLE_EQ(at(s.position, 0, 3), 0.7);
    for (std::size_t i : {std::size_t{0}, kParticles - 1})
        for (std::size_t j : {1, 2, 4, 5, 6, 7}) {
            EXPECT_EQ(at(s.position, i, j), 0.0) << i << "," << j;
            EXPECT_EQ(at(s.velocity, i, j), 0.0) << i << "," << j;
        }
}

struct SearchedCount {
    int type;
    int searched;
};
// Pairs of sensor type and number of searched coefficients. The count does not simply rise with
// the type: 3 and 4 share one, and type 10 has fewer than type 9.
const SearchedCount kSearchedCounts[] = {{1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 5},
                                         {6, 6}, {7, 6}, {8, 7}, {9, 8}, {10, 5}};

// With zero draws every particle starts at zero with no velocity, and all bests coincide, so
// nothing can move. The cost stays at 0.25, above the target, and only the iteration limit ends
// the search.
TEST(ZolvekSearch, AllZeroGeneratorRunsTheFullThousandIterationsToTheZeroVector)
{
    for (const auto& c : kSearchedCounts) {
        SCOPED_TRACE(c.type);
        ScriptedRandom zero{0};
        std::ostringstream diag;
        const auto outcome = zolvek::search(c.type, kHalfTargets, 25.0, zero, diag);

        EXPECT_EQ(outcome.iterations, 1000);
        EXPECT_EQ(outcome.best, zolvek::Coefficients{});
        EXPECT_EQ(outcome.best_cost, 0.25);
        // 9 start draws per particle, then 2 per searched coefficient and
        // particle in every iteration (160 for type 1, 640 for type 9).
        EXPECT_EQ(zero.draws(), 360u + 1000u * 2u * c.searched * kParticles);
        // Type 9 reseeds once, after the 360 start draws and before the first iteration; the other
        // types go on with the same sequence.
        EXPECT_EQ(zero.reseeded_after(),
                  c.type == 9 ? std::vector<std::uint64_t>{360} : std::vector<std::uint64_t>{});
    }
}

TEST(ZolvekSearch, AGlobalBestThatIsNotANumberIsNotAtTheTargetSoTheIterationsRun)
{
    // A reading that is not a number makes every cost NaN. Such a cost is not
    // at or below the target, so the search runs its iterations like any other
    // and ends at the limit, exactly as it would from inside the loop.
    std::vector<Point> points = kHalfTargets;
    points[1].target = std::nan("");
    for (int type : {1, 8, 9}) {
        SCOPED_TRACE(type);
        ScriptedRandom zero{0};
        std::ostringstream diag;
        const auto outcome = zolvek::search(type, points, 25.0, zero, diag);
        EXPECT_TRUE(std::isnan(outcome.best_cost));
        EXPECT_EQ(outcome.iterations, 1000);
        // No cost compares lower than NaN, so the best position is still the zero vector it
        // started with.
        EXPECT_EQ(outcome.best, zolvek::Coefficients{});
        if (type != 1) {
            // The leading newline makes the match begin at the start of a line.
            EXPECT_NE(diag.str().find("\ncount = 1000\n"), std::string::npos) << diag.str();
        }
    }
}

TEST(ZolvekSearch, DrawsPerIterationMatchTheSearchedCoefficients)
{
    for (const auto& c : kSearchedCounts) {
        SCOPED_TRACE(c.type);
        CountingRandom random(2024);
        std::ostringstream diag;
        const auto outcome = zolvek::search(c.type, kHalfTargets, 25.0, random, diag);
        // With zero iterations the draw count below would hold trivially, so at least one must
        // have run.
        ASSERT_GT(outcome.iterations, 0);
        // Real draws may reach the target early, so the expected count uses the iterations
        // reported instead of the limit.
        EXPECT_EQ(random.draws(), 360u + static_cast<std::uint64_t>(outcome.iterations) * 2u *
                                             c.searched * kParticles);
        EXPECT_EQ(random.reseeds(), c.type == 9 ? 1 : 0);
    }
}

TEST(ZolvekSearch, PrintsCountAndFinalBestOnlyForTypesEightAndNine)
{
    for (int type : {1, 7, 8, 9, 10, 0}) {
        SCOPED_TRACE(type);
        ScriptedRandom zero{0};
        std::ostringstream diag;
        zolvek::search(type, kHalfTargets, 25.0, zero, diag);
        // Zero draws leave the cost at 0.25 from start to end, which fixes the whole text. The
        // starting cost is printed even for type 0, which takes no steps.
        const std::string expected = (type == 8 || type == 9)
                                         ? "globalbestIni = 0.25\ncount = 1000\nglobalbes_value = 0.25\n"
                                         : "globalbestIni = 0.25\n";
        EXPECT_EQ(diag.str(), expected);
    }
}

TEST(ZolvekSearch, ConvergesOnAnExactlyLinearSensor)
{
    // t = (x - 0.1) * 1.5 at three inputs; the search must reach the target cost.
    const std::vector<Point> points = {
        {(-0.2 - 0.1) * 1.5, 25.0, -0.2}, {(0.05 - 0.1) * 1.5, 25.0, 0.05}, {(0.3 - 0.1) * 1.5, 25.0, 0.3}};
    for (std::uint32_t seed : {1u, 7u, 1700000000u}) {
        SCOPED_TRACE(seed);
        CountingRandom random(seed);
        std::ostringstream diag;
        const auto outcome = zolvek::search(1, points, 25.0, random, diag);
        EXPECT_LE(outcome.best_cost, zolvek::kTargetCost);
        // Fewer than 1000 iterations shows that the search ended by reaching the target, not by
        // running out.
        EXPECT_LT(outcome.iterations, 1000);
        EXPECT_NEAR(outcome.best[0], 0.1, 1e-4);
        EXPECT_NEAR(outcome.best[3], 1.5, 1e-3);
    }
}

TEST(ZolvekSearch, HeldCoefficientsOfABestFromTheInitialSwarmComeBackZero)
{
    // Every start draw is 5000: each particle starts at OFFSET = SENS = 0.5,
    // CT1 = STC1 = 5e-4, CT2 = STC2 = 5e-8, KS = KS3 = 5e-3, which already fits
    // t = (x - 0.5) * 0.5 exactly, so no iteration runs.
    const std::vector<Point> points = {{0.5, 25.0, 1.5}, {0.0, 60.0, 0.5}, {1.0, -5.0, 2.5}};
    ScriptedRandom random{5000};
    std::ostringstream diag;
    const auto fitted = zolvek::search(1, points, 25.0, random, diag);
    EXPECT_EQ(fitted.iterations, 0);
    // CT1 and the other held coefficients started away from zero, and no move ran that could clear
    // them, so they must be zeroed when the result is handed back.
    EXPECT_EQ(fitted.best, (zolvek::Coefficients{0.5, 0, 0, 0.5, 0, 0, 0, 0}));

    // A type outside 1..10 has no held coefficients: the first particle comes back whole.
    ScriptedRandom again{5000};
    const auto unknown = zolvek::search(11, points, 25.0, again, diag);
    EXPECT_EQ(unknown.iterations, 0);
    // The products are spelled out because the comparison is exact: 5000 * 1e-7 may differ from
    // the literal 5e-4 in its last bit.
    EXPECT_EQ(unknown.best, (zolvek::Coefficients{0.5, 5000 * 1e-7, 5000 * 1e-11, 0.5, 5000 * 1e-7,
                                                  5000 * 1e-11, 5000 * 1e-6, 5000 * 1e-6}));
}

TEST(ZolvekSearch, UnknownTypeReturnsTheFirstParticleWithoutAnyStep)
{
    std::vector<std::uint32_t> script;
    // Each draw is different, so a value in the result can be traced to its position in the
    // script. Later draws go past 10000 and wrap, but those of particle 0 do not.
    for (std::uint32_t k = 0; k < 9 * kParticles; ++k) script.push_back(101 * k + 7);
    for (int type : {0, 11, -5}) {
        SCOPED_TRACE(type);
        ScriptedRandom random(script);
        std::ostringstream diag;
        const auto outcome = zolvek::search(type, kHalfTargets, 25.0, random, diag);
        EXPECT_EQ(random.draws(), 360u);
        EXPECT_TRUE(random.reseeded_after().empty());
        EXPECT_EQ(outcome.iterations, 0);
        // This is the cost of predicting 0 for every target, although the coefficients are not
        // zero. Draws 209, 411, 613 and 815 are velocities and so do not appear in the result.
        EXPECT_EQ(outcome.best_cost, 0.25);
        // Draws 7, 108, 209, 310, 411, 512, 613, 714, 815 of particle 0.
        EXPECT_EQ(outcome.best, (zolvek::Coefficients{7 * 0.0001, 310 * 1e-7, 512 * 1e-11,
                                                      108 * 0.0001, 310 * 1e-7, 512 * 1e-11,
                                                      714 * 1e-6, 714 * 1e-6}));
    }
}

}  // namespace
