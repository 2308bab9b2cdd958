// The board's facts, each from its one place: the signed ADC word and the
// output full scale of every target combination in both editions.
#include <gtest/gtest.h>

#include <optional>

#include "workflow/board_model.h"

namespace {

using rm::workflow::Target;
using rm::workflow::TargetMarks;

TEST(AdcWord, TheTopOfTheRangeIsPositiveAndOnlyAboveItNegative)
{
    struct Case {
        std::uint32_t raw;
        std::int32_t value;
    };
    const Case cases[] = {
        {0x000000, 0},        {0x7FFFFF, 8388607},  {0x800000, 8388608},
        {0x800001, -8388607}, {0xFFFFFF, -1},       {0x1FFFFFF, -1},  // only the low 24 bits count
    };
    for (const Case& c : cases) EXPECT_EQ(rm::workflow::signedAdcWord(c.raw), c.value) << std::hex << c.raw;
    EXPECT_EQ(rm::workflow::signedAdcWord(0x80, 0x00, 0x00), 8388608);
    EXPECT_EQ(rm::workflow::signedAdcWord(0xFF, 0xFF, 0xFF), -1);
}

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
        EXPECT_DOUBLE_EQ(rm::workflow::outputFullScale(marks), c.fullScale) << name;
        EXPECT_DOUBLE_EQ(rm::workflow::clampFactor(marks), c.clamp) << name;
        EXPECT_EQ(marks.currentKind(), c.current) << name;
        EXPECT_EQ(rm::workflow::recordCode(rm::services::kStandardEdition, marks), c.standardCode) << name;
        EXPECT_EQ(rm::workflow::recordCode(rm::services::kThreeVoltEdition, marks), c.threeVoltCode) << name;
    }
}

TEST(OutputFullScale, AVoltageOutputsDacHighPointChoosesFiveOrTenVolts)
{
    EXPECT_DOUBLE_EQ(rm::workflow::voltageFullScaleOfDacHigh(4.9), 5.03);
    EXPECT_DOUBLE_EQ(rm::workflow::voltageFullScaleOfDacHigh(5.0), 5.03);
    EXPECT_DOUBLE_EQ(rm::workflow::voltageFullScaleOfDacHigh(9.2), 11.0);
}

TEST(Targets, EachEditionOffersItsTargetsInRecordCodeOrder)
{
    for (const rm::services::Edition& e : {rm::services::kStandardEdition, rm::services::kThreeVoltEdition}) {
        int code = 0;
        for (const auto& t : rm::workflow::targetsOf(e)) {
            EXPECT_EQ(t.recordCode, code++) << e << " " << t.caption;
            EXPECT_EQ(rm::workflow::targetInfo(e, t.target), &t);
        }
    }
    EXPECT_EQ(rm::workflow::targetInfo(rm::services::kThreeVoltEdition, Target::Pt100), nullptr);
    EXPECT_EQ(rm::workflow::targetInfo(rm::services::kStandardEdition, Target::Absolute3V), nullptr);
}

}  // namespace
