// The numbers of the coefficient write: gain-scale search, pre-scaling
// codes, model types, coefficient ranges and register codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "coefficients/coefficient_codec.h"

namespace {

using namespace rm::coefficients;

const CoefficientField& fieldOf(Coefficient c) { return coefficientFields()[static_cast<std::size_t>(c)]; }

TEST(GainSearch, WorkedNumberAndTheSpansThatNeverFit)
{
    const auto p = searchGain(0, 5'000'000, kFirstGainScale);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->gainScale, 0.3336);
    EXPECT_EQ(p->exponent, 0);
    EXPECT_NEAR(p->fineGain, -0.440312, 1e-6);
    EXPECT_NEAR(p->preOffset, 2'500'000, 1e-6);
    EXPECT_EQ(preOffsetCode(p->preOffset), 0x2625A0u);
    EXPECT_EQ(preGainCode(p->fineGain), 0x8F48);  // round(-28856.3)
    EXPECT_NEAR(normalisedInput(*p, 5'000'000), 0.3336 / 2, 1e-12);
    EXPECT_NEAR(normalisedInput(*p, 0), -0.3336 / 2, 1e-12);

    // 200 000 counts: f only grows with a, f / 8 − 1 stays near 0.75.
    EXPECT_FALSE(searchGain(0, 200'000, kFirstGainScale));
    EXPECT_FALSE(searchGain(5'000'000, 0, kFirstGainScale)) << "falling readings";
    EXPECT_FALSE(searchGain(1234, 1234, kFirstGainScale)) << "a span of 0 is never divided by";
    EXPECT_FALSE(searchGain(0, std::numeric_limits<double>::quiet_NaN(), kFirstGainScale));
}

TEST(GainSearch, ClimbsUntilAnExponentFitsAndTheFixedScaleTriesOnce)
{
    // f = a * 2^23 / 2^22 = 2a: g 0 gives 2a − 1 = −0.33, which fits at once.
    auto p = searchGain(0, 4'194'304, kFirstGainScale);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->exponent, 0);
    // A span of 3 000 000 centred on 0: f = 0.933, g 0.
    p = searchGain(-1'500'000, 1'500'000, kFirstGainScale);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->exponent, 0);
    EXPECT_NEAR(p->preOffset, 0, 1e-6) << "the midpoint";
    // A span of 16 000 000: f = 0.3336 * 2^23 / 16e6 = 0.175 is too small;
    // the search climbs to a = 0.9636 (f 0.5052) before g 0 fits.
    p = searchGain(0, 16'000'000, kFirstGainScale);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->gainScale, 0.9636, 1e-9);
    EXPECT_EQ(p->exponent, 0);
    // The 3V edition's fixed scale: one try at 1.2.
    p = searchGain(0, 16'000'000, kLastGainScale, kLastGainScale);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->gainScale, 1.2);
    EXPECT_FALSE(searchGain(0, 30'000'000, kLastGainScale, kLastGainScale));
}

TEST(ModelType, TableOfRowsAndColumns)
{
    const int table[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int t = 1; t <= 3; ++t)
        for (int p = 2; p <= 4; ++p) EXPECT_EQ(modelType(t, p), table[t - 1][p - 2]) << t << "x" << p;
    EXPECT_FALSE(modelType(0, 2));
    EXPECT_FALSE(modelType(1, 1));
    EXPECT_FALSE(modelType(4, 4));
    EXPECT_FALSE(modelType(1, 5));
}

TEST(CoefficientCodes, KnownAnswersAndTheBoundaryValues)
{
    struct Case {
        Coefficient c;
        double value;
        std::uint16_t code;
    };
    const Case cases[] = {
        {OFFSET, 0.0625, 0x0800},   {OFFSET, -1.0, 0x8000},    {OFFSET, 1.0, 0x7FFF},
        {OFFSET, -0.5, 0xC000},     {SENS, 1.5, 0xC000},       {SENS, 2.0, 0xFFFF},
        {SENS, 0.0, 0x0000},        {KS, 0.03125, 0x0400},     {KS, 1.0, 0x7FFF},
        {KS3, 0.5, 0x7FFF},         {KS3, -0.5, 0x8000},       {CT1, 0.00781, 0x7FF6},
        {CT1, -0.00781, 0x800A},    {CT2, 0.000061, 0x7FED},   {STC2, -0.000061, 0x8013},
        {STC1, 1.0 / (1 << 22), 1},
        // Halves to even: 2.5 and 3.5 units of 2^-15.
        {OFFSET, 2.5 / 32768, 2},   {OFFSET, 3.5 / 32768, 4},  {OFFSET, -2.5 / 32768, 0xFFFE},
    };
    for (const Case& k : cases)
        EXPECT_EQ(registerCode(fieldOf(k.c), k.value), k.code) << fieldOf(k.c).name << " " << k.value;
}

TEST(CoefficientRanges, LimitsAreInclusiveAndNotANumberIsOutside)
{
    EXPECT_TRUE(inRange(fieldOf(SENS), 2.0));
    EXPECT_FALSE(inRange(fieldOf(SENS), 2.0001));
    EXPECT_FALSE(inRange(fieldOf(SENS), -1e-9));
    EXPECT_TRUE(inRange(fieldOf(OFFSET), -1.0));
    EXPECT_FALSE(inRange(fieldOf(OFFSET), 1.2));
    EXPECT_TRUE(inRange(fieldOf(CT2), -0.000061));
    EXPECT_FALSE(inRange(fieldOf(CT2), 0.0000611));
    EXPECT_FALSE(inRange(fieldOf(KS3), 0.50001));
    for (const CoefficientField& f : coefficientFields()) {
        EXPECT_FALSE(inRange(f, std::numeric_limits<double>::quiet_NaN())) << f.name;
        EXPECT_FALSE(inRange(f, std::numeric_limits<double>::infinity())) << f.name;
    }
    // Registers in the chip's order, two bytes apart.
    for (std::size_t i = 0; i < coefficientFields().size(); ++i)
        EXPECT_EQ(coefficientFields()[i].address, 0xA9 + 2 * i);
}

}  // namespace
