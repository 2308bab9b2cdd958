// The output targets: full scale, kind, clamp factor and record code of
// every target combination in both editions.
#include <gtest/gtest.h>

#include <optional>

#include "board/targets.h"

namespace {

using rm::board::Target;
using rm::board::TargetMarks;

// Every combination the two editions' buttons can leave: one electrical
// mark or none, with PT100, PT1000 or no RTD mark beside it.
TEST(OutputFullScale, EveryTargetCombinationOfBothEditions)
{
    struct Case {
        std::optional<Target> electrical;
        std::optional<Target> rtd;
        double fullScale;  // what f = 1 means
        double clamp;      // the clamp lists' factor
        bool current;
        int standardCode, threeVoltCode;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, 0, false, -1, -1},
        {Target::Current, std::nullopt, 24, 24, true, 1, 1},
        {Target::Absolute5V, std::nullopt, 5.03, 5, false, 0, 0},
        {Target::Ratio5V, std::nullopt, 5.03, 5.03, false, 2, 2},
        {Target::Volt10, std::nullopt, 11, 11, false, 3, 3},
        {Target::Absolute3V, std::nullopt, 3.3, 3.3, false, -1, 4},
        // The RTD window: its current output marks 电流 beside the element,
        // its voltage output 10V.
        {std::nullopt, Target::Pt100, 24, 24, true, 4, -1},
        {std::nullopt, Target::Pt1000, 24, 24, true, 5, -1},
        // (The 3V edition has no RTD marks: its electrical mark names the code.)
        {Target::Current, Target::Pt100, 24, 24, true, 4, 1},
        {Target::Current, Target::Pt1000, 24, 24, true, 5, 1},
        {Target::Volt10, Target::Pt100, 11, 11, true, 4, 3},
        {Target::Volt10, Target::Pt1000, 11, 11, true, 5, 3},
        // An electrical mark left from before the RTD window opened.
        {Target::Absolute5V, Target::Pt100, 24, 5, true, 4, 0},
    };
    for (const Case& c : cases) {
        const TargetMarks marks{.electrical = c.electrical, .rtd = c.rtd};
        const std::string name = std::to_string(static_cast<int>(c.electrical.value_or(Target::Pt100))) + "/" +
                                 std::to_string(static_cast<int>(c.rtd.value_or(Target::Absolute5V)));
        EXPECT_DOUBLE_EQ(rm::board::outputFullScale(marks), c.fullScale) << name;
        EXPECT_DOUBLE_EQ(rm::board::clampFactor(marks), c.clamp) << name;
        EXPECT_EQ(marks.currentKind(), c.current) << name;
        EXPECT_EQ(rm::board::recordCode(rm::board::kStandardEdition, marks), c.standardCode) << name;
        EXPECT_EQ(rm::board::recordCode(rm::board::kThreeVoltEdition, marks), c.threeVoltCode) << name;
    }
}

TEST(OutputFullScale, AVoltageOutputsDacHighPointChoosesFiveOrTenVolts)
{
    EXPECT_DOUBLE_EQ(rm::board::voltageFullScaleOfDacHigh(4.9), 5.03);
    EXPECT_DOUBLE_EQ(rm::board::voltageFullScaleOfDacHigh(5.0), 5.03);
    EXPECT_DOUBLE_EQ(rm::board::voltageFullScaleOfDacHigh(9.2), 11.0);
}

// A target marked alone (as a recipe names it) takes its own slot.
TEST(Targets, EachTargetMarkedAloneHasItsFullScaleAndKind)
{
    struct Case {
        Target target;
        double fullScale;
        bool current;
    };
    const Case cases[] = {
        {Target::Absolute5V, 5.03, false}, {Target::Current, 24, true}, {Target::Ratio5V, 5.03, false},
        {Target::Volt10, 11, false},       {Target::Pt100, 24, true},   {Target::Pt1000, 24, true},
        {Target::Absolute3V, 3.3, false},
    };
    for (const Case& c : cases) {
        const TargetMarks marks = rm::board::marking(c.target);
        EXPECT_TRUE(marks.marked(c.target));
        EXPECT_EQ(marks.rtd.has_value(), rm::board::isRtd(c.target));
        EXPECT_DOUBLE_EQ(rm::board::outputFullScale(marks), c.fullScale) << static_cast<int>(c.target);
        EXPECT_EQ(marks.currentKind(), c.current) << static_cast<int>(c.target);
    }
}

TEST(SpanError, IsInPercentOfTheRangesSpanNotOfFullScale)
{
    EXPECT_NEAR(rm::board::spanErrorPercent(12.008, 12.0, 16.0), 0.05, 1e-9);   // 4..20 mA
    EXPECT_NEAR(rm::board::spanErrorPercent(3.992, 4.0, 16.0), -0.05, 1e-9);
    EXPECT_NEAR(rm::board::spanErrorPercent(2.502, 2.5, 4.0), 0.05, 1e-9);      // 0.5..4.5 V
}

TEST(Targets, EachEditionOffersItsTargetsInRecordCodeOrder)
{
    for (const rm::board::Edition& e : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        int code = 0;
        for (const auto& t : rm::board::targetsOf(e)) {
            EXPECT_EQ(t.recordCode, code++) << e << " " << t.caption;
            EXPECT_EQ(rm::board::targetInfo(e, t.target), &t);
        }
    }
    EXPECT_EQ(rm::board::targetInfo(rm::board::kThreeVoltEdition, Target::Pt100), nullptr);
    EXPECT_EQ(rm::board::targetInfo(rm::board::kStandardEdition, Target::Absolute3V), nullptr);
}

}  // namespace
