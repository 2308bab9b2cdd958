// An operator's mistakes in the window, each pressed at the moment a hurried
// operator presses (no waiting first), on the program as composed against
// the simulated bench: "采集" before a word of the present settings was
// read, with the tool or the chip gone, or while the reading still moves;
// a double-click on "计算写入"; a target changed after the DAC calibration;
// the computation's first checks and the progress bar after every stop.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>

#include "calibration/adc_poll.h"
#include "coefficients/coefficient_write.h"
#include "coefficients/computation_steps.h"
#include "operator.h"

namespace {

using rm::board::Edition;
using rm::workflow::Step;
using rmtest::Operator;

constexpr Edition kEditions[] = {rm::board::kStandardEdition, rm::board::kThreeVoltEdition};

rm::ui::CommandButton& collectButton(Operator& op, int column)
{
    return op.bench.form().array<rm::ui::CommandButton>("Command_padc_cj0")[column];
}

int progress(Operator& op) { return op.bench.get<rm::ui::ProgressBar>("ProgressBar").value(); }

// "采集" at once after "应用设置" or "自动增益" takes no word of the settings
// before: it says why, and the press after the next poll takes the board's
// word at the new settings.
TEST(Collect, AtOnceAfterTheSettingsChangedTakesNoWordOfTheSettingsBefore)
{
    struct Case {
        const char* name;
        std::function<void(Operator&)> change;
    };
    const Case cases[] = {
        {"应用设置", [](Operator& op) { op.settings(); }},
        {"自动增益", [](Operator& op) { op.autoGain(); }},
    };
    for (const Edition& edition : kEditions) {
        for (const Case& c : cases) {
            Operator op(edition, rmtest::kCurrentLoop, 4, 20);
            op.startUp();
            op.activate();
            op.calibrateDac();
            op.activate();
            op.settings();
            op.sim().setPressureFraction(1.0);
            op.bench.loop.advance(1500);  // words of the first settings, at full scale
            c.change(op);
            op.sim().setPressureFraction(1.0);
            op.bench.messages.clear();

            collectButton(op, 0).click();
            EXPECT_EQ(op.text("Text_temp_0", 0), "") << edition << " " << c.name;
            EXPECT_EQ(op.bench.messages.last(), rm::calibration::kMessageNoNewWord) << edition << " " << c.name;

            op.bench.loop.advance(rm::calibration::kAdcPollMs);
            collectButton(op, 0).click();
            const double word = op.sim().padc();
            EXPECT_NEAR(rm::link::readNumber(op.text("Text_temp_0", 0)), word, 0.002 * std::abs(word))
                << edition << " " << c.name;
        }
    }
}

// Without the board's words, "采集" says why and leaves the cell as it was.
TEST(Collect, RefusesWithTheReasonWhenNoWordComes)
{
    struct Case {
        const char* name;
        std::function<void(Operator&)> loss;
        const char* message;
    };
    const Case cases[] = {
        {"tool unplugged",
         [](Operator& op) {
             op.bench.bus.unplug(rmtest::kToolPort);
             op.bench.loop.advance(2 * rm::calibration::kAdcPollMs);
         },
         rm::calibration::kMessageToolGone},
        {"chip silent",
         [](Operator& op) {
             rmtest::chipStopsAnsweringAfter(op.bench.tool(), 0);
             auto& poll = dynamic_cast<rm::calibration::AdcPollTimer&>(op.bench.links().adcPoll());
             while (poll.statusFailures() < rm::calibration::kStaleTicks) op.bench.loop.advance(10);
             ASSERT_TRUE(poll.running());
         },
         rm::calibration::kMessageChipSilent},
        {"poll stopped", [](Operator& op) { op.bench.links().adcPoll().stop(); },
         rm::calibration::kMessageAdcNotRunning},
    };
    for (const Case& c : cases) {
        Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
        op.startUp();
        op.toCollect();
        op.collect(2);
        const std::string kept = op.text("Text_temp_0", 1);
        op.sim().setPressureFraction(0.5);
        c.loss(op);

        collectButton(op, 1).click();
        EXPECT_EQ(op.bench.messages.last(), c.message) << c.name;
        EXPECT_EQ(op.text("Text_temp_0", 1), kept) << c.name;
    }
}

// Beside the P: readout the operator sees whether the reading still moves:
// a press 0.3 s after the bench moved meets "未稳定", and the reading is
// "稳定" once the poll's mean holds only words of the new pressure.
TEST(Collect, TheReadoutSaysWhetherTheReadingStillMoves)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    op.startUp();
    op.toCollect();
    op.sim().setPressureFraction(0.2);
    op.settle();
    auto& mark = op.bench.get<rm::ui::Label>("Label_PADC_settle");
    EXPECT_TRUE(op.bench.main->state().padcSettled);
    EXPECT_EQ(mark.caption(), rm::calibration::kCaptionSettled);

    op.sim().setPressureFraction(0.8);
    op.bench.loop.advance(300);
    EXPECT_FALSE(op.bench.main->state().padcSettled);
    EXPECT_EQ(mark.caption(), rm::calibration::kCaptionMoving);

