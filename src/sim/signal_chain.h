// The simulated chip's signal chain, from the sensor on the bench to the
// code its DAC receives, computed from the register contents alone.
//
// 1. Excitation. CURRENT_EXC 0xA3: IEXC1 = bits 7..4, IEXC2 = bits 3..0.
//      I = IEXC1 * 50 uA, or the board's external-resistor current
//          (about 1 mA, sensor.h) when IEXC2 = 15; IEXC2's own current does
//          not feed the sensor.
//      I > 0  constant current:  V_b = min(I * R_b(T), 4.4 V)
//      I = 0  constant voltage:  V_b = VREFP = 4.0 V (SYS_CONFIG2 0xA2 bit 4
//             clear) or 2.5 V (set); 0 when VREF_dis (0xA2 bit 5) is set.
//    Sensor millivolts V_in from V_b as in sensor.h (bridge), or I * R (RTD).
//    A sensor fault rails the input (sensor.h), whatever the excitation.
//
// 2. PADC (0x06..0x08). The ADC's reference is VREFP (4.0 or 2.5 V), so a
//    bridge on constant voltage reads the same at either setting (ratiometric)
//    while the input range is +-VREFP / G:
//      PADC = round(+-V_in * G_P / V_ref * 2^23 + noise), within -2^23 .. 2^23 - 1
//    G_P from PCH_CONFIG1 0xA4 bits 7..4 (1, 2, 4, 6, ... 256, code 15 = 1),
//    negative sign when INPUT_SWAP (0xA5 bit 1) is set. One conversion every
//    1 / rate, rate from 0xA4 bits 3..0 (2400 Hz ... 2.5 Hz, 14 and 15: none).
//    Noise: optional, seeded per conversion, `noise` counts r.m.s.
//    TADC (0x09..0x0B): internal sensor T * 65536; external input (0xA6 bit 7)
//    V_b * G_T / 4 V * 2^23, G_T = 1, 2, 4, 4 from 0xA6 bits 6..5.
//
// 3. Normalised input (0xD7 bits 7..6 GIG_GAIN = g, 0xC9..0xCB PRE_OFFSET,
//    24-bit two's complement, 0xCC..0xCD PRE_GAIN = q * 65536, 16-bit two's
//    complement):
//      x = 2^g * (1 + q) * (PADC - PRE_OFFSET) / 2^23
//
// 4. Compensation, with dT = T - 25 degC (T from the internal sensor) and
//    the coefficients decoded as register value / 2^k:
//      OFFSET 0xA9 k 15, CT1 0xAB k 22, CT2 0xAD k 29, SENS 0xAF k 15 unsigned,
//      STC1 0xB1 k 22, STC2 0xB3 k 29, KS 0xB5 k 15, KS3 0xB7 k 16
//    (16-bit two's complement, high byte first, except SENS):
//      O = OFFSET + CT1 dT + CT2 dT^2
//      G = SENS + STC1 dT + STC2 dT^2
//      P = (x - O) * G
//      y = P + KS P^2 + KS3 P^3
//    All eight terms always take part: the chip knows no model type, so a
//    coefficient left non-zero from an earlier fit still counts.
//
// 5. Output offset and final scale (OUT_OFFSET 0xCE, OFF 0xB9..0xBB = code /
//    2^23 with a code above 2^23 taken as code - 2^24, S 0xBC..0xBE = code / 2^16):
//      w = y + OUT_OFFSET / 128          (what the fit aimed at: t = y + r)
//      f = S * (w - OFF)                 fraction of the output path's full scale
//    With S = 2 and OFF = 0.25 a board that gave 8 mA (w = 1/3) now gives
//    2 * (1/3 - 1/4) * 24 = 4 mA and one that gave 16 mA gives 20 mA.
//
// 6. DAC code c = f * 65536, kept within the clamps CLAMPL 0xA8 and CLAMPH
//    0xA7: 128 * CLAMPL <= c <= 65535 - 128 * CLAMPH (clamps that cross give
//    the high clamp), then rounded. A sensor fault with fault_on (0xA1 bit 5)
//    set gives the alarm instead: 3.375 mA (fault_lvl, 0xA1 bit 4, clear) or
//    21.75 mA (set) of the 24 mA scale, c = 9216 or 59392.
//    The board turns c into an output through the trims and its own errors
//    (board.h), scaled by the DAC reference (0xA5 bits 7..6: 5.0 V, 3.3 V,
//    1.2 V or VDD = 5.0 V, or 3.3 V with JEFT_LVL 0xA2 bit 6) over 5.0 V.
//    OUT_MODE 7 (0xA2 bits 2..0) switches the analogue output off.
//
// Worked number (compensatedFraction): PADC 2 000 000, PRE_OFFSET 1 000 000,
// g = 1, PRE_GAIN 0x4000 (q = 0.25), OFFSET 0x0800 (0.0625), SENS 0xC000
// (1.5), KS 0x0400 (0.03125), the rest 0, T = 25 degC, OUT_OFFSET 16:
//   x = 2 * 1.25 * 1 000 000 / 2^23       = 0.2980232
//   P = (0.2980232 - 0.0625) * 1.5        = 0.3532848
//   y = P + 0.03125 * P^2                 = 0.3571852
//   w = y + 16 / 128                      = 0.4821852
// With S = 1, OFF = 0: c = round(31600.49) = 31600, 11.572 mA of 24 on an
// ideal board.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sensor.h"

