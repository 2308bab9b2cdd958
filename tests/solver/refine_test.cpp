// The local refinement after the swarm: never worse than the swarm, down to
// the least-squares optimum of each model type, the coefficients outside the
// type untouched, and the swarm's result kept where the points do not
// determine the coefficients or hold no number.
#include "solver/refine.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "reference_model.h"
#include "scripted_random.h"
#include "solver/calibrate.h"
#include "solver/swarm.h"

namespace {

using zolvek::Coefficients;
using zolvek::Point;
using zolvektest::CountingRandom;

constexpr double kT0 = 25.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Synthetic sensors -------------------------------------------------------

// A bridge read as the normalised input: offset and span drifting with
// temperature and a parabolic bow of `bow` of full scale at mid-range; the
// targets are 4..20 mA over 24 at evenly spaced pressures.
struct Bridge {
    double offset = -0.21, offset_drift = 2e-4, span = 0.43, span_drift = -1.5e-3;
    double bow = 0.01;
};

std::vector<Point> bridge_points(const Bridge& b, const std::vector<double>& rows, int columns)
{
    std::vector<Point> points;
    for (double t : rows)
        for (int j = 0; j < columns; ++j) {
            const double u = static_cast<double>(j) / (columns - 1);
            const double d = t - kT0;
            const double bowed = u + b.bow * 4 * u * (1 - u);
            const double x = b.offset + b.offset_drift * d + b.span * (1 + b.span_drift * d) * bowed;
            points.push_back({(4 + 16 * u) / 24, t, x});
        }
    return points;
}

// A PT100 element from 0 to 400 degC (1.6 % non-linear) read across a span of
// 0.43 around the middle of the input range, 4..20 mA for 0..400 degC.
std::vector<Point> rtd_points()
{
    const auto resistance = [](double t) { return 100 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t); };
    std::vector<Point> points;
    for (double t : {0.0, 133.0, 267.0, 400.0}) {
        const double x = -0.215 + 0.43 * (resistance(t) - 100) / (resistance(400) - 100);
        points.push_back({(4 + 16 * t / 400) / 24, kT0, x});
    }
    return points;
}

// Rows of temperature and pressure points of each model type as the program
// collects them: types 1-3 one row, 4-6 two, 7-9 three; 2, 3 or 4 pressures;
// type 10 three rows of three.
std::vector<Point> program_layout(int type, const Bridge& b)
{
    static const std::vector<double> rows[] = {{25}, {25, -20}, {25, -20, 85}};
    if (type == 10) return bridge_points(b, rows[2], 3);
    return bridge_points(b, rows[(type - 1) / 3], 2 + (type - 1) % 3);
}

Coefficients swarm_best(int type, const std::vector<Point>& points, std::uint32_t seed)
{
    CountingRandom random(seed);
    random.reseed();  // as the calibration does before its search
    std::ostringstream diag;
    return zolvek::search(type, points, kT0, random, diag).best;
}

zolvek::Calibration calibrate(int type, const std::vector<Point>& points, std::uint32_t seed)
{
    std::vector<double> targets, temperatures, inputs;
    for (const Point& p : points) {
        targets.push_back(p.target);
        temperatures.push_back(p.temperature);
        inputs.push_back(p.input);
    }
    CountingRandom random(seed);
    std::ostringstream diag;
    return zolvek::calibrate(targets, temperatures, inputs, kT0, 0.0, type, random, diag);
}

double cost_of(int type, const Coefficients& c, const std::vector<Point>& points)
{
    return zolvek::cost(type, c, points, kT0);
}

// ---- Never worse -------------------------------------------------------------

TEST(ZolvekRefine, CalibrationIsNeverWorseThanTheSwarmAndKeepsItWhenNotBetter)
{
    const Bridge mild{.bow = 0.001};
    const Bridge bowed{.bow = 0.02};
    const Bridge drifting{-0.18, 6e-4, 0.40, -2.5e-3, 0.01};
    for (int type = 1; type <= 10; ++type)
        for (const Bridge& b : {mild, bowed, drifting})
            for (std::uint32_t seed : {1u, 2u, 3u, 17u}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " bow " << b.bow
                                                << " seed " << seed);
                const auto points = program_layout(type, b);
                const Coefficients swarm = swarm_best(type, points, seed);
                const auto result = calibrate(type, points, seed);
                const double swarm_cost = cost_of(type, swarm, points);
                EXPECT_LE(result.mean_squared_error, swarm_cost);
                EXPECT_EQ(result.mean_squared_error, cost_of(type, result.coefficients, points));
                if (!(result.mean_squared_error < swarm_cost)) {
                    EXPECT_EQ(result.coefficients, swarm);
                }
            }
}

