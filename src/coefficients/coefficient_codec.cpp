/*
 * Pure arithmetic between physical values and register codes, with no chip access and no state
 * kept between calls. searchGain picks the pre-scaling, which preOffsetCode and preGainCode encode
 * and normalisedInput applies to a reading; registerCode encodes the coefficients. The encoders
 * limit instead of reporting, so inRange has to be asked beforehand.
 */
#include "coefficients/coefficient_codec.h"

#include <algorithm>
#include <cmath>

#include "board/registers.h"

namespace rm::coefficients {

namespace {

using board::kFullCode;

// Callers index this table with the Coefficient enumerators, so the rows must keep that order.
constexpr std::array<CoefficientField, kCoefficientCount> kFields{{
    {"OFFSET", 0xA9, 15, -1.0, 1.0, false},
    {"CT1", 0xAB, 22, -0.00781, 0.00781, false},
    {"CT2", 0xAD, 29, -0.000061, 0.000061, false},
    {"SENS", 0xAF, 15, 0.0, 2.0, true},
    {"STC1", 0xB1, 22, -0.00781, 0.00781, false},
    {"STC2", 0xB3, 29, -0.000061, 0.000061, false},
    {"KS", 0xB5, 15, -1.0, 1.0, false},
    {"KS3", 0xB7, 16, -0.5, 0.5, false},
}};

// round(value), limited to lo..hi, as the low bits of its two's complement.
std::uint32_t limitedCode(double value, double lo, double hi)
{
    // Limiting comes before the integer conversion, which could not represent a very large value.
    const double r = std::clamp(roundHalfEven(value), lo, hi);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(r));
}

}  // namespace

std::span<const CoefficientField, kCoefficientCount> coefficientFields() { return kFields; }

bool inRange(const CoefficientField& field, double value) { return value >= field.low && value <= field.high; }

double roundHalfEven(double value)
{
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff > 0.5) return down + 1;
    if (diff < 0.5) return down;
    // Exactly halfway: 2.5 becomes 2 and 3.5 becomes 4, while -1.5 has floor -2, which is even,
    // and becomes -2.
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1;
}

std::uint16_t registerCode(const CoefficientField& field, double value)
{
    // SENS 0.862730 with shift 15 scales to 28269.9 and is stored as 28270, or 0x6E6E.
    const double scaled = std::ldexp(value, field.shift);
    const std::uint32_t code = field.isUnsigned ? limitedCode(scaled, 0, 65535) : limitedCode(scaled, -32768, 32767);
    return static_cast<std::uint16_t>(code & 0xFFFFu);
}

std::optional<int> modelType(int rows, int columns)
{
    if (rows < 1 || rows > 3 || columns < 2 || columns > 4) return std::nullopt;
    return 3 * (rows - 1) + columns - 1;
}

std::optional<PreScaling> searchGain(double low, double high, double a, double last, double step)
{
    const double span = high - low;
    if (!(span != 0.0) || !std::isfinite(span)) return std::nullopt;
    for (bool first = true; first || a <= last; first = false, a += step) {
        const double f = a * kFullCode / span;
        for (int g = 0; g <= kMaxDigitalGainExponent; ++g) {
            const double q = f / std::ldexp(1.0, g) - 1.0;
            // The accepted ranges of f overlap between exponents and the smallest one wins: f =
            // 1.2 takes exponent 0 with q = 0.2, though exponent 1 would fit too. A negative span
            // never fits.
            if (q > -0.5 && q < 0.5) {
                const double preOffset = low + (a / 2) * kFullCode / (std::ldexp(1.0, g) * (1 + q));
                return PreScaling{a, g, q, preOffset};
            }
        }
    }
    return std::nullopt;
}

std::uint32_t preOffsetCode(double preOffset)
{
    return board::wordCode(static_cast<std::int64_t>(std::clamp(roundHalfEven(preOffset), -kFullCode, kFullCode - 1)));
}

std::uint16_t preGainCode(double fineGain)
{
    // A fine gain just below 0.5 can round to 32768, which the limit brings back to 32767.
    return static_cast<std::uint16_t>(limitedCode(fineGain * board::kScaleUnit, -32768, 32767) & 0xFFFFu);
}

double normalisedInput(const PreScaling& p, double reading)
{
    return std::ldexp(1.0, p.exponent) * (1 + p.fineGain) * (reading - p.preOffset) / kFullCode;
}

}  // namespace rm::coefficients
