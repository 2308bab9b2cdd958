/*
 * Builds the list of points for a check in two stages. First it makes one row without
 * temperatures: the calibration columns, then the extra check points that do not coincide with
 * them, sorted and with repeats removed. Then it copies that row once for each temperature,
 * calibration rows before check temperatures. Interpolation between pressure and output runs on
 * sorted copies of the calibration's pairs.
 */
#include "workflow/check_points.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rm::workflow {

namespace {

// y at x on the polyline through (xs, ys), sorted by x; beyond its ends,
// the line through the nearest two points.
double interpolate(const std::vector<std::pair<double, double>>& line, double x)
{
    // Needs at least two points with distinct x, which polyline and the callers' size tests
    // provide. The walk stops at the last segment, which also serves any x beyond it: on (4, 0),
    // (20, 100), x = 24 gives 125.
    std::size_t i = 1;
    while (i + 1 < line.size() && x > line[i].first) ++i;
    const auto& [x0, y0] = line[i - 1];
    const auto& [x1, y1] = line[i];
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// The pairs sorted by x, with repeated x dropped (the first kept).
std::vector<std::pair<double, double>> polyline(std::vector<std::pair<double, double>> pairs)
{
    // Sorting brings equal x together, as std::unique compares neighbours only; stability decides
    // that the pair given first survives.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                pairs.end());
    return pairs;
}

}  // namespace

std::vector<CheckPoint> planCheckPoints(const CheckPlan& plan)
{
    const double span = plan.high - plan.low;
    // A pressure list of the wrong length is treated as unknown, which keeps the indexing by
    // column below within bounds.
    const bool pressures = !plan.pressuresKpa.empty() && plan.pressuresKpa.size() == plan.standards.size();
    // A falling range works too: with low 20 and high 4, a standard of 8 gives 75 %. A zero span
    // gives 0 instead of a division by zero.
    const auto percentOf = [&](double standard) { return span != 0.0 ? (standard - plan.low) / span * 100.0 : 0.0; };

    // One row's points, without the row's place and temperature.
    std::vector<CheckPoint> row;
    for (std::size_t c = 0; c < plan.standards.size(); ++c) {
        CheckPoint p;
        p.column = static_cast<int>(c);
        p.standard = plan.standards[c];
        if (pressures) p.pressureKpa = plan.pressuresKpa[c];
        p.rangePercent = percentOf(p.standard);
        row.push_back(p);
    }
    const double sameOutput = std::abs(span) * 1e-6;
    const auto atAdjustment = [&](double standard) {
        // Only adjustment points are compared, so check points already appended to the row do not
        // suppress later ones here.
        return std::any_of(row.begin(), row.end(), [&](const CheckPoint& p) {
            return p.adjustment && std::abs(p.standard - standard) <= sameOutput;
        });
    };
    std::vector<std::pair<double, double>> byPressure, byOutput;
    for (std::size_t c = 0; c < plan.standards.size(); ++c) {
        if (pressures) byPressure.emplace_back(plan.pressuresKpa[c], plan.standards[c]);
        // Without pressures the zeros are placeholders; byOutput then serves only to count
        // distinct outputs.
        byOutput.emplace_back(plan.standards[c], pressures ? plan.pressuresKpa[c] : 0.0);
    }
    byPressure = polyline(std::move(byPressure));
    byOutput = polyline(std::move(byOutput));

    if (byOutput.size() >= 2 && span != 0.0) {
        if (pressures && !plan.checkPressuresKpa.empty() && byPressure.size() >= 2) {
            for (const double kpa : plan.checkPressuresKpa) {
                const double standard = interpolate(byPressure, kpa);
                if (atAdjustment(standard)) continue;
                // The initializer is positional, so it depends on the member order of CheckPoint.
                row.push_back({0, -1, standard, 0.0, kpa, false, percentOf(standard), std::nullopt});
            }
        } else {
            for (const double percent : plan.checkPercents) {
                const double standard = plan.low + span * percent / 100.0;
                if (atAdjustment(standard)) continue;
                CheckPoint p{0, -1, standard, 0.0, std::nullopt, false, percent, std::nullopt};
                if (pressures) p.pressureKpa = interpolate(byOutput, standard);
                row.push_back(p);
            }
        }
    }
    std::stable_sort(row.begin(), row.end(), [&](const CheckPoint& a, const CheckPoint& b) {
        // Either all points of the row carry a pressure or none does, so the two criteria never
        // mix within one sort.
        if (a.pressureKpa && b.pressureKpa) return *a.pressureKpa < *b.pressureKpa;
        return a.rangePercent < b.rangePercent;
    });
    // The same standard twice (two check pressures alike): read once.
    row.erase(std::unique(row.begin(), row.end(),
                          [&](const CheckPoint& a, const CheckPoint& b) {
                              return !a.adjustment && !b.adjustment && std::abs(a.standard - b.standard) <= sameOutput;
                          }),
              row.end());

    std::vector<CheckPoint> out;
    const auto addRow = [&](int index, double temperature, bool adjusted) {
        for (CheckPoint p : row) {
            p.row = index;
            p.temperature = temperature;
            // Rows at check temperatures lose the adjustment mark but keep their column number, so
            // test adjustment, not column, to recognise an adjustment point.
            p.adjustment = p.adjustment && adjusted;
            out.push_back(p);
        }
    };
    // The index runs on across both lists: three row temperatures and one check temperature give
    // rows 0 to 3.
    int index = 0;
    for (const double t : plan.rowTemperatures) addRow(index++, t, true);
    for (const double t : plan.checkTemperatures) addRow(index++, t, false);
    return out;
}

std::size_t adjustmentCount(const std::vector<CheckPoint>& points)
{
    return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), [](const CheckPoint& p) { return p.adjustment; }));
}

}  // namespace rm::workflow