namespace rmsim {

using Registers = std::array<std::uint8_t, 256>;

inline constexpr double kFullCode = 8388608.0;  // 2^23

// What the bench applies to the board.
struct BenchConditions {
    double pressureKpa = 0.0;
    double temperature = 25.0;  // degC: sensor, element and chip alike
    SensorKind kind = SensorKind::Bridge;
    std::optional<double> rtdOhms;  // a signal generator's resistance instead of the element
    std::uint8_t faults = 0;        // STATUS bits 3..6 (SensorFault)
    double noiseCounts = 0.0;       // r.m.s. noise on the PADC word; 0: none
};

struct Excitation {
    double current = 0.0;      // A; 0 for a constant voltage
    double bridgeVolts = 0.0;  // V_b
};

Excitation excitation(const Registers& r, const SensorTraits& s, double temperature);
// Sensor output at the chip's input, volts; +-10 V for a railed input.
double inputVolts(const Registers& r, const SensorTraits& s, const BenchConditions& bench);

int pressureGain(const Registers& r);
int temperatureGain(const Registers& r);
double adcReferenceVolts(const Registers& r);
// Conversions per second of the pressure channel; 0 when disabled.
double pressureRateHz(const Registers& r);

// A count held in a 24-bit ADC word: rounded, within -2^23 .. 2^23 - 1.
std::int32_t saturatedWord(double counts);
// The raw PADC word for an input of `volts` plus `noise` counts.
std::int32_t padcWord(const Registers& r, double volts, double noise = 0.0);
// The TADC word: internal degrees or the external input `volts`.
std::int32_t tadcWord(const Registers& r, double temperature, double volts);

struct Coefficients {
    double offset = 0, ct1 = 0, ct2 = 0, sens = 0, stc1 = 0, stc2 = 0, ks = 0, ks3 = 0;
};
Coefficients coefficients(const Registers& r);

double normalisedInput(const Registers& r, std::int32_t padc);
double modelOutput(const Coefficients& c, double x, double temperature);
// w: the model output plus the output offset.
double compensatedFraction(const Registers& r, std::int32_t padc, double temperature);
// f = S * (w - OFF).
double scaledFraction(const Registers& r, double w);
double offValue(const Registers& r);
double sValue(const Registers& r);

// The DAC code for fraction f, within the clamps; the alarm code when a
// fault is present and fault_on is set.
int outputCode(const Registers& r, double f, std::uint8_t faults);
// Full-scale factor of the DAC reference over 5.0 V (1 for 5.0 V), 0 with
// the analogue output disabled.
double dacReferenceScale(const Registers& r);

}  // namespace rmsim
