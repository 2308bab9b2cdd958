// The board's output read through the tool's meter, and the as-left check
// built on it: after a calibration, the board is brought to each point in
// turn and its output compared with the point's standard value.
//
// Worked example: a 4..20 mA board (span 16 mA), tolerance 0.1 % FS, three
// readings that must agree within 0.025 mA (a quarter of the tolerance in
// mA), points as the meter reads them:
//   point  standard   replies to "A_ADP"          reading   error
//   1       4.000     4.051, 4.012, 4.010, 4.009  4.009    +0.05625 % FS
//   2      12.000     12.010, 12.011, 12.012      12.012   +0.075   % FS
//   3      20.000     19.990, 19.983, 19.982      19.982   -0.1125  % FS
// The first point waits out 4.051 (4.051 .. 4.010 spans 0.041 mA). error = (reading - standard) / span * 100
// (board::spanErrorPercent); the worst is 0.1125 > 0.1, so the board fails.
//
// The verdict takes the meter's uncertainty u (% FS) as a guard band:
//   pass           |error| + u <= tolerance at every point
//   fail           |error| - u >  tolerance at some point
//   indeterminate  otherwise: the meter cannot tell
// so an error exactly at the tolerance passes only when u is 0. With the
// worked example and u = 0.00625 % FS (0.001 mA of 16 mA), point 3 fails
// (0.1125 - 0.00625 > 0.1); with a tolerance of 0.11, it is indeterminate.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "workflow/check_points.h"
#include "workflow/outcome.h"

namespace rm::workflow {

// How long the tool may take to answer its meters ("V_ADP", "A_ADP" and
// their raw counts "V_ADC", "A_ADC").
inline constexpr int kVoltmeterLimitMs = 500;
inline constexpr int kAmmeterLimitMs = 400;

// Sends one command to the tool and returns its reply (ToolLink::Comm_Send).
using ToolQuery = std::function<std::string(const std::string& command, int limitMs)>;

// One read of the meter: the reading, or why there is none. A stop request
// ends it without a message of its own.
struct MeterRead {
    Outcome outcome = Outcome::done();
    double value = 0.0;
    bool stopped = false;

    static MeterRead read(double value) { return {Outcome::done(), value, false}; }
    static MeterRead failed(std::string message) { return {Outcome::failedSilently(std::move(message)), 0.0, false}; }
    static MeterRead stop() { return {Outcome::failedSilently({}), 0.0, true}; }
    explicit operator bool() const { return outcome.ok(); }
};

// What the reader tells the operator, in the words of its caller.
struct MeterTexts {
    std::string noReply;      // the tool gave no number
    std::string neverSteady;  // numbers, but they never agreed in time
    std::string toolSilent;   // the tool stopped answering altogether
};

// The caller's part in a read. Every hook may be left empty.
struct MeterHooks {
    std::function<void()> waitPoll;        // once before every reading
    std::function<bool()> stopRequested;   // asked after every wait
    std::function<bool()> toolSilent;      // asked after every wait
    std::function<bool()> readAgain;       // after a reply that is no number;
                                           // empty: the read ends there
    std::function<bool()> expired;         // the deadline; empty: none
};

// Reads the voltmeter ("V_ADP", kVoltmeterLimitMs) or the ammeter
// ("A_ADP", kAmmeterLimitMs) until the latest `readings` numbers lie within
// `band` of each other and gives the latest; one reading when `readings` is
// 1. Past the deadline it fails with texts.neverSteady, or texts.noReply
// when some reply was no number.
class MeterReader {
public:
    MeterReader(ToolQuery query, bool current, int readings, double band, MeterTexts texts);

    MeterRead read(const MeterHooks& hooks) const;

private:
    ToolQuery query_;
    std::string command_;
    int limitMs_;
    int readings_;
    double band_;
    MeterTexts texts_;
};

struct CheckedPoint {
    CheckPoint point;
    double measured = 0.0;
    double errorPercent = 0.0;  // (measured - standard) / span, % FS
};

enum class Verdict { Pass, Fail, Indeterminate };

// The meter's resolution, the least its uncertainty can be: 0.001 mA on
// the ammeter, 0.001 V on the voltmeter.
inline constexpr double kMeterResolution = 0.001;
// That resolution in % of a range's span (`span` in the meter's unit, > 0).
constexpr double resolutionPercent(double span) { return kMeterResolution / span * 100.0; }

// The verdict of one error, and of a set of errors (all % FS): fail when
// any fails, pass when all pass, indeterminate otherwise; no errors pass.
// Sums within 1e-9 % FS of the tolerance count as at it.
Verdict judgeError(double errorPercent, double tolerancePercent, double uncertaintyPercent);
Verdict judgeErrors(const std::vector<double>& errorsPercent, double tolerancePercent, double uncertaintyPercent);

struct AsLeftCheck {
    Outcome outcome = Outcome::done();
    bool stopped = false;              // a stop request ended it
    std::vector<CheckedPoint> points;  // those read, in order, even when it failed
    double worstPercent = 0.0;         // the largest |error| of `points`
    double tolerancePercent = 0.0;     // what it was judged by
    double uncertaintyPercent = 0.0;
    // Only for a check that read every point.
    Verdict verdict = Verdict::Fail;
    bool passed = false;               // verdict is Pass
};

// Brings the board to one point (index from 0) and reads its output.
using ReadAtPoint = std::function<MeterRead(const CheckPoint& point, std::size_t index)>;

// Reads every point in order and judges the board by the rule above; the
// first read that fails or stops ends the check. `span` must be positive.
AsLeftCheck checkAsLeft(const std::vector<CheckPoint>& points, double span, double tolerancePercent,
                        double uncertaintyPercent, const ReadAtPoint& readAt);

}  // namespace rm::workflow
