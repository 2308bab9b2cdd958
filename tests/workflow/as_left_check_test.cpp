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

const MeterTexts kTexts{"no reply", "never steady", "tool silent"};

// A 4..20 mA board: span 16 mA; an error of 0.5 mA is exactly 3.125 % FS.
const std::vector<CheckPoint> kPoints{{0, 0, 4.0}, {0, 1, 12.0}, {1, 0, 20.0}};
constexpr double kSpan = 16.0;

struct ScriptedTool {
    std::deque<std::string> replies;
    std::vector<std::string> sent;
    int polls = 0;
    ToolQuery query()
    {
        return [this](const std::string& command, int limitMs) {
            sent.push_back(command + "/" + std::to_string(limitMs));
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
    bool stopped;
    std::size_t pointsRead;
    bool passed;
    double worst;
};

TEST(AsLeftCheck, JudgesTheBoardFromSettledReadings)
{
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
        std::vector<std::size_t> asked;
        const AsLeftCheck check = checkAsLeft(kPoints, kSpan, 3.125, 0.0, [&](const CheckPoint&, std::size_t index) {
            asked.push_back(index);
            int polls = 0;  // the deadline is per point
            MeterHooks hooks;
            hooks.waitPoll = [&] {
                ++polls;
                ++tool.polls;
            };
            hooks.stopRequested = [&] { return c.stopAtPoll && tool.polls >= *c.stopAtPoll; };
            hooks.readAgain = [&] { return c.portOpen; };
            hooks.expired = [&] { return polls >= c.pollLimit; };
            return reader.read(hooks);
        });
        EXPECT_EQ(check.outcome.message(), c.message);
        EXPECT_EQ(check.outcome.ok(), c.message.empty() && !c.stopped);
        EXPECT_EQ(check.stopped, c.stopped);
        EXPECT_EQ(check.points.size(), c.pointsRead);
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
    const AsLeftCheck check = checkAsLeft({{2, 3, 4.0}, {1, 0, 12.0}}, kSpan, 10.0, 0.0,
                                          [&](const CheckPoint&, std::size_t) { return reader.read({}); });
    ASSERT_EQ(check.points.size(), 2u);
    EXPECT_EQ(check.points[0].point.row, 2);
    EXPECT_EQ(check.points[0].point.column, 3);
    EXPECT_DOUBLE_EQ(check.points[0].measured, 4.5);
    EXPECT_DOUBLE_EQ(check.points[0].errorPercent, 3.125);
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
    EXPECT_DOUBLE_EQ(rm::workflow::resolutionPercent(16.0), 0.00625);
    struct Case {
        std::string reading;
        double uncertainty;
        rm::workflow::Verdict verdict;
    };
    const Case cases[] = {{"20.0150", 0.00625, rm::workflow::Verdict::Pass},
                          {"20.0168", 0.00625, rm::workflow::Verdict::Indeterminate},
                          {"20.0168", 0.0, rm::workflow::Verdict::Fail},
                          {"20.0190", 0.00625, rm::workflow::Verdict::Fail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        ScriptedTool tool;
        tool.replies = {"4.0", c.reading};
        const MeterReader reader(tool.query(), true, 1, 0.0, kTexts);
        const AsLeftCheck check = checkAsLeft({{0, 0, 4.0}, {0, 1, 20.0}}, 16.0, 0.1, c.uncertainty,
                                              [&](const CheckPoint&, std::size_t) { return reader.read({}); });
        ASSERT_TRUE(check.outcome.ok());
        EXPECT_EQ(check.verdict, c.verdict);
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
    hooks.toolSilent = [] { return true; };
    const MeterRead r = reader.read(hooks);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.outcome.message(), "tool silent");
    EXPECT_TRUE(tool.sent.empty());

    const MeterRead once = reader.read({});
    ASSERT_TRUE(once);
    EXPECT_DOUBLE_EQ(once.value, 4.0);
    EXPECT_EQ(tool.sent, (std::vector<std::string>{"A_ADP/400"}));
}

}  // namespace
}  // namespace rm::workflow
