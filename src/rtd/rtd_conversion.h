// Platinum resistance thermometers (IEC 60751, Callendar-Van Dusen):
//
//   R(T) = R0 (1 + A T + B T^2 + C (T - 100) T^3)   -200 <= T < 0 degC
//   R(T) = R0 (1 + A T + B T^2)                     0 <= T <= 850 degC
//   A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12, R0 = 100 Ohm
//
// A PT100 resistance is in ohms (100.0000 at 0 degC); a PT1000 resistance
// in kilo-ohms (1.0000 at 0 degC), as the RTD window shows them.
#pragma once

#include <optional>
#include <string>

namespace rm::rtd {

inline constexpr double kCvdA = 3.9083e-3;
inline constexpr double kCvdB = -5.775e-7;
inline constexpr double kCvdC = -4.183e-12;
inline constexpr double kCvdR0 = 100.0;

inline constexpr double kMinTemperature = -200.0;
inline constexpr double kMaxTemperature = 850.0;
// The PT100 resistances the inverse accepts (-200 and 850 degC, to the
// thousandth of an ohm).
inline constexpr double kMinOhms = 18.52;
inline constexpr double kMaxOhms = 390.481;
inline constexpr int kNewtonSteps = 50;
inline constexpr double kNewtonStep = 0.0001;

// Temperature -> element resistance (PT100 ohms, or PT1000 kilo-ohms when
// `pt1000`), rounded to four decimals; 0 outside -200..850 degC.
double wdtodz(double celsius, bool pt1000);

// PT100 ohms -> temperature in degC, rounded to four decimals: 50 Newton
// steps from the linear estimate. Nothing outside 18.52..390.481 Ohm.
std::optional<double> dztowd(double ohms);

// A number as plain decimal text, the shortest that reads back the same
// ("100", "109.7347", "-19.9997"); "." whatever the locale.
std::string plainNumber(double value);

}  // namespace rm::rtd