TEST(ZolvekRefine, AStartAlreadyExactIsKept)
{
    // Points made from the type-3 model itself: the start fits them exactly.
    const Coefficients exact{-0.3, 0, 0, 1.5, 0, 0, -0.04, 0.03};
    std::vector<Point> points;
    for (double x : {-0.2, -0.05, 0.1, 0.25})
        points.push_back({zolvektest::full_model(exact.data(), x, kT0, kT0), kT0, x});
    ASSERT_EQ(cost_of(3, exact, points), 0.0);
    const auto r = zolvek::refine(3, exact, points, kT0);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.coefficients, exact);
    EXPECT_EQ(r.cost, 0.0);
}

// ---- Targets -----------------------------------------------------------------

TEST(ZolvekRefine, FourPointModelFitsBowedSensorsAndAnRtdExactly)
{
    std::vector<std::vector<Point>> sensors;
    for (double bow : {0.004, 0.01, 0.015, 0.02}) sensors.push_back(bridge_points({.bow = bow}, {25}, 4));
    sensors.push_back(rtd_points());
    for (std::size_t k = 0; k < sensors.size(); ++k)
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(testing::Message() << "sensor " << k << " seed " << seed);
            EXPECT_LT(calibrate(3, sensors[k], seed).mean_squared_error, 1e-8);
            // In fact down to rounding: the model has as many coefficients as points.
            EXPECT_LT(calibrate(3, sensors[k], seed).mean_squared_error, 1e-24);
        }
}

// The derivatives of the full model by the coefficients `columns`, by central
// differences: the tests' own, apart from the library's.
std::vector<std::vector<double>> numeric_jacobian(const Coefficients& c,
                                                  const std::vector<Point>& points,
                                                  const std::vector<int>& columns)
{
    std::vector<std::vector<double>> j(points.size(), std::vector<double>(columns.size()));
    for (std::size_t q = 0; q < columns.size(); ++q) {
        const double h = 1e-6 * std::max(std::fabs(c[columns[q]]), 1e-3);
        Coefficients up = c, down = c;
        up[columns[q]] += h;
        down[columns[q]] -= h;
        for (std::size_t i = 0; i < points.size(); ++i)
            j[i][q] = (zolvektest::full_model(up.data(), points[i].input, points[i].temperature, kT0) -
                       zolvektest::full_model(down.data(), points[i].input, points[i].temperature, kT0)) /
                      (2 * h);
    }
    return j;
}

// Solves the m x m system a x = b by elimination with partial pivoting.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    const std::size_t m = b.size();
    for (std::size_t k = 0; k < m; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < m; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (std::size_t i = k + 1; i < m; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t q = k; q < m; ++q) a[i][q] -= f * a[k][q];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(m);
    for (std::size_t i = m; i-- > 0;) {
        double s = b[i];
        for (std::size_t q = i + 1; q < m; ++q) s -= a[i][q] * x[q];
        x[i] = s / a[i][i];
    }
    return x;
}

TEST(ZolvekRefine, ReachesTheLeastSquaresOptimumOfEveryType)
{
    // Points made from known coefficients c*, each target moved by a residual
    // e orthogonal to every derivative of the model at c*: c* is then a
    // least-squares optimum with a mean squared residual of |e|^2 / n.
    // Twelve points (three rows of four) leave room for such a residual for
    // every type; types 1-3, which ignore temperature, see each row's inputs
    // shifted a little.
    const Coefficients full{-0.32, 2e-4, -1e-6, 1.54, -1.5e-3, 4e-6, -0.04, 0.03};
    const std::vector<int> searched[] = {{0, 3}, {0, 3, 6}, {0, 3, 6, 7}, {0, 1, 3, 4},
                                         {0, 1, 3, 4, 6}, {0, 1, 3, 4, 6, 7}, {0, 1, 2, 3, 4, 5},
                                         {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7}};
    std::mt19937 engine(2024);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);

    for (int type = 1; type <= 9; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const std::vector<int>& columns = searched[type - 1];
        Coefficients c{};
        for (int j : columns) c[j] = full[j];

        std::vector<Point> points;
        int row = 0;
        for (double t : {25.0, -20.0, 85.0}) {
            for (double x : {-0.22, -0.07, 0.08, 0.23}) {
                const double input = x + 0.01 * row;
                points.push_back({zolvektest::full_model(c.data(), input, t, kT0), t, input});
            }
            ++row;
        }

        // e = z - J (J'J)^-1 J'z for a random z of about 1e-4 (0.01 % FS).
        const auto jac = numeric_jacobian(c, points, columns);
        const std::size_t n = points.size(), m = columns.size();
        std::vector<double> z(n);
        for (double& v : z) v = 1e-4 * unit(engine);
        std::vector<std::vector<double>> jtj(m, std::vector<double>(m, 0.0));
        std::vector<double> jtz(m, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t p = 0; p < m; ++p) {
                jtz[p] += jac[i][p] * z[i];
                for (std::size_t q = 0; q < m; ++q) jtj[p][q] += jac[i][p] * jac[i][q];
            }
        const auto w = solve(jtj, jtz);
        double optimum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double e = z[i];
            for (std::size_t p = 0; p < m; ++p) e -= jac[i][p] * w[p];
            points[i].target += e;
            optimum += e * e;
        }
        optimum /= static_cast<double>(n);
        ASSERT_GT(optimum, 1e-10);
        // c* is the optimum: nothing near it does better.
        ASSERT_NEAR(cost_of(type, c, points), optimum, 1e-6 * optimum);

        for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            const auto result = calibrate(type, points, seed);
            EXPECT_LE(result.mean_squared_error, 2 * optimum);
            // No lower than the optimum either (up to rounding).
            EXPECT_GE(result.mean_squared_error, optimum * (1 - 1e-6));
        }
    }
}

