/*
 * Turns a path-selecting command into an output path, a DAC code into a current or voltage on that
 * path, and a physical input into meter counts and back into a calibrated value. A pass runs
 * effectiveCode on the code and trims, boardOutput on its result, then meterRaw and meterReading.
 * No state is kept: board and meter errors are recomputed from the seed, with a different salt for
 * each error.
 */
#include "board.h"

#include <algorithm>
#include <cmath>

namespace rmsim {

OutputPath outputPathFor(std::string_view command)
{
    if (command == "AVS_VO1") return OutputPath::Voltage5Ratio;
    if (command == "AVS_VO2") return OutputPath::Voltage5;
    if (command == "AVS_VO3") return OutputPath::Voltage10;
    if (command == "AVS_MA0") return OutputPath::Current;
    if (command == "AVS_PT100") return OutputPath::Pt100;
    if (command == "AVS_PT1000") return OutputPath::Pt1000;
    return OutputPath::None;
}

bool measuredByAmmeter(OutputPath path)
{
    return path == OutputPath::Current || path == OutputPath::Pt100 || path == OutputPath::Pt1000;
}

bool measuredByVoltmeter(OutputPath path)
{
    return path == OutputPath::Voltage5Ratio || path == OutputPath::Voltage5 || path == OutputPath::Voltage10;
}

double fullScale(OutputPath path)
{
    switch (path) {
    case OutputPath::Current:
    case OutputPath::Pt100:
    case OutputPath::Pt1000: return 24.0;
    case OutputPath::Voltage5Ratio:
    case OutputPath::Voltage5: return 5.03;
    case OutputPath::Voltage10: return 11.0;
    case OutputPath::None: break;
    }
    return 0.0;
}

double seededUnit(std::uint32_t seed, std::uint32_t salt)
{
    // splitmix64 of (seed, salt): the same on every platform.
    std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32 | salt) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift leaves 53 bits, which a double holds exactly; dividing by 2^52 gives 0 up to but
    // not including 2.
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

BoardTraits boardTraitsFor(std::uint32_t seed)
{
    return {0.015 * seededUnit(seed, 1), 0.08 * seededUnit(seed, 2)};
}

double effectiveCode(int dacCode, std::int16_t offsetTrim, std::int16_t gainTrim)
{
    // Zero trims leave the code unchanged. An offset trim of 328 takes about 656 codes off, as 328
    // / 32767 * 65535 is near 656.
    const double g = gainTrim / 65535.0;
    const double o = offsetTrim / 32767.0;
    return (1.0 + g) * (dacCode - 65535.0 * o);
}

double boardOutput(OutputPath path, double code, const BoardTraits& traits)
{
    const double f = fullScale(path);
    if (f == 0.0) return 0.0;
    // The offset error is given for the current loop; voltage paths scale it.
    const double offset = traits.offsetError * f / 24.0;
    const double out = f * code / 65536.0 * (1.0 + traits.gainError) + offset;
    // On the current loop the ceiling is 24 * 1.04 = 24.96 mA.
    return std::clamp(out, 0.0, f * 1.04);
}

MeterTraits ammeterTraitsFor(std::uint32_t seed)
{
    // 0..25 mA over about 62500 counts.
    return {120.0 + 40.0 * seededUnit(seed, 11), 2500.0, 0.005 * seededUnit(seed, 12)};
}

MeterTraits voltmeterTraitsFor(std::uint32_t seed)
{
    // 0..12 V over about 60000 counts.
    return {80.0 + 30.0 * seededUnit(seed, 21), 5000.0, 0.005 * seededUnit(seed, 22)};
}

std::int32_t meterRaw(double physical, const MeterTraits& meter)
{
    const double raw = meter.zeroCounts + meter.countsPerUnit * (1.0 + meter.gainError) * physical;
    return static_cast<std::int32_t>(std::clamp(std::lround(raw), 0L, 65535L));
}

double meterReading(std::int32_t raw, const MeterConstants& c)
{
    if (c.adh == c.adl) return c.dsl;
    // Counts outside the two points are extrapolated, not limited. With points (10120, 4) and
    // (50120, 20), raw 30120 gives 4 + 20000 * 16 / 40000 = 12.
    return c.dsl + (raw - c.adl) * (c.dsh - c.dsl) / static_cast<double>(c.adh - c.adl);
}

}  // namespace rmsim
