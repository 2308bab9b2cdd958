/*
 * Converts between register codes and the values they stand for. The 24-bit encoders scale a
 * value, round it and reduce it modulo 2^24; the matching decoders mask to 24 bits and divide. The
 * clamp encoders instead refuse a code that does not fit a byte.
 */
#include "board/registers.h"

#include <cmath>

namespace rm::board {

namespace {

std::optional<std::uint8_t> nearestClampCode(double x)
{
    const double code = std::floor(x + 0.5);
    // Written as a negated range test so that NaN is refused too, before the cast to a byte.
    if (!(code >= 0.0 && code <= 255.0)) return std::nullopt;
    return static_cast<std::uint8_t>(code);
}

std::uint32_t roundedCode(double value, double unit)
{
    return wordCode(static_cast<std::int64_t>(std::nearbyint(value * unit)));
}

}  // namespace

std::int32_t signedWord(std::uint32_t code)
{
    code &= 0xFFFFFF;
    if (code > kWordSign) return static_cast<std::int32_t>(static_cast<std::int64_t>(code) - kWordCodes);
    return static_cast<std::int32_t>(code);
}

std::int32_t signedWord(std::uint8_t high, std::uint8_t middle, std::uint8_t low)
{
    return signedWord(std::uint32_t{high} << 16 | std::uint32_t{middle} << 8 | low);
}

// The remainder takes the sign of value, so 2^24 is added and reduced once more: −1 becomes
// 0xFFFFFF.
std::uint32_t wordCode(std::int64_t value) { return static_cast<std::uint32_t>(((value % kWordCodes) + kWordCodes) % kWordCodes); }

double offValue(std::uint32_t code) { return signedWord(code) / kFullCode; }
std::uint32_t offCode(double value) { return roundedCode(value, kFullCode); }

std::uint8_t outOffsetCode(double value) { return static_cast<std::uint8_t>(std::lround(value * kOutOffsetUnit)); }

double scaleValue(std::uint32_t code) { return static_cast<double>(code & 0xFFFFFF) / kScaleUnit; }
std::uint32_t scaleCode(double value) { return roundedCode(value, kScaleUnit); }

std::optional<std::uint8_t> clampHighCode(double fraction) { return nearestClampCode((65535.0 - fraction * 65535.0) / 128.0); }
std::optional<std::uint8_t> clampLowCode(double fraction) { return nearestClampCode(fraction * 65535.0 / 128.0); }

}  // namespace rm::board
