// "测试算法": the closed-form coefficients from the quadratic fit, its stops
// before anything is written, and one run on the simulated bench whose
// board, restarted from its EEPROM, is measured at the three points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "board_rig.h"
#include "coefficients/algorithm_test.h"
#include "coefficients/coefficient_write.h"

namespace {

using namespace rm::coefficients;

PolynomialFit fitOf(std::array<float, 3> x, std::array<float, 3> y) { return polynomialFit(x, y, 3); }

// The chip's output (fraction of 24) for input x with the derived values.
double chipOutput(const TestCoefficients& c, double x)
{
    const double p = (x - c.offset) * c.sens;
    return p + c.ks * p * p + 0.5;
}

TEST(TestDerivation, KnownAnswersMeetTheEndPoints)
{
    struct Row {
        const char* name;
        float middle;  // target of point 1, of 24
        double ks;
    };
    for (const Row& r : {Row{"bowed up", 11, 0.375}, Row{"bowed down", 13, -0.375}, Row{"straight", 12, 0}}) {
        SCOPED_TRACE(r.name);
        const float t0 = 4.0f / 24, t2 = 20.0f / 24;
        const PolynomialFit fit = fitOf({-0.4f, 0, 0.4f}, {t0, r.middle / 24, t2});
        const Derivation d = deriveTestCoefficients(fit, -0.4f, t0, 0.4f, t2);
        ASSERT_EQ(d.problem, nullptr);
        EXPECT_NEAR(d.coefficients.ks, r.ks, 1e-5);
        // Points 0 and 2 are met exactly, whatever K (K = 0: P = -c).
        EXPECT_NEAR(chipOutput(d.coefficients, -0.4f) * 24, 4, 1e-5);
        EXPECT_NEAR(chipOutput(d.coefficients, 0.4f) * 24, 20, 1e-5);
    }
    const float t0 = 4.0f / 24, t2 = 20.0f / 24;
    const Derivation worked = deriveTestCoefficients(fitOf({-0.4f, 0, 0.4f}, {t0, 11.0f / 24, t2}), -0.4f, t0, 0.4f, t2);
    EXPECT_NEAR(worked.coefficients.offset, 0.052661, 2e-6);
    EXPECT_NEAR(worked.coefficients.sens, 0.862730, 2e-6);
    EXPECT_EQ(worked.coefficients.sens, static_cast<float>(worked.coefficients.sens)) << "single precision";
}

TEST(TestDerivation, NoAnswerIsReported)
{
    // A strong bow: 1 - 4 K c < 0 at point 0.
    const PolynomialFit bowed = fitOf({-0.4f, 0, 0.4f}, {0.1f, 0.0f, 0.9f});
    EXPECT_STREQ(deriveTestCoefficients(bowed, -0.4f, 0.1f, 0.4f, 0.9f).problem, kMessageNegativeDiscriminant);
    // Equal targets at points 0 and 2: P0 = P2.
    const PolynomialFit level = fitOf({-0.4f, 0, 0.4f}, {0.5f, 0.6f, 0.5f});
    EXPECT_STREQ(deriveTestCoefficients(level, -0.4f, 0.5f, 0.4f, 0.5f).problem, kMessageIndistinct);
    // A flat fit: a1 = 0, K undefined.
    const PolynomialFit flat = fitOf({-0.4f, 0, 0.4f}, {0.5f, 0.5f, 0.5f});
    EXPECT_STREQ(deriveTestCoefficients(flat, -0.4f, 0.5f, 0.4f, 0.5f).problem, kMessageIndistinct);
}

TEST(AlgorithmTestOnTheBench, StopsWriteNothing)
{
    rmtest::BoardRig rig;
    rig.collect(3);
    // Points 0 and 2 asked for the same output.
    rig.setText("Text_ds", 2, rig.text("Text_ds", 0));
    rig.bench.newCommands();
    rig.bench.button("Command_test").click();
    EXPECT_EQ(rig.bench.messages.last(), kMessageIndistinct);
    for (const std::string& c : rig.bench.newCommands()) {
        EXPECT_NE(c.rfind("OWIWA=169", 0), 0u) << c;  // OFFSET
        EXPECT_NE(c.rfind("OWIWA=201", 0), 0u) << c;  // PRE_OFFSET
    }
    EXPECT_TRUE(rig.bench.button("Command_XUJS").enabled());
    EXPECT_EQ(rig.chip().peek(0x30), 3);
    EXPECT_EQ(rig.burn->calls, 0);

    // A target the test does not take.
    rig.bench.button("Command_10V").click();
    rig.bench.button("Command_test").click();
    EXPECT_EQ(rig.bench.messages.last(), kMessageNoTarget);
}

TEST(AlgorithmTestOnTheBench, CurrentBoardAfterARestartFromTheEeprom)
{
    rmtest::BoardRig rig;
    rig.collect(3);
    rig.bench.box("HP1").setText("16");
    rig.bench.button("Command_test").click();
    ASSERT_EQ(rig.bench.status(), kStatusDone) << rig.bench.messages.last();
    EXPECT_EQ(rig.burn->calls, 1);
    EXPECT_EQ(rig.bench.box("HP0").text(), "100");
    EXPECT_EQ(rig.bench.box("LP0").text(), "0");
    EXPECT_EQ(rig.bench.box("HP1").text(), "");
    EXPECT_EQ(rig.bench.box("Text_scale_s").text(), "1");  // "更新选项" shows it plain
    EXPECT_EQ(rig.chip().eeprom()[0xCE], kTestOutputOffset);
    for (int a : {0xAB, 0xAD, 0xB1, 0xB3, 0xB7}) EXPECT_EQ(rig.chip().eeprom()[static_cast<std::size_t>(a)], 0) << a;

    for (int a = 0x80; a <= 0xFF; ++a) rig.chip().poke(a, 0);
    rig.bench.image().put(rig.bench.link(), 0x00, 0x24);
    rig.bench.loop.advance(500);

    double errors[3];
    for (int j = 0; j < 3; ++j) {
        const double fraction = j / 2.0;
        errors[j] = rig.errorAt(fraction) / 16 * 100;
    }
    std::printf("[ figures  ] 测试算法, 4..20 mA: as left %.4f, %.4f, %.4f mA at 4, 12, 20 (%+.4f, %+.4f, %+.4f %%FS)\n",
                4 + errors[0] * 0.16, 12 + errors[1] * 0.16, 20 + errors[2] * 0.16, errors[0], errors[1], errors[2]);
    // Points 0 and 2 are met; the middle one carries what the chip's
    // quadratic leaves of the sensor's bow.
    EXPECT_LT(std::abs(errors[0]), 0.05);
    EXPECT_LT(std::abs(errors[2]), 0.05);
    EXPECT_LT(std::abs(errors[1]), 1.0);
}

}  // namespace
