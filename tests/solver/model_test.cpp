#include "solver/model.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

using zolvek::Coefficients;

struct ModelCase {
    int type;
    std::set<int> used;  // coefficient indexes the type's formula uses
    double expected;     // prediction for kCoefficients at x = 2.25, T = 27, T0 = 25
};

// Binary fractions throughout, so every expected value below is exact.
// dT = 2:  O = 0.25 [+ 0.5*2 [+ 0.125*4]],  G = 2 [+ 0.25*2 [+ 0.0625*4]]
constexpr Coefficients kCoefficients{0.25, 0.5, 0.125, 2.0, 0.25, 0.0625, 0.5, 0.25};

const std::vector<ModelCase> kCases = {
    {1, {0, 3}, 4.0},                     // P = (2.25 - 0.25) * 2 = 4
    {2, {0, 3, 6}, 12.0},                 // 4 + 0.5 * 16
    {3, {0, 3, 6, 7}, 28.0},              // 12 + 0.25 * 64
    {4, {0, 1, 3, 4}, 2.5},               // P = (2.25 - 1.25) * 2.5
    {5, {0, 1, 3, 4, 6}, 5.625},          // 2.5 + 0.5 * 6.25
    {6, {0, 1, 3, 4, 6, 7}, 9.53125},     // 5.625 + 0.25 * 15.625
    {7, {0, 1, 2, 3, 4, 5}, 1.375},       // P = (2.25 - 1.75) * 2.75
    {8, {0, 1, 2, 3, 4, 5, 6}, 2.3203125},
    {9, {0, 1, 2, 3, 4, 5, 6, 7}, 2.97021484375},
    {10, {0, 1, 2, 3, 6}, 1.5},           // P = (2.25 - 1.75) * 2 = 1, 1 + 0.5
};

TEST(ZolvekModel, PredictsKnownAnswersForEveryType)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(zolvek::predict(c.type, kCoefficients, 2.25, 27.0, 25.0), c.expected);
    }
}

TEST(ZolvekModel, UnusedTermsAreLeftOutNotMultipliedByZero)
{
    // A NaN or infinity in a coefficient the type does not use must not reach
    // the prediction (0 * NaN would).
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        Coefficients poisoned = kCoefficients;
        for (int j = 0; j < 8; ++j)
            if (!c.used.count(j))
                poisoned[j] = j % 2 ? std::numeric_limits<double>::quiet_NaN()
                                    : std::numeric_limits<double>::infinity();
        EXPECT_EQ(zolvek::predict(c.type, poisoned, 2.25, 27.0, 25.0), c.expected);

        const auto searched = zolvek::searched_coefficients(c.type);
        for (int j = 0; j < 8; ++j) EXPECT_EQ(searched[j], c.used.count(j) == 1) << "index " << j;
    }
}

TEST(ZolvekModel, TypesOneToThreeIgnoreTemperature)
{
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        const double at_reference = zolvek::predict(type, kCoefficients, 0.3, 25.0, 25.0);
        EXPECT_EQ(zolvek::predict(type, kCoefficients, 0.3, -40.0, 25.0), at_reference);
        EXPECT_EQ(zolvek::predict(type, kCoefficients, 0.3, 125.0, 25.0), at_reference);
    }
}

TEST(ZolvekModel, TypesOutsideOneToTenPredictZero)
{
    for (int type : {0, 11, -1, 1000}) {
        EXPECT_EQ(zolvek::predict(type, kCoefficients, 2.25, 27.0, 25.0), 0.0) << type;
        EXPECT_FALSE(zolvek::model_terms(type).has_value()) << type;
        for (bool s : zolvek::searched_coefficients(type)) EXPECT_FALSE(s) << type;
    }
}

TEST(ZolvekModel, CostIsTheMeanSquaredResidual)
{
    // Type 1 with OFFSET 0.25, SENS 2: predictions 4 and 1 for x = 2.25 and 0.75.
    const std::vector<zolvek::Point> points = {{3.0, 27.0, 2.25}, {1.5, -10.0, 0.75}};
    EXPECT_EQ(zolvek::cost(1, kCoefficients, points, 25.0), (1.0 + 0.25) / 2);
    // A type outside 1..10 predicts 0: the cost is the mean of the squared targets.
    EXPECT_EQ(zolvek::cost(0, kCoefficients, points, 25.0), (9.0 + 2.25) / 2);
    EXPECT_TRUE(std::isnan(zolvek::cost(1, kCoefficients, {}, 25.0)));
}

}  // namespace
