// What a calibration must refuse or start over, on the program as composed
// against the simulated bench: readings of an earlier configuration, point
// counts the model has no type for, cells that do not hold a number, a DAC
// calibration that stopped after clearing the trims, the signed PADC word at
// the top of its range, and marks that no longer hold for the next board.
#include <gtest/gtest.h>

#include <array>

#include "chip/sensor_settings.h"
#include "coefficients/coefficient_write.h"
#include "coefficients/computation_steps.h"
#include "operator.h"

namespace {

using rm::workflow::Step;
using rmtest::Operator;

// To the point where the grid can be collected.
void prepare(Operator& op)
{
    op.startUp();
    op.toCollect();
}

std::array<std::uint8_t, 16> coefficientBytes(Operator& op)
{
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 16; ++i) b[static_cast<std::size_t>(i)] = op.bench.tool().chip().peek(0xA9 + i);
    return b;
}

// After "自动增益" has applied the settings at the new gain, the first
// "采集" takes the board's word at that gain, in both editions.
TEST(PadcMean, TheFirstCollectAfterTheGainChangesTakesOnlyWordsOfTheNewGain)
{
    for (const rm::board::Edition& edition : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        Operator op(edition, rmtest::kCurrentLoop, 4, 20);
        prepare(op);
        ASSERT_GT(op.bench.tool().chip().peek(0xA4) & 0xF0, 0) << edition << ": the gain stayed 1";
        op.bench.loop.advance(400);  // two polls
        op.bench.form().array<rm::ui::CommandButton>("Command_padc_cj0")[0].click();
        const double collected = rm::link::readNumber(op.text("Text_temp_0", 0));
        EXPECT_NEAR(collected, op.sim().padc(), 0.002 * op.sim().padc()) << edition;
    }
}

// A record may hold a temperature count of −1: the list then has no
// selection. Nothing is computed, written or burnt.
TEST(ComputeWrite, RefusesPointCountsTheModelHasNoTypeFor)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    prepare(op);
    op.collect(3);
    op.bench.list("Combo_jz_temnum").setListIndex(-1);
    const auto before = coefficientBytes(op);
    const auto eepromBefore = op.bench.tool().chip().eeprom();
    op.bench.newCommands();

    op.computeAndWrite();

    EXPECT_EQ(op.bench.messages.last(), rm::coefficients::kMessagePointCount);
    EXPECT_EQ(coefficientBytes(op), before);
    EXPECT_EQ(op.bench.tool().chip().eeprom(), eepromBefore);
    EXPECT_NE(op.bench.status(), rm::coefficients::kStatusDone);
    EXPECT_TRUE(op.bench.newCommands().empty()) << "the chip was touched";
}

// Every standard value and reading the computation uses must be wholly a
// number; the message names the cell and the chip is left running.
TEST(ComputeWrite, RefusesCellsThatAreNotWhollyANumberBeforeTouchingTheChip)
{
    struct Case {
        const char* array;
        int index;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Text_ds", 1, "", "第2个压力点的标准值不是数字，请检查后再计算。"},
        {"Text_ds", 2, "2O.000", "第3个压力点的标准值不是数字，请检查后再计算。"},
        {"Text_temp_0", 1, "12a", "第1个温度点第2个压力点的采集值不是数字，请重新采集后再计算。"},
        {"Text_temp_0", 0, "", rm::coefficients::kMessageNoReadings},
    };
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    prepare(op);
    op.collect(3);
    for (const Case& c : cases) {
        const std::string kept = op.text(c.array, c.index);
        op.setText(c.array, c.index, c.text);
        op.bench.newCommands();
        op.computeAndWrite();
        EXPECT_EQ(op.bench.messages.last(), c.message) << c.array << c.index << " " << c.text;
        EXPECT_TRUE(op.bench.newCommands().empty()) << c.array << c.index << ": the chip was touched";
        EXPECT_EQ(op.bench.get<rm::ui::ProgressBar>("ProgressBar").value(), 0);
        EXPECT_TRUE(op.bench.links().adcPoll().running()) << "the board's output was left frozen";
        op.setText(c.array, c.index, kept);
    }
}

// A DAC calibration that stops after it has zeroed the trims leaves no DAC
// calibration standing: the coefficient write refuses to burn zero trims.
TEST(DacCalibration, AStopAfterTheTrimsWereClearedLeavesNoCalibrationStanding)
{
    Operator op(rm::board::kStandardEdition, rmtest::kAbsolute5V, 0.5, 4.5);
    prepare(op);
    ASSERT_GT(op.bench.main->state().dacHighReading, 0);
    op.collect(3);

    rmsim::Misbehaviour noReading;
    noReading.onlyFor = "V_ADP";
    noReading.answer = "Err";
    op.bench.tool().misbehave(noReading);
    op.calibrateDac();
    op.bench.tool().behave();
    EXPECT_NE(op.bench.messages.last().find("已清零"), std::string::npos) << op.bench.messages.last();
    EXPECT_EQ(op.bench.main->state().dacHighReading, 0);
    EXPECT_EQ(op.bench.main->marks().mark(Step::DacCalibration), rm::workflow::Mark::Failed);

    const auto eepromBefore = op.bench.tool().chip().eeprom();
    op.activate();
    op.computeAndWrite();
    EXPECT_EQ(op.bench.messages.last(), rm::coefficients::kMessageNoDac);
    EXPECT_EQ(op.bench.tool().chip().eeprom(), eepromBefore);
}

// The PADC word 0x800000 is +8 388 608: "自动增益" keeps the inputs as they are.
TEST(AutoGain, TheTopWordOfTheRangeIsNotAReversedInput)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    op.startUp();
    op.activate();
    op.settings();
    const int swapBefore = op.bench.list("Combo_INPUT_SWAP").listIndex();
    rmsim::Misbehaviour top;
    top.onlyFor = "OWIRA=6N=2";
    top.answer = "128 0 0";
    op.bench.tool().misbehave(top);
    op.bench.messages.onMessage = nullptr;
    op.bench.button("Command_autoset_pga").click();
    op.bench.tool().behave();
    EXPECT_EQ(op.bench.list("Combo_INPUT_SWAP").listIndex(), swapBefore);
}

// The gain mark belongs to the board it was set on.
TEST(AutoGain, ItsMarkGoesWithTheBoardAndStaysOffAtTheGainCeiling)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    prepare(op);
    ASSERT_TRUE(op.bench.main->marks().isDone(Step::AutoGain));
    op.release();
    EXPECT_FALSE(op.bench.main->marks().isDone(Step::AutoGain)) << "after 释放板卡";

    op.activate();
    op.settings();
    // A full-scale word so small that no gain reaches it.
    rmsim::Misbehaviour tiny;
    tiny.onlyFor = "OWIRA=6N=2";
    tiny.answer = "0 62 128";  // 16 000
    op.bench.tool().misbehave(tiny);
    op.bench.button("Command_autoset_pga").click();
    op.bench.tool().behave();
    EXPECT_EQ(op.bench.messages.last(), rm::chip::kMessageMaximumGain);
    EXPECT_FALSE(op.bench.main->marks().isDone(Step::AutoGain));
}

}  // namespace
