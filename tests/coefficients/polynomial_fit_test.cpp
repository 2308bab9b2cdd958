// Known answers of the algorithm test's polynomial fit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coefficients/polynomial_fit.h"

namespace {

using rm::coefficients::polynomialFit;

TEST(PolynomialFit, ThreePointsAreInterpolatedByTheQuadratic)
{
    const std::vector<float> x{-0.4f, 0.0f, 0.4f};
    struct Case {
        float middle;
        float a2;
    } cases[] = {{11.0f / 24, 0.260417f}, {13.0f / 24, -0.260417f}};
    for (const Case& c : cases) {
        const std::vector<float> y{4.0f / 24, c.middle, 20.0f / 24};
        const auto fit = polynomialFit(x, y, 3);
        ASSERT_EQ(fit.a.size(), 3u);
        EXPECT_NEAR(fit.a[0], c.middle, 1e-6);
        EXPECT_NEAR(fit.a[1], 0.833333f, 1e-6);
        EXPECT_NEAR(fit.a[2], c.a2, 1e-5);
        for (float r : fit.residual) EXPECT_NEAR(r, 0.0f, 1e-6);
        EXPECT_EQ(fit.spare, 0.0f);
    }
}

TEST(PolynomialFit, CollinearPointsLeaveNoSquareTerm)
{
    // Abscissas in the millions square to about 1e13, so the square coefficient is held to 1e-18:
    // an error of that size shifts the curve by only about 1e-5 at the far end.
    const std::vector<float> x{-2000000.0f, 100000.0f, 3000000.0f};
    std::vector<float> y;
    for (float v : x) y.push_back(0.5f + 1.25e-7f * v);
    const auto fit = polynomialFit(x, y, 3);
    EXPECT_NEAR(fit.a[2], 0.0f, 1e-18);
    EXPECT_NEAR(fit.a[1], 1.25e-7f, 1e-12);
    EXPECT_NEAR(fit.a[0], 0.5f, 1e-5);
}

TEST(PolynomialFit, CoefficientsAreClampedToThePointsAndToTwenty)
{
    std::vector<float> x, y;
    for (int i = 0; i < 30; ++i) {
        const float t = -1.0f + static_cast<float>(i) / 15.0f;
        x.push_back(t);
        y.push_back(1.0f - 2.0f * t + 0.5f * t * t * t);  // a cubic
    }
    EXPECT_EQ(polynomialFit(x, y, 25).a.size(), 20u);
    // Two points allow two coefficients although five are asked for and y still holds 30 values.
    EXPECT_EQ(polynomialFit(std::vector<float>(x.begin(), x.begin() + 2), y, 5).a.size(), 2u);
    EXPECT_TRUE(polynomialFit({}, {}, 3).a.empty());

    // Least squares with four coefficients recovers the cubic.
    const auto cubic = polynomialFit(x, y, 4);
    const float expected[] = {1.0f, -2.0f, 0.0f, 0.5f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cubic.a[static_cast<std::size_t>(k)], expected[k], 2e-5) << k;
    EXPECT_LT(cubic.residual[2], 1e-5f);

    // A line through scattered points: the residual figures agree with one another.
    const auto line = polynomialFit(x, y, 2);
    EXPECT_GT(line.residual[0], 0.0f);
    // The factor 1.0001 below leaves room for float rounding when both figures are nearly equal.
    EXPECT_LE(line.residual[2], line.residual[1]);
    EXPECT_LE(line.residual[2] * line.residual[2], line.residual[0] * 1.0001f);
}

TEST(PolynomialFit, PointsAtOneAbscissaGiveTheirMean)
{
    const std::vector<float> x{2.0f, 2.0f, 2.0f};
    const std::vector<float> y{1.0f, 2.0f, 6.0f};
    // With a single abscissa no slope can be determined, so the fit falls back to (1 + 2 + 6) / 3
    // = 3 and the higher coefficients are exactly zero.
    const auto fit = polynomialFit(x, y, 3);
    EXPECT_FLOAT_EQ(fit.a[0], 3.0f);
    EXPECT_EQ(fit.a[1], 0.0f);
    EXPECT_EQ(fit.a[2], 0.0f);
}

}  // namespace
