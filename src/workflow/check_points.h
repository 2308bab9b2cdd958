// Where an as-left check reads the board: at each temperature row, the
// points the board was adjusted at and check points of its own between
// them, so that a fit exact at its adjustment points cannot hide a curve
// it never followed.
//
// Check points are given as per cent of the output range (by default 0,
// 25, 50, 75 and 100 %) or as bench pressures. The expected output of a
// pressure, and the pressure of an output, come from the calibration's
// own points by linear interpolation (beyond its ends, from the nearest
// two points): the transmitter is linear in pressure.
//
// Worked example, a 4..20 mA board adjusted at 0 kPa (4 mA) and
// 100 kPa (20 mA), one row at 25 degC, default percentages:
//   0 %   4 mA   0 kPa    adjustment point (column 1)
//   25 %  8 mA   25 kPa   check point
//   50 %  12 mA  50 kPa   check point
//   75 %  16 mA  75 kPa   check point
//   100 % 20 mA  100 kPa  adjustment point (column 2)
// A check percentage that falls on an adjustment point is read once, as
// that adjustment point.
#pragma once

#include <optional>
#include <vector>

namespace rm::workflow {

// One point of the check: its place, the bench setting it needs and the
// output the board should give there.
struct CheckPoint {
    int row = 0;                 // temperature row, from 0; past the calibration's rows: a check temperature
    int column = -1;             // calibration column of an adjustment point; -1: a check point
    double standard = 0.0;       // expected output, in the range's unit
    double temperature = 0.0;    // bench temperature, degC
    std::optional<double> pressureKpa;  // bench pressure, when the calibration's pressures are known
    bool adjustment = true;      // the board was adjusted here
    double rangePercent = 0.0;   // the output as % of the range (0 at low, 100 at high)
    // An RTD board: the element's resistance to give at its input (the
    // temperature is then the element's).
    std::optional<double> resistanceOhms;
};

inline const std::vector<double> kDefaultCheckPercents{0.0, 25.0, 50.0, 75.0, 100.0};

struct CheckPlan {
    double low = 0.0;   // output at the low end of the range
    double high = 0.0;  // and at the high end
    std::vector<double> standards;       // one per calibration column
    std::vector<double> pressuresKpa;    // one per column, or none when unknown
    std::vector<double> rowTemperatures; // one per calibration row
    // Check points as % of the range; ignored when checkPressuresKpa is set.
    std::vector<double> checkPercents = kDefaultCheckPercents;
    // Check points as bench pressures (needs pressuresKpa).
    std::vector<double> checkPressuresKpa;
    // Temperatures between the rows, each checked at every point of a row
    // (none of them an adjustment point there).
    std::vector<double> checkTemperatures;
};

// Every point of the check, row by row, each row in rising pressure (or
// rising output when the pressures are unknown). A calibration of fewer
// than two distinct columns gives only its adjustment points.
std::vector<CheckPoint> planCheckPoints(const CheckPlan& plan);

// How many of the points the board was adjusted at.
std::size_t adjustmentCount(const std::vector<CheckPoint>& points);

}  // namespace rm::workflow
