// Platinum resistance elements (IEC 60751, Callendar-Van Dusen):
//
//   R(T) = R0 (1 + A T + B T^2 + C (T - 100) T^3)   -200 <= T < 0 degC
//   R(T) = R0 (1 + A T + B T^2)                     0 <= T <= 850 degC
//   A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12
//
// R0 is 100 Ohm for a PT100 and 1000 Ohm for a PT1000. 25 degC gives
// 109.7347 Ohm on a PT100, 1097.347 Ohm on a PT1000.
#pragma once

namespace rm::board {

inline constexpr double kCvdA = 3.9083e-3;
inline constexpr double kCvdB = -5.775e-7;
inline constexpr double kCvdC = -4.183e-12;
inline constexpr double kPt100R0 = 100.0;

inline constexpr double kElementMinCelsius = -200.0;
inline constexpr double kElementMaxCelsius = 850.0;

// The element's resistance in ohms at `celsius`; 0 outside
// kElementMinCelsius..kElementMaxCelsius.
double elementOhms(double celsius, bool pt1000);

// The input an RTD transmitter was calibrated for: its element and the
// temperatures at the low and the high end of its output.
struct RtdInput {
    bool pt1000 = false;
    double lowCelsius = 0.0;
    double highCelsius = 0.0;
    bool operator==(const RtdInput&) const = default;
};

// The element's temperature where the output is `percent` of its range
// (0 at the low end): the transmitter is linear in temperature.
constexpr double inputCelsius(const RtdInput& input, double percent)
{
    return input.lowCelsius + (input.highCelsius - input.lowCelsius) * percent / 100.0;
}

}  // namespace rm::board