// ---- What the refinement leaves alone ------------------------------------------

TEST(ZolvekRefine, LeavesTheCoefficientsOutsideTheTypeAsTheyAre)
{
    const auto points = program_layout(3, {.bow = 0.015});
    for (int type : {1, 3}) {
        SCOPED_TRACE(type);
        // A rough start, and values in the coefficients the type leaves out.
        const Coefficients start{-0.3, 1.25e-4, -7.5e-7, 1.5, 0.125, -3.5, 0.01, 0.02};
        const auto r = zolvek::refine(type, start, points, kT0);
        ASSERT_TRUE(r.accepted);
        EXPECT_LT(r.cost, cost_of(type, start, points));
        const auto used = zolvek::searched_coefficients(type);
        for (std::size_t j = 0; j < zolvek::kCoefficientCount; ++j) {
            if (used[j]) continue;
            EXPECT_EQ(r.coefficients[j], start[j]) << "coefficient " << j;
        }
        EXPECT_NE(r.coefficients[zolvek::OFFSET], start[zolvek::OFFSET]);
        EXPECT_NE(r.coefficients[zolvek::SENS], start[zolvek::SENS]);
    }
}

TEST(ZolvekRefine, KeepsTheStartWhereThePointsDoNotDetermineTheCoefficients)
{
    const Bridge b{.bow = 0.01};
    struct Case {
        const char* what;
        int type;
        std::vector<Point> points;
    };
    std::vector<Point> same_input = bridge_points(b, {25}, 3);
    for (Point& p : same_input) p.input = 0.05;
    std::vector<Point> nan_input = bridge_points(b, {25, -20}, 3);
    nan_input[4].input = kNaN;
    std::vector<Point> nan_target = bridge_points(b, {25}, 4);
    nan_target[0].target = kNaN;
    std::vector<Point> infinite_temperature = bridge_points(b, {25, -20}, 2);
    infinite_temperature[2].temperature = std::numeric_limits<double>::infinity();

    const std::vector<Case> cases = {
        {"every point at the reference temperature, type with temperature terms", 4,
         bridge_points(b, {25, 25}, 2)},
        {"two temperatures for a second-order temperature type", 7,
         bridge_points(b, {25, -20, -20}, 2)},
        {"every input the same", 1, same_input},
        {"fewer points than coefficients", 3, bridge_points(b, {25}, 3)},
        {"an input that is not a number", 5, nan_input},
        {"a target that is not a number", 3, nan_target},
        {"an infinite temperature", 4, infinite_temperature},
        {"model type 0", 0, bridge_points(b, {25}, 3)},
        {"model type 11", 11, bridge_points(b, {25}, 3)},
        {"no points", 2, {}},
    };
    // A start the refinement would otherwise move, with values everywhere.
    const Coefficients start{-0.25, 1e-4, 1e-6, 1.3, 1e-4, 1e-6, 0.01, 0.01};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = zolvek::refine(c.type, start, c.points, kT0);
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(r.coefficients, start);
        EXPECT_EQ(r.iterations, 0);
        if (c.points.empty()) continue;
        // The whole calibration returns the swarm's result.
        const auto result = calibrate(c.type, c.points, 7);
        EXPECT_EQ(result.coefficients, swarm_best(c.type, c.points, 7));
    }
}

}  // namespace
