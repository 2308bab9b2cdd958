// The fit preview: the chip's chain evaluated from register codes, checked
// against hand-worked numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "board/registers.h"
#include "coefficients/coefficient_codec.h"
#include "coefficients/fit_preview.h"

namespace {

using namespace rm::coefficients;

// SENS 1.0 and nothing else: the output is the normalised input.
PreviewRegisters unity()
{
    PreviewRegisters r;
    // SENS is unsigned in units of 2^-15, so 0x8000 is 1.0. The other registers keep their
    // defaults, which must leave the input unshifted and unclamped.
    r.coefficientCodes[SENS] = 0x8000;
    return r;
}

// The worked number of the header.
PreviewRegisters worked()
{
    // At raw 1 500 000 and 45 degC: x = 1 000 000 / 2^23 * 2 * 1.125 = 0.268221. O = 0.125 + 64 /
    // 2^22 * 20 = 0.125305, which leaves y = 0.142916. KS adds -0.03125 * y^2, giving 0.142277,
    // and OUT_OFFSET adds 16/128: 0.267277, or 6.41466 mA of 24.
    PreviewRegisters r = unity();
    r.gainExponent = 1;
    r.preOffset = 500000;
    r.preGain = 0x2000;
    r.coefficientCodes[OFFSET] = 0x1000;
    r.coefficientCodes[CT1] = 0x0040;
    r.coefficientCodes[KS] = 0xFC00;
    r.outOffset = 16;
    return r;
}

// One raw reading through the chain. fullScale and output share a unit, mA or V, and clamped tells
// whether a limit decided the output.
struct Case {
    const char* what;
    PreviewRegisters registers;
    PreviewPoint point;
    double fullScale;
    double output;  // hand-worked
    bool clamped;
};

TEST(FitPreview, EvaluatesTheChipChainFromRegisterCodes)
{
    PreviewRegisters migrated = worked();
    // S 2.0 and OFF 0.25. OFF is subtracted before S multiplies: (0.2673 - 0.25) * 2 = 0.035,
    // below the low clamp of 128 * 75 / 65535 = 0.146. In the other order the result would be
    // 0.285 and the clamp would not act.
    migrated.sCode = 0x020000;
    migrated.offCode = 0x200000;
    migrated.clampLow = 75;
    PreviewRegisters negativeOffset = unity();
    negativeOffset.coefficientCodes[OFFSET] = 0xF000;  // -0.125
    PreviewRegisters cubic = unity();
    cubic.coefficientCodes[KS3] = 0x4000;  // 0.25
    PreviewRegisters sensitivityDrift = unity();
    sensitivityDrift.coefficientCodes[STC1] = 0x0400;  // 2.44140625e-4 per degC
    PreviewRegisters secondOrderOffset = unity();
    secondOrderOffset.coefficientCodes[CT2] = 0xFF00;  // -256 / 2^29 per degC^2
    PreviewRegisters highClamp = unity();
    // Clamp steps are 128 codes of 65535, and the high clamp counts down from the top: 32 steps
    // leave 61439 / 65535 = 0.9375.
    highClamp.clampHigh = 32;
    PreviewRegisters negativeMigration = unity();
    // offCode is a signed number, so the 24-bit code 0xE00000 has 2^24 taken off: -2097152 / 2^23
    // = -0.25.
    negativeMigration.offCode = 0xE00000 - 0x1000000;  // OFF -0.25

    const std::vector<Case> cases = {
        {"worked number", worked(), {1500000, 45.0, 6.4}, 24.0, 6.414658738501, false},
        {"migrated, held at the low clamp", migrated, {1500000, 45.0, 6.4}, 24.0, 128.0 * 75 / 65535 * 24, true},
        {"x = 0.25 at unit sensitivity", unity(), {2097152, 25.0, 6.0}, 24.0, 6.0, false},
        {"negative OFFSET code", negativeOffset, {0, 25.0, 3.0}, 24.0, 3.0, false},
        {"KS3: 0.5 + 0.25 * 0.125, 5.03 V", cubic, {4194304, 25.0, 2.6}, 5.03, 0.53125 * 5.03, false},
        {"STC1 at -15 degC: G = 0.990234375", sensitivityDrift, {2097152, -15.0, 6.0}, 24.0, 5.94140625, false},
        {"CT2 at 65 degC: O = -0.00076293945", secondOrderOffset, {2097152, 65.0, 6.0}, 24.0,
         (0.25 + 256.0 * 1600 / 536870912) * 24, false},
        {"high clamp 32 caps 0.99", highClamp, {8304722, 25.0, 23.76}, 24.0, (65535.0 - 4096) / 65535 * 24, true},
        {"OFF -0.25 lifts the output", negativeMigration, {0, 25.0, 6.0}, 24.0, 6.0, false},
    };
    for (const Case& c : cases) {
        const FitPreview p = previewFit(c.registers, std::span(&c.point, 1), c.fullScale, 16.0);
        ASSERT_EQ(p.points.size(), 1u) << c.what;
        EXPECT_NEAR(p.points[0].output, c.output, 1e-7) << c.what;
        EXPECT_EQ(p.points[0].clamped, c.clamped) << c.what;
        // The error keeps its sign and refers to the output span of 16, not to the full scale:
        // 6.41466 against 6.4 is +0.092 %.
        EXPECT_NEAR(p.points[0].errorPercent, (c.output - c.point.standard) / 16.0 * 100.0, 1e-6) << c.what;
    }
}

TEST(FitPreview, ReadsItsRegistersFromTheMemoryImage)
{
    // Zeroed, so the registers not set below, among them KS3, STC1 and the clamps, read as 0.
    std::array<std::uint8_t, 256> image{};
    image[0xD7] = 0x40 | 0x15;                                        // g = 1, low bits ignored
    image[0xC9] = 0x07; image[0xCA] = 0xA1; image[0xCB] = 0x20;       // PRE_OFFSET 500 000
    image[0xCC] = 0x20; image[0xCD] = 0x00;                           // PRE_GAIN 0.125
    image[0xA9] = 0x10; image[0xAA] = 0x00;                           // OFFSET 0.125
    image[0xAB] = 0x00; image[0xAC] = 0x40;                           // CT1
    image[0xAF] = 0x80; image[0xB0] = 0x00;                           // SENS 1.0 (unsigned)
    image[0xB5] = 0xFC; image[0xB6] = 0x00;                           // KS -0.03125
    image[0xCE] = 16;                                                 // OUT_OFFSET
    image[0xBC] = 0x01;                                               // S 1.0, OFF 0
    const PreviewRegisters r = previewRegisters(image);
    EXPECT_EQ(r.preOffset, 500000);
    EXPECT_EQ(r.gainExponent, 1);
    const std::array<double, 8> c = decodedCoefficients(r);
    // 0x8000 read as a signed code would give -1.0; SENS is the unsigned one.
    EXPECT_EQ(c[SENS], 1.0);
    EXPECT_EQ(c[KS], -0.03125);
    // The same number as worked(), as a fraction before the full scale is applied: 0.267277 * 24 =
    // 6.41466.
    EXPECT_NEAR(compensatedFraction(r, 1500000, 45.0), 0.2672774474375, 1e-12);

    // A negative PRE_OFFSET and OFF, and an S above 1, as 24-bit codes.
    image[0xC9] = 0xFF; image[0xCA] = 0xFF; image[0xCB] = 0xFE;       // -2
    image[0xB9] = 0xFF; image[0xBA] = 0xFF; image[0xBB] = 0xFF;       // OFF -1 / 2^23
    image[0xBC] = 0x02; image[0xBD] = 0x80;                           // S 2.5
    // Decoded again because r holds the values of the earlier image.
    const PreviewRegisters n = previewRegisters(image);
    EXPECT_EQ(n.preOffset, -2);
    EXPECT_EQ(n.offCode, -1);
    EXPECT_EQ(n.sCode / 65536.0, 2.5);
    EXPECT_EQ(rm::board::tadcDegrees(1638400), 25.0);

    // What the record and the report list: codes as written, values decoded.
    const std::vector<RegisterValue> listed = writtenRegisters(n);
    // The list opens with the eight coefficients in enum order, so KS can be its index; PRE_OFFSET
    // is at 8, OFF at 12 and S at 13.
    ASSERT_EQ(listed.size(), 16u);
    EXPECT_EQ(listed[KS].name, "KS");
    EXPECT_EQ(listed[KS].code, 0xFC00u);
    EXPECT_EQ(listed[KS].value, -0.03125);
    EXPECT_EQ(listed[8].name, "PRE_OFFSET");
    // Codes are listed as the 24 bits in the chip, so -2 appears as 0xFFFFFE and not as a
    // sign-extended 32-bit number.
    EXPECT_EQ(listed[8].code, 0xFFFFFEu);
    EXPECT_EQ(listed[8].value, -2.0);
    EXPECT_EQ(listed[12].name, "OFF");
    EXPECT_EQ(listed[12].code, 0xFFFFFFu);
    EXPECT_EQ(listed[13].value, 2.5);

    // The top code is +2^23, as the migration and the memory image read it:
    // OFF 0x800000 is +1, not -1.
    image[0xB9] = 0x80; image[0xBA] = 0x00; image[0xBB] = 0x00;
    const PreviewRegisters top = previewRegisters(image);
    // 0x800000 is the exception to the sign rule: codes above it are negative, as 0xFFFFFF was -1,
    // but this one stays +2^23.
    EXPECT_EQ(top.offCode, 8388608);
    EXPECT_EQ(writtenRegisters(top)[12].code, 0x800000u);
    EXPECT_EQ(writtenRegisters(top)[12].value, 1.0);
}

TEST(FitPreview, WorstErrorDecidesTheTolerance)
{
    const PreviewRegisters r = unity();
    // Outputs 6 mA and 12 mA exactly; standards off by 0.004 and -0.01 mA
    // (0.025 and -0.0625 % of 16 mA).
    const std::vector<PreviewPoint> points = {{2097152, 25.0, 5.996}, {4194304, 25.0, 12.01}};
    const FitPreview loose = previewFit(r, points, 24.0, 16.0, 0.07);
    // The worst error is the largest magnitude: -0.0625 % outweighs +0.025 %, and is reported
    // without its sign.
    EXPECT_NEAR(loose.worstErrorPercent, 0.0625, 1e-9);
    EXPECT_TRUE(loose.withinTolerance);
    EXPECT_FALSE(previewFit(r, points, 24.0, 16.0).withinTolerance);  // 0.05 by default
    // The first point alone is off by 0.025 %, inside the default 0.05, so the second one causes
    // the failure above.
    EXPECT_TRUE(previewFit(r, std::span(points).first(1), 24.0, 16.0).withinTolerance);
    EXPECT_FALSE(previewFit(r, points, 24.0, 0.0).withinTolerance);  // no span to measure against
    EXPECT_FALSE(previewFit(r, {}, 24.0, 16.0).withinTolerance);    // nothing predicted
}

}  // namespace
