// One calibration: copies the points, takes the target offset off every target,
// runs the search, refines its result and evaluates it. CalibrateP is this function with
// the process generator and standard output.
#pragma once

#include <ostream>
#include <span>

#include "solver/model.h"
#include "solver/random_source.h"

namespace zolvek {

struct Calibration {
    double mean_squared_error = 0.0;
    Coefficients coefficients{};
};

// The three spans hold one value per point and must be equal in length.
// With no points nothing is fitted: the coefficients are 0, the mean squared
// error is NaN (a mean over no points), nothing is printed and `random` is
// left untouched.
Calibration calibrate(std::span<const double> targets, std::span<const double> temperatures,
                      std::span<const double> inputs, double reference_temperature,
                      double target_offset, int model_type, RandomSource& random,
                      std::ostream& diagnostics);

}  // namespace zolvek
