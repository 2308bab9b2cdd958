// Physics of the simulated rig: the board's output DAC with its trims, the
// output stage on the path the tool switches in, and the tool's two meters.
//
// DAC and trims. The chip's DAC drives the output from a 16-bit code c. Its
// trims correct gain and offset: the effective code is
//     c_eff = (1 + G) * (c - 65535 * O),  G = gain trim / 65535,  O = offset trim / 32767
// (trims are 16-bit two's complement: 0xC5..0xC6 offset, 0xC7..0xC8 gain).
// The output stage then gives  out = F * c_eff / 65536 * (1 + e_gain) + e_offset,
// where F is the full scale of the path (24 mA on the current loop, 5.03 V on
// the 5 V paths, 11 V on the 10 V path) and e_gain, e_offset are the board's
// own imperfections, which the DAC calibration trims away. The output never
// goes below 0 nor much above its full scale.
//
// Meters. Each meter has a 16-bit ADC: raw = round(zero + perUnit * (1 + e) * x)
// for a physical input x, and reports the calibrated value by the straight
// line through its two stored calibration points (ADL, DSL) and (ADH, DSH):
//     value = DSL + (raw - ADL) * (DSH - DSL) / (ADH - ADL).
#pragma once

#include <cstdint>
#include <string_view>

namespace rmsim {

enum class OutputPath { None, Voltage5Ratio, Voltage5, Voltage10, Current, Pt100, Pt1000 };

// The path selected by "AVS_VO1" etc.; None for any other text.
OutputPath outputPathFor(std::string_view command);
bool measuredByAmmeter(OutputPath path);
bool measuredByVoltmeter(OutputPath path);
// Full scale F of the output stage on `path` (0 for None).
double fullScale(OutputPath path);

struct BoardTraits {
    double gainError = 0;    // relative, e.g. 0.01 = 1 % high
    double offsetError = 0;  // in mA at the 24 mA scale; voltage paths get the same share of their scale
};

// Deterministic, different for each seed: gain within +-1.5 %, offset within +-0.08 mA.
BoardTraits boardTraitsFor(std::uint32_t seed);

double effectiveCode(int dacCode, std::int16_t offsetTrim, std::int16_t gainTrim);
double boardOutput(OutputPath path, double effectiveCode, const BoardTraits& traits);

struct MeterTraits {
    double zeroCounts;
    double countsPerUnit;  // per mA or per V
    double gainError;
};

MeterTraits ammeterTraitsFor(std::uint32_t seed);
MeterTraits voltmeterTraitsFor(std::uint32_t seed);

// Raw count for a physical input, limited to 0..65535.
std::int32_t meterRaw(double physical, const MeterTraits& meter);

struct MeterConstants {
    std::int32_t adl = 0;  // raw at the low point
    std::int32_t adh = 0;  // raw at the high point
    double dsl = 0;        // true value at the low point
    double dsh = 0;        // true value at the high point
};

// Calibrated value of a raw count (DSL when the two raw points coincide).
double meterReading(std::int32_t raw, const MeterConstants& constants);

// Deterministic value in [-1, 1) for (seed, salt).
double seededUnit(std::uint32_t seed, std::uint32_t salt);

}  // namespace rmsim
