// What the board will put out at each collected point, predicted from the
// registers as written, before anything is measured.
//
// The solver fits real numbers; the chip works with their register codes
// and with every coefficient register, whatever model type was fitted: a
// register the fit left alone counts with whatever it holds.
// The preview decodes the codes back and evaluates the chip's chain at each
// point's raw PADC word:
//
// 1. Normalised input (GIG_GAIN 0xD7 bits 7..6 = g, PRE_OFFSET 0xC9..0xCB
//    24-bit signed word, PRE_GAIN 0xCC..0xCD = q * 65536, 16-bit two's
//    complement):   x = 2^g (1 + q) (PADC - PRE_OFFSET) / 2^23
// 2. Compensation with all eight coefficients, value = code / 2^k (k and the
//    registers in coefficient_codec.h), dT = T - 25 degC:
//      O = OFFSET + CT1 dT + CT2 dT^2,   G = SENS + STC1 dT + STC2 dT^2
//      P = (x - O) G,                    y = P + KS P^2 + KS3 P^3
// 3. Output offset (OUT_OFFSET 0xCE): w = y + OUT_OFFSET / 128 -- the
//    fraction of full scale the fit aimed at (target - r).
// 4. Range migration (OFF 0xB9..0xBB = code / 2^23, a code above 2^23
//    standing for code - 2^24; S 0xBC..0xBE = code / 2^16): f = S (w - OFF).
// 5. Clamps (CLAMPL 0xA8, CLAMPH 0xA7, as the clamp lists show them):
//    128 CLAMPL / 65535 <= f <= (65535 - 128 CLAMPH) / 65535; clamps that
//    cross give the high one.
// 6. Output = f * full scale (the divisor the standard values were divided
//    by: 24 mA, 5.03 V, 11 V ...); error = (output - standard) / span * 100
//    in % FS, span being the range's high minus low end (16 mA for 4..20;
//    board::spanErrorPercent).
//
// T is the chip's own temperature: for the internal sensor the TADC word
// / 65536 (board::tadcDegrees); the set temperature of the row serves when no
// TADC word was collected.
//
// Worked number: PADC 1 500 000, PRE_OFFSET 500 000, g = 1, PRE_GAIN 0x2000
// (q = 0.125), OFFSET 0x1000 (0.125), CT1 0x0040 (1.52588e-5 /degC), SENS
// 0x8000 (1.0), KS 0xFC00 (-0.03125), the rest 0, T = 45 degC, OUT_OFFSET
// 16, S = 1, OFF = 0, no clamping, full scale 24 mA, span 16 mA:
//   x = 2 * 1.125 * 1 000 000 / 2^23      = 0.2682209
//   O = 0.125 + 1.52588e-5 * 20           = 0.1253052
//   P = (0.2682209 - 0.1253052) * 1       = 0.1429157
//   y = P - 0.03125 P^2                   = 0.1422774
//   w = y + 16 / 128                      = 0.2672774  -> 6.414659 mA
// Against a standard of 6.4 mA: +0.0917 % FS, outside 0.05 % FS. The same
// board migrated with S = 2 (0x020000) and OFF = 0.25 (0x200000) gives
// f = 0.0345549, under the low clamp 75 (0.1464866): 3.515679 mA, clamped.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rm::coefficients {

inline constexpr double kDefaultPreviewTolerance = 0.05;  // % FS

// The registers the chain reads, as codes.
struct PreviewRegisters {
    std::array<std::uint16_t, 8> coefficientCodes{};  // OFFSET .. KS3, solver order
    int gainExponent = 0;        // GIG_GAIN, 0..3
    std::int32_t preOffset = 0;  // PRE_OFFSET, signed
    std::int16_t preGain = 0;    // PRE_GAIN code, signed
    std::uint8_t outOffset = 0;  // OUT_OFFSET
    std::int32_t offCode = 0;    // OFF, signed 24-bit
    std::uint32_t sCode = 0x010000;  // S, unsigned 24-bit (1.0)
    std::uint8_t clampHigh = 0;  // CLAMPH byte (0: no high clamp)
    std::uint8_t clampLow = 0;   // CLAMPL byte (0: no low clamp)
};

// The registers out of a memory image.
PreviewRegisters previewRegisters(std::span<const std::uint8_t, 256> image);

// The coefficient values the codes stand for (code / 2^k).
std::array<double, 8> decodedCoefficients(const PreviewRegisters& registers);

// Every register the chain reads, by name, for the record and the report:
// the eight coefficients (16-bit codes), then PRE_OFFSET (0xC9, 24-bit code,
// value in counts), PRE_GAIN (0xCC, value q), GIG_GAIN (0xD7, the exponent
// as code, value 2^g), OUT_OFFSET (0xCE, value r = code / 128), OFF (0xB9),
// S (0xBC), CLAMPH (0xA7) and CLAMPL (0xA8) (values as fractions of full
// scale). Codes are the register contents as unsigned numbers.
struct RegisterValue {
    std::string_view name;
    std::uint8_t address;
    std::uint32_t code;
    double value;
};
std::vector<RegisterValue> writtenRegisters(const PreviewRegisters& registers);

struct PreviewPoint {
    std::int32_t padc = 0;     // raw pressure word
    double temperature = 25.0;  // degC as the chip sees it
    double standard = 0.0;     // standard output value, in the output's unit
};

struct PredictedPoint {
    double input = 0.0;     // x
    double fraction = 0.0;  // f after the clamps
    double output = 0.0;    // f * full scale
    double errorPercent = 0.0;  // % FS
    bool clamped = false;
};

struct FitPreview {
    std::vector<PredictedPoint> points;  // in the order of the input points
    double worstErrorPercent = 0.0;      // largest |error|
    double tolerancePercent = kDefaultPreviewTolerance;
    bool withinTolerance = false;        // worst <= tolerance (and a span to measure against)
};

// `fullScale`: output at f = 1; `span`: what 100 % FS is (range high - low).
// A span that is not positive makes every error infinite: not within.
FitPreview previewFit(const PreviewRegisters& registers, std::span<const PreviewPoint> points, double fullScale,
                      double span, double tolerancePercent = kDefaultPreviewTolerance);

// f of steps 1..4 for one word, before the clamps.
double compensatedFraction(const PreviewRegisters& registers, std::int32_t padc, double temperature);

}  // namespace rm::coefficients
