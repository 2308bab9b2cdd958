// Conversions of the RTD window between an element's temperature and
// resistance (board/rtd_element.h). A PT100 resistance is in ohms
// (100.0000 at 0 degC); a PT1000 resistance in kilo-ohms (1.0000 at
// 0 degC), as the RTD window shows them.
#pragma once

#include <optional>
#include <string>

#include "board/rtd_element.h"

namespace rm::rtd {

using board::kCvdA;
using board::kCvdB;
using board::kCvdC;
inline constexpr double kCvdR0 = board::kPt100R0;

inline constexpr double kMinTemperature = board::kElementMinCelsius;
inline constexpr double kMaxTemperature = board::kElementMaxCelsius;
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
