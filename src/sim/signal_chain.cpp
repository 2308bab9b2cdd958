/*
 * Models the chip stage by stage as pure functions of a register image, re-reading the settings on
 * each call, so a register change acts at once. A caller chains them: inputVolts gives the volts
 * for padcWord, whose word goes through compensatedFraction and scaledFraction to outputCode.
 * dacReferenceScale is a separate factor that the DAC code does not include.
 */
#include "signal_chain.h"

#include <algorithm>
#include <cmath>

namespace rmsim {
namespace {

// Indexed directly by the register field, so each table needs an entry for every value its field
// can hold; a rate of 0 means no conversions.
constexpr int kPressureGains[16] = {1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 1};
constexpr int kTemperatureGains[4] = {1, 2, 4, 4};
constexpr double kRates[16] = {2400, 1200, 600, 300, 150, 75, 37.5, 18.75, 10, 10, 5, 5, 2.5, 2.5, 0, 0};
constexpr double kRailVolts = 10.0;

std::uint8_t at(const Registers& r, int address) { return r[static_cast<std::size_t>(address)]; }

std::int32_t s16(const Registers& r, int address)
{
    // The cast to 16 bits supplies the sign: 0xFFFF becomes -1.
    return static_cast<std::int16_t>(at(r, address) << 8 | at(r, address + 1));
}

std::int32_t u24(const Registers& r, int address)
{
    return at(r, address) << 16 | at(r, address + 1) << 8 | at(r, address + 2);
}

std::int32_t s24(const Registers& r, int address)
{
    const std::int32_t v = u24(r, address);
    return v > (1 << 23) ? v - (1 << 24) : v;  // 0x800000 stays +2^23, as the register description reads it
}

}  // namespace

std::int32_t saturatedWord(double value)
{
    // NaN must be caught first, since clamp would pass it on and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(value), -kFullCode, kFullCode - 1));
}

Excitation excitation(const Registers& r, const SensorTraits& s, double temperature)
{
    const int iexc1 = at(r, 0xA3) >> 4;
    const int iexc2 = at(r, 0xA3) & 0x0F;
    // IEXC2 = 15 takes precedence, whatever IEXC1 holds.
    const double current = iexc2 == 15 ? s.externalCurrent : iexc1 * 50e-6;
    if (current > 0) {
        const double load = bridgeResistance(s, temperature);
        // Compliance limits the voltage alone; the current is returned unreduced. 1 mA into 5000
        // Ohm gives 4.4 V, still with 0.001 A.
        return {current, std::clamp(current * load, 0.0, kComplianceVolts)};
    }
    const bool vrefOff = at(r, 0xA2) & 0x20;
    return {0.0, vrefOff ? 0.0 : adcReferenceVolts(r)};
}

double inputVolts(const Registers& r, const SensorTraits& s, const BenchConditions& bench)
{
    // A fault rails the input: VIP high or VIN low reads as full positive.
    const std::uint8_t f = bench.faults;
    // The high rail is tested first, so it wins when faults of both directions are set.
    if (f & (1 << static_cast<int>(SensorFault::VipOpen) | 1 << static_cast<int>(SensorFault::VinGnd))) {
        return kRailVolts;
    }
    if (f & (1 << static_cast<int>(SensorFault::VipGnd) | 1 << static_cast<int>(SensorFault::VinOpen))) {
        return -kRailVolts;
    }
    const Excitation e = excitation(r, s, bench.temperature);
    if (bench.kind == SensorKind::Bridge) {
        const double p = std::clamp(bench.pressureKpa / s.rangeKpa, kMinPressureFraction, kMaxPressureFraction);
        return e.bridgeVolts * bridgeRatio(s, p, bench.temperature);
    }
    const double ohms = bench.rtdOhms ? *bench.rtdOhms
                                      : platinumOhms(bench.kind == SensorKind::Pt100 ? 100.0 : 1000.0,
                                                     bench.temperature);
    // Uses the current, not bridgeVolts, because the element replaces the bridge as load; the
    // compliance limit is therefore applied again here. With constant-voltage excitation the
    // current is 0 and so is the result.
    return std::clamp(e.current * ohms, 0.0, kComplianceVolts);
}

int pressureGain(const Registers& r) { return kPressureGains[at(r, 0xA4) >> 4]; }

int temperatureGain(const Registers& r) { return kTemperatureGains[(at(r, 0xA6) >> 5) & 0x03]; }

double adcReferenceVolts(const Registers& r) { return (at(r, 0xA2) & 0x10) ? 2.5 : 4.0; }

double pressureRateHz(const Registers& r) { return kRates[at(r, 0xA4) & 0x0F]; }

std::int32_t padcWord(const Registers& r, double volts, double noise)
{
    // 4.9 mV at gain 128 and 4 V gives 0.1568 of full scale, word 1315334. Swapping flips the
    // signal before the noise is added.
    double v = volts * pressureGain(r) / adcReferenceVolts(r) * kFullCode;
    if (at(r, 0xA5) & 0x02) v = -v;
    return saturatedWord(v + noise);
}

std::int32_t tadcWord(const Registers& r, double temperature, double volts)
{
    // The external input is scaled by a fixed 4 V, not by the selected reference. The internal
    // reading saturates just below 128 degC, although the bench goes up to 150.
    if (at(r, 0xA6) & 0x80) return saturatedWord(volts * temperatureGain(r) / 4.0 * kFullCode);
    return saturatedWord(temperature * 65536.0);
}

Coefficients coefficients(const Registers& r)
{
    Coefficients c;
    c.offset = std::ldexp(s16(r, 0xA9), -15);
    c.ct1 = std::ldexp(s16(r, 0xAB), -22);
    c.ct2 = std::ldexp(s16(r, 0xAD), -29);
    // SENS is combined without s16 because it is unsigned: 0xC000 is 1.5, where a signed reading
    // would give -0.5.
    c.sens = std::ldexp(at(r, 0xAF) << 8 | at(r, 0xB0), -15);
    c.stc1 = std::ldexp(s16(r, 0xB1), -22);
    c.stc2 = std::ldexp(s16(r, 0xB3), -29);
    c.ks = std::ldexp(s16(r, 0xB5), -15);
    c.ks3 = std::ldexp(s16(r, 0xB7), -16);
    return c;
}

double normalisedInput(const Registers& r, std::int32_t padc)
{
    const int g = at(r, 0xD7) >> 6;
    const double q = s16(r, 0xCC) / 65536.0;
    // PRE_OFFSET is in raw PADC counts, so it is subtracted before the gains. q spans -0.5 to just
    // under 0.5, and 2^g is 1, 2, 4 or 8.
    return std::ldexp(1.0, g) * (1.0 + q) * (padc - s24(r, 0xC9)) / kFullCode;
}

double modelOutput(const Coefficients& c, double x, double temperature)
{
    const double dt = temperature - 25.0;
    const double o = c.offset + c.ct1 * dt + c.ct2 * dt * dt;
    const double g = c.sens + c.stc1 * dt + c.stc2 * dt * dt;
    // The offset comes off before the gain, so ct1 and ct2 act in units of x, while the stc terms
    // scale what remains.
    const double p = (x - o) * g;
    return p + c.ks * (p * p) + c.ks3 * (p * p * p);
}

double compensatedFraction(const Registers& r, std::int32_t padc, double temperature)
{
    // OUT_OFFSET is unsigned and can only raise the result, by up to 255 / 128.
    return modelOutput(coefficients(r), normalisedInput(r, padc), temperature) + at(r, 0xCE) / 128.0;
}

double offValue(const Registers& r) { return s24(r, 0xB9) / kFullCode; }

double sValue(const Registers& r) { return u24(r, 0xBC) / 65536.0; }

double scaledFraction(const Registers& r, double w) { return sValue(r) * (w - offValue(r)); }

int outputCode(const Registers& r, double f, std::uint8_t faults)
{
    const bool faultOn = at(r, 0xA1) & 0x20;
    // The alarm returns before the clamps, so CLAMPL and CLAMPH cannot shift it. The mask 0x78
    // covers STATUS bits 3 to 6.
    if (faultOn && (faults & 0x78) != 0) return (at(r, 0xA1) & 0x10) ? 59392 : 9216;
    const double lo = 128.0 * at(r, 0xA8);
    const double hi = 65535.0 - 128.0 * at(r, 0xA7);
    // NaN lands on the low clamp. The bounds reach at most 32640 from below and 32895 from above.
    double c = std::isnan(f) ? lo : f * 65536.0;
    c = std::min(std::max(c, lo), hi);
    return static_cast<int>(std::nearbyint(std::clamp(c, 0.0, 65535.0)));
}

double dacReferenceScale(const Registers& r)
{
    // Tested first, so a disabled output gives 0 whichever reference is selected.
    if ((at(r, 0xA2) & 0x07) == 7) return 0.0;
    switch (at(r, 0xA5) >> 6) {
    case 0: return 1.0;
    case 1: return 3.3 / 5.0;
    case 2: return 1.2 / 5.0;
    default: return (at(r, 0xA2) & 0x40) ? 3.3 / 5.0 : 1.0;
    }
}

}  // namespace rmsim
