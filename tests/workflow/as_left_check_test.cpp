// The meter reader and the as-left check against a scripted tool: each
// reply to the meter command comes from a list, the deadline counts polls.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "workflow/as_left_check.h"

namespace rm::workflow {
namespace {

// Three different texts, so that the message alone shows which way a read ended.
const MeterTexts kTexts{"no reply", "never steady", "tool silent"};

// An adjustment point at (row, column) where the board should give `standard`.
CheckPoint at(int row, int column, double standard)
{
    CheckPoint p;
    p.row = row;
    p.column = column;
    p.standard = standard;
    return p;
}

// A 4..20 mA board: span 16 mA; an error of 0.5 mA is exactly 3.125 % FS.
const std::vector<CheckPoint> kPoints{at(0, 0, 4.0), at(0, 1, 12.0), at(1, 0, 20.0)};
// Errors are in percent of this span: a reading of 4.0625 at the 4 mA point is 0.0625 / 16 =
// 0.390625 %.
constexpr double kSpan = 16.0;

// Plays the measuring tool: each command takes the next reply from the front of the list and is
// logged with its reply limit. The poll counter is not touched here; the test's hooks advance it.
struct ScriptedTool {
    std::deque<std::string> replies;
    std::vector<std::string> sent;
    int polls = 0;
    ToolQuery query()
    {
        // The function keeps a pointer to this object, so the tool must outlive the reader that
        // holds the query.
        return [this](const std::string& command, int limitMs) {
            // Logged before the reply is chosen, so commands that get no useful answer are
            // recorded too.
            sent.push_back(command + "/" + std::to_string(limitMs));
            // An exhausted list acts like a meter that does not answer, and front() is not called
            // on an empty deque.
            if (replies.empty()) return std::string("Err_C");
            std::string r = replies.front();
            replies.pop_front();
            return r;
        };
    }
};

struct Case {
    const char* name;
    std::vector<std::string> replies;
    int readings;                   // that must agree within 0.025 mA
    int pollLimit;                  // the deadline, in polls
    std::optional<int> stopAtPoll;  // a stop request seen after this poll
    bool portOpen;                  // a reply that is no number is read again
    // Expected:
    std::string message;  // empty: every point read
    // A stop is reported here and not through the message, which stays empty in that case.
    bool stopped;
    std::size_t pointsRead;
    bool passed;
    // The largest error in size, without its sign, over the points that were read.
    double worst;
};

TEST(AsLeftCheck, JudgesTheBoardFromSettledReadings)
{
    // In the outlier case the first reading, 4.4, is too far from the next two. The window 4.0625,
    // 4.07, 4.0625 spreads by 0.0075 and settles. The expected 0.390625 % belongs to 4.0625; the
    // mean of the three, 4.065, would give 0.40625 %.
    const std::vector<Case> cases{
        {"all within", {"4.0625", "12.0", "19.9375"}, 1, 5, {}, true, "", false, 3, true, 0.390625},
        {"one point out", {"4.0625", "12.75", "19.9375"}, 1, 5, {}, true, "", false, 3, false, 4.6875},
        {"exactly at the tolerance either way", {"4.5", "12.0", "19.5"}, 1, 5, {}, true, "", false, 3, true, 3.125},
        {"settles past an outlier", {"4.4", "4.0625", "4.07", "4.0625", "12", "12", "12", "20", "20", "20"}, 3, 10, {},
         true, "", false, 3, true, 0.390625},
        {"meter silent, port closed", {"4.0", "Err_C"}, 1, 5, {}, false, "no reply", false, 1, false, 0.0},
        {"meter silent once, then the deadline", {"4.0", "4.0", "4.0", "Err_C", "12.0", "12.0"}, 3, 5, {}, true,
         "no reply", false, 1, false, 0.0},
        {"never steady", {"4.0", "4.0", "4.0", "12.0", "12.1", "12.0", "12.1", "12.0"}, 3, 5, {}, true, "never steady",
         false, 1, false, 0.0},
        {"stop requested", {"4.0", "4.0", "4.0", "12.0", "12.0"}, 3, 10, 5, true, "", true, 1, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTool tool;
        tool.replies.assign(c.replies.begin(), c.replies.end());
        const MeterReader reader(tool.query(), true, c.readings, 0.025, kTexts);
        // Collects the index of each point asked for, including the one whose read failed or was
        // stopped and which therefore is missing from the check's points.
        std::vector<std::size_t> asked;
        // The check does no reading itself; it calls back for each point and stops at the first
        // one without a value. Tolerance is 3.125 % and uncertainty 0, so an error of exactly 0.5
        // mA still passes.
        const AsLeftCheck check = checkAsLeft(kPoints, kSpan, 3.125, 0.0, [&](const CheckPoint&, std::size_t index) {
            asked.push_back(index);
            int polls = 0;  // the deadline is per point
            MeterHooks hooks;
            hooks.waitPoll = [&] {
                ++polls;
                // This count runs on across the points, while the local one restarts. A stop at
                // poll 5 can therefore fall in the second point, although the deadline there has
                // begun afresh.
                ++tool.polls;
            };
            hooks.stopRequested = [&] { return c.stopAtPoll && tool.polls >= *c.stopAtPoll; };
            // Decides what a reply such as Err_C means: with the port open the reader tries again
            // until the deadline, with it closed the read ends at once.
            hooks.readAgain = [&] { return c.portOpen; };
            hooks.expired = [&] { return polls >= c.pollLimit; };
            return reader.read(hooks);
        });
        EXPECT_EQ(check.outcome.message(), c.message);
        // A stopped check is not ok even though its message is empty, so both must be looked at.
        EXPECT_EQ(check.outcome.ok(), c.message.empty() && !c.stopped);
        EXPECT_EQ(check.stopped, c.stopped);
        EXPECT_EQ(check.points.size(), c.pointsRead);
        // A check that ended early does not pass, even when the points it did read were within
        // tolerance.
        EXPECT_EQ(check.passed, c.passed);
        EXPECT_DOUBLE_EQ(check.worstPercent, c.worst);
        // Nothing is read after the point that ended the check.
        EXPECT_EQ(asked.size(), std::min(kPoints.size(), c.pointsRead + 1));
    }
}

TEST(AsLeftCheck, KeepsEachPointWithItsReadingAndSignedError)
{
    ScriptedTool tool;
    tool.replies = {"4.5", "11.5"};
    const MeterReader reader(tool.query(), false, 1, 0.0, kTexts);
    // Row 2 is given before row 1 to show that results keep the order of the points passed in.
    // Empty hooks are enough because a single reading settles at once.
    const AsLeftCheck check = checkAsLeft({at(2, 3, 4.0), at(1, 0, 12.0)}, kSpan, 10.0, 0.0,
                                          [&](const CheckPoint&, std::size_t) { return reader.read({}); });
    ASSERT_EQ(check.points.size(), 2u);
    EXPECT_EQ(check.points[0].point.row, 2);
    EXPECT_EQ(check.points[0].point.column, 3);
    EXPECT_DOUBLE_EQ(check.points[0].measured, 4.5);
    EXPECT_DOUBLE_EQ(check.points[0].errorPercent, 3.125);
    // The sign survives: 11.5 against 12 is -0.5 / 16 = -3.125 %.
    EXPECT_DOUBLE_EQ(check.points[1].errorPercent, -3.125);
    // A voltage board is read through the voltmeter with its own reply limit.
    EXPECT_EQ(tool.sent, (std::vector<std::string>{"V_ADP/500", "V_ADP/500"}));
}

// The guard band: pass only when |error| + u is within the tolerance at
// every point, fail when |error| - u is beyond it at some point, else
// indeterminate; signs of the errors do not matter.
TEST(AsLeftVerdict, GuardBandBoundaries)
{
    using rm::workflow::Verdict;
    struct Case {
        const char* name;
        std::vector<double> errors;
        double tolerance, uncertainty;
        Verdict verdict;
    };
    // A fail at one point outweighs indeterminate ones, and an indeterminate one outweighs passes.
    // With u = 0.01, an error of 0.105 reaches 0.115 at most and 0.095 at least, so it straddles
    // 0.1; 0.2 - 0.01 = 0.19 is beyond it and decides the list. An empty list passes, so this
    // verdict alone does not show that anything was read.
    const Case cases[] = {
        {"well within", {0.01, -0.02}, 0.1, 0.01, Verdict::Pass},
        {"error + u exactly at the tolerance", {0.09, -0.09}, 0.1, 0.01, Verdict::Pass},
        {"error at the tolerance, no uncertainty", {-0.1}, 0.1, 0.0, Verdict::Pass},
        {"error at the tolerance, some uncertainty", {0.1}, 0.1, 0.01, Verdict::Indeterminate},
        {"error + u just past", {0.0901}, 0.1, 0.01, Verdict::Indeterminate},
        {"error - u exactly at the tolerance", {-0.11}, 0.1, 0.01, Verdict::Indeterminate},
        {"error - u just past", {0.1101}, 0.1, 0.01, Verdict::Fail},
        {"past the tolerance, no uncertainty", {0.1001}, 0.1, 0.0, Verdict::Fail},
        {"one fail among indeterminates", {0.105, 0.2, -0.095}, 0.1, 0.01, Verdict::Fail},
        {"one indeterminate among passes", {0.01, -0.095, 0.02}, 0.1, 0.01, Verdict::Indeterminate},
        {"uncertainty wider than the tolerance", {0.0}, 0.1, 0.2, Verdict::Indeterminate},
        {"no points", {}, 0.1, 0.01, Verdict::Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rm::workflow::judgeErrors(c.errors, c.tolerance, c.uncertainty), c.verdict);
    }
}

// The check keeps what it was judged by, and its verdict on the readings:
// 4..20 mA, 0.001 mA resolution is 0.00625 % FS; 20.0168 mA is +0.105 % FS.
TEST(AsLeftVerdict, CheckJudgesWithTheUncertaintyItWasGiven)
{
    // 0.001 mA of 16 mA, times 100.
    EXPECT_DOUBLE_EQ(rm::workflow::resolutionPercent(16.0), 0.00625);
    struct Case {
        std::string reading;
        double uncertainty;
        rm::workflow::Verdict verdict;
    };
    // 20.0150 is off by 0.09375 %, and adding 0.00625 lands on the tolerance of 0.1, which still
    // passes. 20.0168 spans 0.09875 to 0.11125 and is undecided, but fails once the uncertainty is
    // 0. 20.0190 is off by 0.11875 %, and even less the uncertainty it stays at 0.1125.
    const Case cases[] = {{"20.0150", 0.00625, rm::workflow::Verdict::Pass},
                          {"20.0168", 0.00625, rm::workflow::Verdict::Indeterminate},
                          {"20.0168", 0.0, rm::workflow::Verdict::Fail},
                          {"20.0190", 0.00625, rm::workflow::Verdict::Fail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        ScriptedTool tool;
        // The first point reads exactly 4.0 and has no error, so the second reading alone decides
        // the verdict.
        tool.replies = {"4.0", c.reading};
        const MeterReader reader(tool.query(), true, 1, 0.0, kTexts);
        const AsLeftCheck check = checkAsLeft({at(0, 0, 4.0), at(0, 1, 20.0)}, 16.0, 0.1, c.uncertainty,
                                              [&](const CheckPoint&, std::size_t) { return reader.read({}); });
        ASSERT_TRUE(check.outcome.ok());
        EXPECT_EQ(check.verdict, c.verdict);
        // Indeterminate counts as not passed; a caller who needs to tell it from a fail must use
        // the verdict.
        EXPECT_EQ(check.passed, c.verdict == rm::workflow::Verdict::Pass);
        EXPECT_DOUBLE_EQ(check.tolerancePercent, 0.1);
        EXPECT_DOUBLE_EQ(check.uncertaintyPercent, c.uncertainty);
    }
}

TEST(MeterReader, SilentToolEndsTheReadBeforeAnyCommand)
{
    ScriptedTool tool;
    tool.replies = {"4.0"};
    const MeterReader reader(tool.query(), true, 1, 0.0, kTexts);
    MeterHooks hooks;
    // The silence is noticed before the first command goes out, so the queued reply is still there
    // for the second read.
    hooks.toolSilent = [] { return true; };
    const MeterRead r = reader.read(hooks);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.outcome.message(), "tool silent");
    EXPECT_TRUE(tool.sent.empty());

    // The same reader works again after a failed read: it holds no leftover state, and without a
    // toolSilent hook it goes straight to the meter.
    const MeterRead once = reader.read({});
    ASSERT_TRUE(once);
    EXPECT_DOUBLE_EQ(once.value, 4.0);
    // A current board uses its own command and a limit of 400, where the voltage board has 500.
    // The single entry also shows that the silent read sent nothing.
    EXPECT_EQ(tool.sent, (std::vector<std::string>{"A_ADP/400"}));
}

// Where the check reads: the adjustment points of each row and the check
// points between them, with bench pressures from the calibration's own.
TEST(CheckPoints, PlansAdjustmentAndCheckPointsRowByRow)
{
    struct Point {
        double standard;
        std::optional<double> pressure;
        bool adjustment;
    };
    struct Case {
        const char* name;
        CheckPlan plan;
        std::vector<Point> row;  // expected, the same in every row
        std::size_t rows;
    };
    // Every plan covers 4 to 20; the adjusted standards may cover less of it, which is what makes
    // the planner extrapolate.
    const auto plan = [](std::vector<double> standards, std::vector<double> pressures, std::vector<double> rows) {
        CheckPlan p;
        p.low = 4.0;
        p.high = 20.0;
        p.standards = std::move(standards);
        p.pressuresKpa = std::move(pressures);
        p.rowTemperatures = std::move(rows);
        return p;
    };
    CheckPlan explicitPressures = plan({4, 20}, {0, 200}, {25});
    // Out of order, with 50 twice and with 200 already an adjustment pressure: the plan must sort
    // them and keep each once. At 0 to 200 kPa, 50 corresponds to 4 + 50 / 200 * 16 = 8 mA.
    explicitPressures.checkPressuresKpa = {150, 50, 50, 200};
    CheckPlan betweenRows = plan({4, 20}, {0, 100}, {25, 85});
    betweenRows.checkTemperatures = {55};
    // Without pressures from the recipe the planner aims at 0, 25, 50, 75 and 100 % of the range
    // and leaves out those already adjusted. Pressures follow the neighbouring columns piece by
    // piece: with 0, 40, 100 kPa at 4, 12, 20 mA, 16 mA lies halfway between 40 and 100, at 70.
    // Outside the columns the slope continues: 8 to 16 mA over 10 to 30 kPa gives 0 at 4 mA and 40
    // at 20 mA.
    const std::vector<Case> cases{
        {"two columns", plan({4, 20}, {0, 100}, {25}),
         {{4, 0., true}, {8, 25., false}, {12, 50., false}, {16, 75., false}, {20, 100., true}}, 1},
        {"three columns, 50 % already adjusted", plan({4, 12, 20}, {0, 40, 100}, {25, 60}),
         {{4, 0., true}, {8, 20., false}, {12, 40., true}, {16, 70., false}, {20, 100., true}}, 2},
        {"output falling with pressure, rising pressure order", plan({20, 4}, {0, 100}, {25}),
         {{20, 0., true}, {16, 25., false}, {12, 50., false}, {8, 75., false}, {4, 100., true}}, 1},
        {"adjusted inside the range: the ends extrapolated", plan({8, 16}, {10, 30}, {25}),
         {{4, 0., false}, {8, 10., true}, {12, 20., false}, {16, 30., true}, {20, 40., false}}, 1},
        {"pressures unknown: rising output", plan({20, 4}, {}, {25}),
         {{4, {}, true}, {8, {}, false}, {12, {}, false}, {16, {}, false}, {20, {}, true}}, 1},
        {"check pressures of the recipe, each once", explicitPressures,
         {{4, 0., true}, {8, 50., false}, {16, 150., false}, {20, 200., true}}, 1},
        {"one column: nothing to interpolate", plan({12}, {50}, {25}), {{12, 50., true}}, 1},
        {"a temperature between the rows", betweenRows,
         {{4, 0., true}, {8, 25., false}, {12, 50., false}, {16, 75., false}, {20, 100., true}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CheckPoint> points = planCheckPoints(c.plan);
        // Must stop the case on a mismatch, since the loop relies on equally long rows to work out
        // which row a point belongs to.
        ASSERT_EQ(points.size(), c.row.size() * c.rows);
        for (std::size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            const std::size_t row = i / c.row.size();
            const Point& want = c.row[i % c.row.size()];
            // Check temperatures are numbered after the calibrated rows. In the last case each row
            // has five points, so point 12 is in row 2, which is past the two rows and takes
            // checkTemperatures[0], 55.
            const bool checkRow = row >= c.plan.rowTemperatures.size();
            const double temperature =
                checkRow ? c.plan.checkTemperatures[row - c.plan.rowTemperatures.size()] : c.plan.rowTemperatures[row];
            EXPECT_EQ(points[i].row, static_cast<int>(row));
            EXPECT_DOUBLE_EQ(points[i].temperature, temperature);
            EXPECT_NEAR(points[i].standard, want.standard, 1e-12);
            EXPECT_NEAR(points[i].rangePercent, (want.standard - 4.0) / 16.0 * 100.0, 1e-9);
            // Ends the test if only one side has a pressure, because the comparison below
            // dereferences both.
            ASSERT_EQ(points[i].pressureKpa.has_value(), want.pressure.has_value());
            if (want.pressure) {
                EXPECT_NEAR(*points[i].pressureKpa, *want.pressure, 1e-9);
            }
            // A temperature between the rows has no adjustment point.
            EXPECT_EQ(points[i].adjustment, want.adjustment && !checkRow);
            // In a row between the temperatures, points at adjusted standards keep their column
            // although they are not adjustment points. A column of 0 or more therefore does not by
            // itself mark an adjustment point.
            EXPECT_EQ(points[i].column >= 0, want.adjustment);
        }
    }
}

}  // namespace
}  // namespace rm::workflow
