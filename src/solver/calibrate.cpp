/*
 * Joins the three parallel arrays into points, shifts the targets, then runs two stages on the
 * same points: the swarm search and the local refinement that starts from its best. Both stages
 * measure cost against the shifted targets, so the shift has to come before the search.
 */
#include "solver/calibrate.h"

#include <limits>
#include <vector>

#include "solver/diagnostics.h"
#include "solver/refine.h"
#include "solver/swarm.h"

namespace zolvek {

Calibration calibrate(std::span<const double> targets, std::span<const double> temperatures,
                      std::span<const double> inputs, double reference_temperature,
                      double target_offset, int model_type, RandomSource& random,
                      std::ostream& diagnostics)
{
    const std::size_t n = targets.size();
    // Spans of unequal length take the same way out as no points, before anything is printed or
    // reseeded.
    if (n == 0 || temperatures.size() != n || inputs.size() != n)
        return {std::numeric_limits<double>::quiet_NaN(), Coefficients{}};

    std::vector<Point> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) points.push_back({targets[i], temperatures[i], inputs[i]});

    for (std::size_t i = 0; i < n; ++i) {
        points[i].target -= target_offset;
        print_target_line(diagnostics, i, points[i].target);
    }

    // Restarts the sequence for this call, so the draws do not depend on how many earlier calls
    // consumed.
    random.reseed();
    const SearchOutcome outcome =
        search(model_type, points, reference_temperature, random, diagnostics);

    // The swarm's best, taken further down its own valley; kept as it is
    // when that does not lower the cost.
    const Refinement refined = refine(model_type, outcome.best, points, reference_temperature);
    return {refined.cost, refined.coefficients};
}

}  // namespace zolvek
