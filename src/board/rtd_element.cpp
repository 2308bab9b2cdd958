/*
 * Evaluates the platinum polynomial for a PT100 and multiplies by ten for a PT1000; temperatures
 * outside both branches, NaN included, give 0.
 */
#include "board/rtd_element.h"

namespace rm::board {

double elementOhms(double t, bool pt1000)
{
    double r = 0.0;
    if (t >= kElementMinCelsius && t < 0.0) {
        r = kPt100R0 * (1 + kCvdA * t + kCvdB * t * t + kCvdC * (t - 100) * t * t * t);
    } else if (t >= 0.0 && t <= kElementMaxCelsius) {
        r = kPt100R0 * (1 + kCvdA * t + kCvdB * t * t);
    }
    return pt1000 ? 10.0 * r : r;
}

}  // namespace rm::board
