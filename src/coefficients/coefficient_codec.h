// The numbers of the coefficient write, apart from the chip: the pressure
// pre-scaling that the gain-scale search chooses, the model type, and each
// compensation coefficient's register, range and encoding.
//
// Pre-scaling. With readings `low` and `high` of the lowest and highest
// pressure point (row 0) and gain scale a, f = a * 2^23 / (high - low); the
// digital gain exponent g is the first of 0..3 with -0.5 < f / 2^g - 1 < 0.5
// (both strict), the fine gain q = f / 2^g - 1, and PRE_OFFSET is the
// midpoint low + (a/2) * 2^23 / (2^g (1 + q)). The chip then sees
//     x = 2^g (1 + q) (PADC - PRE_OFFSET) / 2^23,   -a/2 <= x <= a/2.
// Worked number: low 0, high 5 000 000, a 0.3336: f = 0.559688, g 0,
// q = -0.440312, PRE_OFFSET 2 500 000 (0x2625A0), PRE_GAIN round(q * 65536)
// = -28856 (0x8F48).
//
// Coefficients. Each value c is stored as round(c * 2^k), halves to even,
// 16 bits high byte first, two's complement except SENS:
//     OFFSET 0xA9 k 15  -1 .. 1            CT1  0xAB k 22  -0.00781 .. 0.00781
//     CT2    0xAD k 29  -0.000061 .. ..    SENS 0xAF k 15  0 .. 2 (unsigned)
//     STC1   0xB1 k 22  like CT1           STC2 0xB3 k 29  like CT2
//     KS     0xB5 k 15  -1 .. 1            KS3  0xB7 k 16  -0.5 .. 0.5
// The limits are inclusive. A value at the positive limit of OFFSET, KS or
// KS3 (1, 1, 0.5) or SENS = 2 has no code of its own (2^15, 2^16): it is
// stored as the largest code of its field (0x7FFF, 0xFFFF), the nearest
// value the register holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rm::coefficients {

// Indexes of the eight coefficients in the solver's order.
enum Coefficient { OFFSET, CT1, CT2, SENS, STC1, STC2, KS, KS3 };
inline constexpr int kCoefficientCount = 8;

struct CoefficientField {
    std::string_view name;
    std::uint8_t address;  // high byte; the low byte follows
    int shift;             // k: the value is scaled by 2^k
    double low, high;      // accepted range, inclusive
    bool isUnsigned;
};

// The eight fields in the solver's order.
std::span<const CoefficientField, kCoefficientCount> coefficientFields();

// Within the accepted range (a value that is not a number is not).
bool inRange(const CoefficientField& field, double value);
// The 16-bit register code: round(value * 2^k) halves to even, limited to
// the field's codes (−32768..32767, or 0..65535 unsigned), as two's
// complement. For values in range only the positive limits are limited.
std::uint16_t registerCode(const CoefficientField& field, double value);

// Round to the nearest whole number, halves to even.
double roundHalfEven(double value);

// The model type for T temperature rows and P pressure columns:
// 1..9 for T 1..3 and P 2..4 (3 (T − 1) + P − 1); none outside the table.
std::optional<int> modelType(int rows, int columns);

inline constexpr double kFirstGainScale = 0.3336;
inline constexpr double kGainScaleStep = 0.01;
inline constexpr double kLastGainScale = 1.2;
inline constexpr int kMaxDigitalGainExponent = 3;

struct PreScaling {
    double gainScale;  // a
    int exponent;      // g
    double fineGain;   // q
    double preOffset;  // unrounded
};

// The search from gain scale `a` upward by `step` while a <= `last`; the
// first pass is tried whatever `a` is. None when no a fits, and for a span
// of 0 or one that is not a number.
std::optional<PreScaling> searchGain(double low, double high, double a, double last = kLastGainScale,
                                     double step = kGainScaleStep);

// PRE_OFFSET as 24-bit two's complement, PRE_GAIN (q * 65536) as 16-bit
// two's complement; both rounded halves to even and limited to their codes.
std::uint32_t preOffsetCode(double preOffset);
std::uint16_t preGainCode(double fineGain);

// The normalised input of a reading.
double normalisedInput(const PreScaling& p, double reading);

}  // namespace rm::coefficients
