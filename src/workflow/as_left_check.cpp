/*
 * Polls a meter until its latest numbers agree, and judges a board by the errors of such readings
 * at a series of points. A reader sends the query and leaves waiting, stopping and deadlines to
 * the caller's hooks; the check obtains its readings through a callback, turns each into a
 * percentage of span and gives a verdict once all are in.
 */
#include "workflow/as_left_check.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "board/targets.h"
#include "link/numtext.h"

namespace rm::workflow {

MeterReader::MeterReader(ToolQuery query, bool current, int readings, double band, MeterTexts texts)
    : query_(std::move(query)),
      command_(current ? "A_ADP" : "V_ADP"),
      limitMs_(current ? kAmmeterLimitMs : kVoltmeterLimitMs),
      readings_(std::max(readings, 1)),
      band_(band),
      texts_(std::move(texts))
{
}

MeterRead MeterReader::read(const MeterHooks& hooks) const
{
    std::deque<double> last;
    std::string why;
    // The deadline is tested once per round, before the wait, so a query already under way is not
    // cut short.
    while (!hooks.expired || !hooks.expired()) {
        if (hooks.waitPoll) hooks.waitPoll();
        if (hooks.stopRequested && hooks.stopRequested()) return MeterRead::stop();
        if (hooks.toolSilent && hooks.toolSilent()) return MeterRead::failed(texts_.toolSilent);
        const std::string reply = query_(command_, limitMs_);
        if (!link::isNumeric(reply)) {
            // The reason is kept even if numbers follow, so a later timeout reports it instead of
            // unsteadiness. Numbers gathered before the bad reply stay in the window.
            why = texts_.noReply;
            if (!hooks.readAgain || !hooks.readAgain()) return MeterRead::failed(why);
            continue;
        }
        last.push_back(link::readNumber(reply));
        while (static_cast<int>(last.size()) > readings_) last.pop_front();
        if (static_cast<int>(last.size()) < readings_) continue;
        const auto [lo, hi] = std::minmax_element(last.begin(), last.end());
        if (*hi - *lo <= band_) return MeterRead::read(last.back());
    }
    return MeterRead::failed(why.empty() ? texts_.neverSteady : why);
}

namespace {
// Absorbs floating-point rounding: 0.1 + 0.2 comes out slightly above 0.3 in doubles, yet must
// count as equal to it.
constexpr double kSlackPercent = 1e-9;
}

Verdict judgeError(double errorPercent, double tolerancePercent, double uncertaintyPercent)
{
    const double e = std::abs(errorPercent);
    const double u = std::abs(uncertaintyPercent);
    // With tolerance 0.1 and uncertainty 0.02, an error of 0.07 passes (0.09), 0.13 fails (0.11),
    // and 0.09 is indeterminate (0.07 to 0.11).
    if (e + u <= tolerancePercent + kSlackPercent) return Verdict::Pass;
    if (e - u > tolerancePercent + kSlackPercent) return Verdict::Fail;
    return Verdict::Indeterminate;
}

Verdict judgeErrors(const std::vector<double>& errorsPercent, double tolerancePercent, double uncertaintyPercent)
{
    Verdict all = Verdict::Pass;
    for (const double e : errorsPercent) {
        const Verdict v = judgeError(e, tolerancePercent, uncertaintyPercent);
        // A failure settles the set at once, while an indeterminate error is only noted because a
        // later one may still fail.
        if (v == Verdict::Fail) return v;
        if (v == Verdict::Indeterminate) all = v;
    }
    return all;
}

AsLeftCheck checkAsLeft(const std::vector<CheckPoint>& points, double span, double tolerancePercent,
                        double uncertaintyPercent, const ReadAtPoint& readAt)
{
    AsLeftCheck check;
    check.tolerancePercent = tolerancePercent;
    check.uncertaintyPercent = uncertaintyPercent;
    std::vector<double> errors;
    for (std::size_t i = 0; i < points.size(); ++i) {
        MeterRead r = readAt(points[i], i);
        if (!r) {
            // The points read so far and their worst error are kept, while the verdict stays at
            // its default, Fail.
            check.outcome = std::move(r.outcome);
            check.stopped = r.stopped;
            return check;
        }
        const double error = board::spanErrorPercent(r.value, points[i].standard, span);
        check.points.push_back({points[i], r.value, error});
        // The worst error is a magnitude; the sign survives only in the point's own record.
        check.worstPercent = std::max(check.worstPercent, std::abs(error));
        errors.push_back(error);
    }
    check.verdict = judgeErrors(errors, tolerancePercent, uncertaintyPercent);
    check.passed = check.verdict == Verdict::Pass;
    return check;
}

}  // namespace rm::workflow
