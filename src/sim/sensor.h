// The sensor on the simulated bench: a piezoresistive pressure bridge, or an
// RTD element (PT100, PT1000, or the resistance a signal generator puts in
// its place), wired to the chip's input.
//
// Bridge. With p the applied pressure as a fraction of the sensor's range
// (p = kPa / rangeKpa, 0 at no pressure, 1 at the top of the range),
// dT = T - 25 degC and V_b the voltage across the bridge:
//     u(p)  = p + a2 * p (p - 1) + a3 * p (p - 1/2) (p - 1)          nonlinearity, 0 and 1 kept
//     s(T)  = span25 * (1 + tcs1 dT + tcs2 dT^2)                      span, V/V over the range
//     o(T)  = offset25 + tco1 dT + tco2 dT^2                          offset, V/V
//     V_in  = V_b * (s(T) * u(p) + o(T))
//     R_b(T) = r25 * (1 + tcr dT)                                     bridge resistance
// Drawn per board from the seed (sensorTraitsFor):
//     span25    2.4 .. 3.2 mV/V           offset25  -0.3 .. +0.3 mV/V
//     tcs1     -0.24 .. -0.16 %/degC      tcs2      -3e-6 .. +3e-6 /degC^2
//     tco1     -3 .. +3 uV/V/degC         tco2      -0.02 .. +0.02 uV/V/degC^2
//     a2        0.004 .. 0.04, either sign  (0.1 % .. 1 % of span at mid range)
//     a3        0.01 .. 0.06, either sign   (0.05 % .. 0.3 % of span)
//     r25       3.2 .. 3.7 kOhm           tcr       0.16 .. 0.26 %/degC
//     external excitation resistor: 1.000 mA +-0.5 %
// Worked number: span25 2.8 mV/V, no offset, no nonlinearity, 1 mA through
// 3.5 kOhm at 25 degC: V_b = 3.5 V and at half range V_in = 3.5 * 0.0014 = 4.9 mV.
//
// Excitation (from the chip's option registers, see signal_chain.h): a
// constant current I through the bridge gives V_b = I * R_b(T), which rises
// with temperature and partly offsets the falling span, as on a real board;
// a constant voltage gives V_b = VREFP whatever the temperature. The current
// source cannot push V_b above kComplianceVolts.
//
// RTD. The element carries the excitation current alone: V_in = I * R, with R
// from the Callendar-Van Dusen equation (IEC 60751) at the bench temperature,
//     R(t) = R0 (1 + A t + B t^2 + C (t - 100) t^3),  C only below 0 degC,
// R0 = 100 or 1000 Ohm, A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12;
// PT100 at 100 degC: 138.5055 Ohm. A signal generator's resistance, when one
// is set, replaces the element.
#pragma once

#include <cstdint>
#include <optional>

namespace rmsim {

inline constexpr double kComplianceVolts = 4.4;

// Limits of the bench: a setting beyond them is taken as the nearest limit.
inline constexpr double kMinTemperature = -55.0;
inline constexpr double kMaxTemperature = 150.0;
inline constexpr double kMinPressureFraction = -1.0;  // of the range
inline constexpr double kMaxPressureFraction = 3.0;
inline constexpr double kMaxRtdOhms = 10000.0;

enum class SensorKind { Bridge, Pt100, Pt1000 };

// Faults a technician can provoke on the input pins; each sets its STATUS bit.
enum class SensorFault {
    VipOpen = 6,  // VIP open or shorted to VREF: the input rails high
    VipGnd = 5,   // VIP shorted to GND: the input rails low
    VinOpen = 4,  // VIN open or shorted to VREF: the input rails low
    VinGnd = 3,   // VIN shorted to GND: the input rails high
};

struct SensorTraits {
    double rangeKpa = 100.0;
    double span25 = 0.0028;   // V/V over the range
    double offset25 = 0.0;    // V/V
    double tcs1 = -0.002, tcs2 = 0.0;
    double tco1 = 0.0, tco2 = 0.0;
    double a2 = 0.0, a3 = 0.0;
    double r25 = 3500.0;      // Ohm
    double tcr = 0.002;
    double externalCurrent = 0.001;  // A, set by the board's resistor
};

// Deterministic, different for each seed, within the limits above.
SensorTraits sensorTraitsFor(std::uint32_t seed);
// A linear bridge without offset whose span and resistance do not drift:
// V_in = V_b * span25 * p, V_b = I * r25.
SensorTraits linearSensor(double span25 = 0.0028, double r25 = 3500.0, double rangeKpa = 100.0);

// Normalised bridge output (V_in / V_b) at pressure fraction p and temperature T.
double bridgeRatio(const SensorTraits& s, double p, double temperature);
double bridgeResistance(const SensorTraits& s, double temperature);

// Resistance of a platinum element with R0 = r0 at `temperature` degC.
double platinumOhms(double r0, double temperature);

}  // namespace rmsim
