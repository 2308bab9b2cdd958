// The chip's number formats: the 24-bit words around the sign boundary,
// read and written back, and the worked numbers of board/registers.h.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/registers.h"

namespace {

using namespace rm::board;

// 0x800000 is +2^23: only a code above it is negative.
TEST(Word24, EachCodeReadsAsTheRegisterDescriptionSaysAndWritesBackToItself)
{
    struct Case {
        std::uint32_t code;
        std::int32_t word;
        double off;  // word / 2^23
        double s;    // code / 2^16
    };
    const Case cases[] = {
        {0x000000, 0, 0.0, 0.0},
        {0x7FFFFF, 8388607, 8388607.0 / 8388608.0, 8388607.0 / 65536.0},
        {0x800000, 8388608, 1.0, 128.0},
        {0x800001, -8388607, -8388607.0 / 8388608.0, 8388609.0 / 65536.0},
        {0xFFFFFF, -1, -1.0 / 8388608.0, 16777215.0 / 65536.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(signedWord(c.code), c.word);
        EXPECT_EQ(signedWord(static_cast<std::uint8_t>(c.code >> 16), static_cast<std::uint8_t>(c.code >> 8),
                             static_cast<std::uint8_t>(c.code)),
                  c.word);
        EXPECT_EQ(wordCode(c.word), c.code);
        EXPECT_DOUBLE_EQ(offValue(c.code), c.off);
        EXPECT_EQ(offCode(c.off), c.code);
        EXPECT_DOUBLE_EQ(scaleValue(c.code), c.s);
        EXPECT_EQ(scaleCode(c.s), c.code);
    }
    // Only the low 24 bits of a code count.
    EXPECT_EQ(signedWord(0x1FFFFFF), -1);
    EXPECT_DOUBLE_EQ(scaleValue(0x1010000), 1.0);
}

TEST(Word24, EncodingRoundsHalvesToEvenAndKeepsTheLow24Bits)
{
    struct Case {
        std::uint32_t got;
        std::uint32_t want;
    };
    const Case cases[] = {
        {offCode(0.25), 0x200000},
        {offCode(-0.25), 0xE00000},
        {offCode(-1.0), 0x800000},                // reads back as +1
        {offCode(0.5 / 8388608.0), 0x000000},     // half a code: to even
        {offCode(1.5 / 8388608.0), 0x000002},
        {offCode(-1.5 / 8388608.0), 0xFFFFFE},
        {scaleCode(2.0), 0x020000},
        {scaleCode(256.0), 0x000000},             // reads back as 0
        {scaleCode(2.5 / 65536.0), 0x000002},
        {wordCode(-8388608), 0x800000},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i << ": " << std::hex << cases[i].got;
    EXPECT_DOUBLE_EQ(offValue(offCode(-1.0)), 1.0);
}

TEST(ByteFields, ClampsOutOffsetAndTemperatureReadAsTheirWorkedNumbers)
{
    EXPECT_NEAR(clampHighFraction(75) * 24, 20.4843, 1e-4);
    EXPECT_NEAR(clampLowFraction(75) * 24, 3.5157, 1e-4);
    EXPECT_DOUBLE_EQ(clampHighFraction(0), 1.0);
    EXPECT_DOUBLE_EQ(clampLowFraction(0), 0.0);
    for (int code = 0; code <= 255; ++code) {
        EXPECT_EQ(clampHighCode(clampHighFraction(code)), code);
        EXPECT_EQ(clampLowCode(clampLowFraction(code)), code);
    }
    // Beyond the byte's range: no code.
    EXPECT_FALSE(clampHighCode(-0.01));
    EXPECT_FALSE(clampLowCode(0.6));
    EXPECT_DOUBLE_EQ(outOffsetValue(16), 0.125);
    EXPECT_EQ(outOffsetCode(0.125), 16);
    EXPECT_EQ(outOffsetCode(0.5), 64);
    EXPECT_DOUBLE_EQ(tadcDegrees(3276800), 50.0);
}

}  // namespace