    op.settle();
    EXPECT_TRUE(op.bench.main->state().padcSettled);
    EXPECT_EQ(mark.caption(), rm::calibration::kCaptionSettled);

    op.bench.links().adcPoll().resetAverage();
    EXPECT_EQ(mark.caption(), "");
}

// The second click of a double-click on "计算写入" arrives while the first
// run blocks: it does nothing, and the board is calibrated.
TEST(ComputeWrite, ADoubleClickComputesAndBurnsOnce)
{
    for (const Edition& edition : kEditions) {
        Operator op(edition, rmtest::kCurrentLoop, 4, 20);
        op.startUp();
        op.toCollect();
        op.collect(3);
        op.bench.newCommands();

        op.bench.loop.post([&] { op.computeAndWrite(); });
        op.computeAndWrite();
        op.bench.loop.advance(1000);

        const std::vector<std::string> commands = op.bench.newCommands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("OWISTART")), 1) << edition;
        EXPECT_EQ(op.bench.status(), rm::coefficients::kStatusDone) << edition;
        EXPECT_NE(op.bench.main->marks().mark(Step::ComputeWrite), rm::workflow::Mark::Failed) << edition;
        op.activate();
        op.release();
        op.powerUp();
        EXPECT_LT(std::abs(op.asLeftError(0.5)), 0.05) << edition;
    }
}

// The DAC reading belongs to the output it was measured on: a computation
// for another output asks for a new DAC calibration and burns nothing; so
// does one without any where the edition needs it. Either stop leaves the
// progress bar at 0.
TEST(ComputeWrite, ADacCalibrationOfAnotherOutputIsNoneAndTheStopResetsTheProgress)
{
    struct Case {
        const char* name;
        Edition edition;
        rmtest::TargetKind calibrated;  // the target of the DAC calibration and the points
        const char* computed;           // the target marked for "计算写入"
        bool dacCalibration;
    };
    const Case cases[] = {
        {"电流 then 5V绝对", rm::board::kStandardEdition, rmtest::kCurrentLoop, "Command_juedui_v", true},
        {"5V绝对 then 10V", rm::board::kStandardEdition, rmtest::kAbsolute5V, "Command_10V", true},
        {"5V绝对 then 电流", rm::board::kStandardEdition, rmtest::kAbsolute5V, "Command_dianliu", true},
        {"电流 then 3V绝对", rm::board::kThreeVoltEdition, rmtest::kCurrentLoop, "Command_juedui_v3", true},
        {"5V绝对 without", rm::board::kStandardEdition, rmtest::kAbsolute5V, "Command_juedui_v", false},
        {"电流 without", rm::board::kThreeVoltEdition, rmtest::kCurrentLoop, "Command_dianliu", false},
    };
    for (const Case& c : cases) {
        Operator op(c.edition, c.calibrated, c.calibrated.voltage ? 0.5 : 4, c.calibrated.voltage ? 4.5 : 20);
        op.startUp();
        op.activate();
        if (c.dacCalibration) {
            op.calibrateDac();
            op.activate();
        }
        op.settings();
        op.autoGain();
        op.collect(3);
        op.bench.button(c.computed).click();
        const auto eepromBefore = op.bench.tool().chip().eeprom();

        op.computeAndWrite();
        EXPECT_EQ(op.bench.messages.last(), rm::coefficients::kMessageNoDac) << c.name;
        EXPECT_EQ(op.bench.tool().chip().eeprom(), eepromBefore) << c.name;
        EXPECT_EQ(progress(op), 0) << c.name;
        EXPECT_TRUE(op.bench.button("Command_XUJS").enabled()) << c.name;
    }
}

// The first checks say their messages in the order of the computation's
// steps (the target before the readings), and a grid that cannot be
// computed still leaves the chip untouched.
TEST(ComputeWrite, TheFirstChecksSpeakInTheirOrder)
{
    struct Case {
        const char* name;
        bool targetMarked;
        bool gridCollected;
        const char* message;
        bool chipTouched;
    };
    const Case cases[] = {
        {"no target, empty grid", false, false, rm::coefficients::kMessageNoTarget, false},
        {"no target", false, true, rm::coefficients::kMessageNoTarget, true},
        {"empty grid", true, false, rm::coefficients::kMessageNoReadings, false},
    };
    for (const Edition& edition : kEditions) {
        for (const Case& c : cases) {
            Operator op(edition, rmtest::kCurrentLoop, 4, 20);
            op.startUp();
            op.toCollect();
            if (c.gridCollected) op.collect(2);
            if (!c.targetMarked) op.bench.unmarkTargets();
            op.bench.messages.clear();
            op.bench.newCommands();

            op.computeAndWrite();
            EXPECT_EQ(op.bench.messages.messages(), std::vector<std::string>{c.message}) << edition << " " << c.name;
            EXPECT_EQ(op.bench.newCommands().empty(), !c.chipTouched) << edition << " " << c.name;
            EXPECT_EQ(progress(op), 0) << edition << " " << c.name;
        }
    }
}

}  // namespace
