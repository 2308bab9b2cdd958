// CalibrateP called across the library boundary, as the calibration program
// calls it: addresses in, nine outputs back, diagnostics on standard output.
#include <array>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference_model.h"
#include "solver/zolvek.h"

namespace {

// Three temperature rows of three pressure points: 4, 12, 20 mA over 24.
struct Points {
    std::vector<double> targets = {4 / 24.0, 12 / 24.0, 20 / 24.0, 4 / 24.0, 12 / 24.0,
                                   20 / 24.0, 4 / 24.0, 12 / 24.0, 20 / 24.0};
    std::vector<double> temperatures = {25, 25, 25, -20, -20, -20, 85, 85, 85};
    std::vector<double> inputs = {-0.2168, 0.0004, 0.2168, -0.2301, -0.0105,
                                  0.2093, -0.1990, 0.0150, 0.2285};
};

struct Outputs {
    static constexpr double kUnwritten = -12345.678;
    double error = kUnwritten;
    std::array<double, 8> c{kUnwritten, kUnwritten, kUnwritten, kUnwritten,
                            kUnwritten, kUnwritten, kUnwritten, kUnwritten};
};

int32_t call(const Points& p, int32_t count, int32_t type, double t0, double r, Outputs& out)
{
    return CalibrateP(p.targets.data(), p.temperatures.data(), p.inputs.data(), &t0, &r, &count,
                      &type, &out.error, &out.c[0], &out.c[1], &out.c[2], &out.c[3], &out.c[4],
                      &out.c[5], &out.c[6], &out.c[7]);
}

// Runs f with standard output captured; returns what was written.
template <class F>
std::string captured(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

const std::vector<std::vector<int>> kSearched = {
    {}, {0, 3}, {0, 3, 6}, {0, 3, 6, 7}, {0, 1, 3, 4}, {0, 1, 3, 4, 6}, {0, 1, 3, 4, 6, 7},
    {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 6}};

TEST(ZolvekCalibrateP, ReturnedErrorIsReproducedFromTheReturnedCoefficients)
{
    const Points p;
    for (int type = 1; type <= 10; ++type) {
        SCOPED_TRACE(type);
        Outputs out;
        captured([&] { EXPECT_EQ(call(p, 9, type, 25.0, 0.0625, out), 0); });
        // Unused coefficients come back 0, so the full formula applies.
        for (int j = 0; j < 8; ++j) {
            bool used = false;
            for (int s : kSearched[type]) used = used || s == j;
            if (!used) {
                EXPECT_EQ(out.c[j], 0.0) << "coefficient " << j;
            }
        }
        const double independent = zolvektest::full_model_error(
            out.c.data(), p.targets.data(), p.temperatures.data(), p.inputs.data(), 9, 25.0,
            0.0625);
        // Same formula with its terms grouped differently: equal up to rounding.
        EXPECT_NEAR(out.error, independent, 1e-9 * independent + 1e-14 * std::sqrt(independent));
        // The search moved far from its random start (whose error is ~0.05 or more);
        // types 1..3 cannot follow the drift over the three temperatures.
        EXPECT_LT(out.error, 1e-3);
    }
}

TEST(ZolvekCalibrateP, LeavesTheCallersArraysAndScalarsUnchanged)
{
    Points p;
    const Points before = p;
    double t0 = 25.0, r = 0.25;
    int32_t count = 9, type = 9;
    Outputs out;
    captured([&] {
        CalibrateP(p.targets.data(), p.temperatures.data(), p.inputs.data(), &t0, &r, &count,
                   &type, &out.error, &out.c[0], &out.c[1], &out.c[2], &out.c[3], &out.c[4],
                   &out.c[5], &out.c[6], &out.c[7]);
    });
    EXPECT_EQ(std::memcmp(p.targets.data(), before.targets.data(), 9 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(p.temperatures.data(), before.temperatures.data(), 9 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(p.inputs.data(), before.inputs.data(), 9 * sizeof(double)), 0);
    EXPECT_EQ(t0, 25.0);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(type, 9);
}

TEST(ZolvekCalibrateP, UnknownModelTypeReturnsTheFirstRandomStartAndTheMeanSquaredTarget)
{
    const Points p;
    double mean_square = 0;
    for (double t : p.targets) mean_square += t * t;
    mean_square /= 9;

    for (int32_t type : {0, 11}) {
        SCOPED_TRACE(type);
        Outputs out;
        captured([&] { EXPECT_EQ(call(p, 9, type, 25.0, 0.0, out), 0); });
        EXPECT_DOUBLE_EQ(out.error, mean_square);
        // The first particle's start: non-negative draws, the shared ones equal.
        EXPECT_GE(out.c[0], 0.0);
        EXPECT_LE(out.c[0], 0.9999);
        EXPECT_GE(out.c[3], 0.0);
        EXPECT_LE(out.c[3], 0.9999);
        EXPECT_EQ(out.c[1], out.c[4]);
        EXPECT_EQ(out.c[2], out.c[5]);
        EXPECT_EQ(out.c[6], out.c[7]);
        EXPECT_LE(out.c[1], 9.999e-4);
        EXPECT_LE(out.c[2], 9.999e-8 * (1 + 1e-12));
        EXPECT_LE(out.c[6], 9.999e-3);
        for (double c : out.c) EXPECT_NE(c, Outputs::kUnwritten);
    }
}

TEST(ZolvekCalibrateP, PrintsTheDiagnosticLinesExactly)
{
    // Type 0 predicts 0 everywhere, so every line is known whatever the seed:
    // targets less r = 0.5 are 0.198807, 1e-05 and 1; their mean square is 0.346508.
    Points p;
    p.targets = {0.698807, 0.50001, 1.5};
    Outputs out;

    // The caller's own formatting of std::cout must not leak into the lines.
    std::cout << std::fixed << std::setprecision(2) << std::showpos << std::hex;
    const std::string text = captured([&] { call(p, 3, 0, 25.0, 0.5, out); });
    std::cout.copyfmt(std::ios(nullptr));

    EXPECT_EQ(text,
              "TagerData[0]0.198807\n"
              "TagerData[1]1e-05\n"
              "TagerData[2]1\n"
              "globalbestIni = 0.346508\n");
}

TEST(ZolvekCalibrateP, PrintsTheIterationCountAndFinalBestForTypesEightAndNine)
{
    const Points p;
    const std::string head = "TagerData\\[0\\]0\\.166667\nTagerData\\[1\\]0\\.5\nTagerData\\[2\\]0\\.833333\n"
                             "(TagerData\\[[3-8]\\][^\n]+\n){6}globalbestIni = [^\n]+\n";
    const std::string number = "-?[0-9.]+(e[-+][0-9]+)?";
    for (int32_t type : {7, 8, 9}) {
        SCOPED_TRACE(type);
        Outputs out;
        const std::string text = captured([&] { call(p, 9, type, 25.0, 0.0, out); });
        const std::string tail = type == 7 ? "" : "count = [0-9]+\nglobalbes_value = " + number + "\n";
        EXPECT_TRUE(std::regex_match(text, std::regex(head + tail))) << text;
    }
}

TEST(ZolvekCalibrateP, PointCountBelowOneFitsNothing)
{
    for (int32_t count : {0, -3}) {
        SCOPED_TRACE(count);
        Outputs out;
        double t0 = 25.0, r = 0.0;
        int32_t type = 1;
        int32_t result = -1;
        const std::string text = captured([&] {
            result = CalibrateP(nullptr, nullptr, nullptr, &t0, &r, &count, &type, &out.error,
                                &out.c[0], &out.c[1], &out.c[2], &out.c[3], &out.c[4], &out.c[5],
                                &out.c[6], &out.c[7]);
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(std::isnan(out.error));
        for (double c : out.c) EXPECT_EQ(c, 0.0);
        EXPECT_EQ(text, "");
    }
}

}  // namespace
