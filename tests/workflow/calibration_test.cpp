// Whole calibrations on the program bench, driven as a technician drives
// them, for each output kind of both editions: every step leaves the board
// as it should, and after "计算写入" and a restart from its EEPROM the
// board puts out its standard values. A program started again on the same
// backup database finds the calibration record.
#include <gtest/gtest.h>

#include <cstdio>

#include "calibration/dac_calibration.h"
#include "calibration/release.h"
#include "coefficients/coefficient_write.h"
#include "operator.h"
#include "records/store/record_store.h"

namespace {

using rm::records::field;
using rm::ui::kGreen;
using rmtest::Operator;
using rmtest::TargetKind;

struct Case {
    const char* name;
    rm::board::Edition edition;
    TargetKind kind;
    double low, high;  // output end values, mA or V
    int points;
    int outputType;    // "输出类型" of the chip record; -1: kept as stored
    // Bounds in % of the output span: at the calibration points and over the
    // whole range (21 pressures from 0 to 100 %). Each sits a little above
    // what the case reaches on this bench (see the figures printed).
    double atPoints;
    double between;
    // DAC trim: a code's output within this of its ideal value, units of
    // the output.
    double dacWithin;
    // The sensor's span in V/V; 0: the board's own (about 3 mV/V).
    double sensorSpan = 0;
};

// One DAC step of the current loop (24 mA / 65536); the voltmeter reads to
// 1 mV, several DAC steps of a voltage path, which bounds the trims there.
constexpr double kCurrentStep = 24.0 / 65536;
constexpr double kVoltmeterDigit = 0.001;

// The board's sensor bows by about 1 % of its span. A straight line (2
// points) leaves that between the points, the parabola (3) a fraction of it;
// the cubic (4) fits the points exactly, and what is left between them is
// the sensor's own shape beyond a cubic.
const Case kCases[] = {
    {"Current2", rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20, 2, 1, 0.05, 1.2, kCurrentStep},
    {"Current3", rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20, 3, 1, 0.05, 0.25, kCurrentStep},
    {"Current4", rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20, 4, 1, 0.05, 0.03, kCurrentStep},
    {"Absolute5V", rm::board::kStandardEdition, rmtest::kAbsolute5V, 0.5, 4.5, 3, 0, 0.05, 0.25, kVoltmeterDigit},
    {"Ratio5V", rm::board::kStandardEdition, rmtest::kRatio5V, 0.5, 4.5, 3, 2, 0.05, 0.25, kVoltmeterDigit},
    {"TenVolt", rm::board::kStandardEdition, rmtest::kTenVolt, 1, 9, 3, 3, 0.05, 0.25, kVoltmeterDigit},
    {"ThreeVoltCurrent", rm::board::kThreeVoltEdition, rmtest::kCurrentLoop, 4, 20, 3, 1, 0.05, 0.25, kCurrentStep},
    // The 3 V output's recommended excitation is 400 uA on the bridge: a
    // sensor of 10 mV/V gives the signal that the largest gain can take. The
    // target keeps the chip's own clamps (low clamp 0.48 V): 0.5 .. 3 V.
    {"ThreeVoltAbsolute3V", rm::board::kThreeVoltEdition, rmtest::kAbsolute3V, 0.5, 3.0, 3, -1, 0.05, 0.25,
     kVoltmeterDigit, 0.010},
};

constexpr rm::records::FieldId kStandardFields[] = {field("压力标准值0"), field("压力标准值1"), field("压力标准值2"),
                                           field("压力标准值3")};
constexpr rm::records::FieldId kRowZeroFields[] = {field("P_ADC0_0"), field("P_ADC0_1"), field("P_ADC0_2"), field("P_ADC0_3")};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Calibration : public ::testing::TestWithParam<Case> {};

TEST_P(Calibration, FromActivationToABoardThatPutsOutItsStandardValues)
{
    const Case& c = GetParam();
    Operator op(c.edition, c.kind, c.low, c.high);
    op.startUp(/*databaseFile=*/true);
    rmtest::ProgramBench& bench = op.bench;
    if (c.sensorSpan > 0) {
        rmsim::SensorTraits sensor = op.sim().sensor();
        sensor.span25 = c.sensorSpan;
        op.sim().setSensor(sensor);
    }
    rmsim::Chip& chip = bench.tool().chip();

    // 激活通信, DAC校准.
    op.activate();
    ASSERT_EQ(bench.button("Command_WR_ACT").backColor(), kGreen) << bench.status();
    op.calibrateDac();
    ASSERT_EQ(bench.button("Command_dac_jz").backColor(), kGreen) << bench.messages.last() << bench.status();
    EXPECT_EQ(bench.status(), rm::calibration::kStatusDacDone);
    const double dacError = op.dacTrimError();
    EXPECT_LE(dacError, c.dacWithin);
    op.activate();
    ASSERT_EQ(bench.button("Command_WR_ACT").backColor(), kGreen) << bench.status();

    // 推荐值, 应用设置: the neutral state, in the chip itself.
    op.settings();
    EXPECT_EQ(bench.button("Command_set_ok").backColor(), kGreen);
    auto expectNeutral = [&](const char* after) {
        EXPECT_EQ(chip.peek(0x30), 3) << after;
        for (int a : {0xA9, 0xAA, 0xB9, 0xBA, 0xBB, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xD7})
            EXPECT_EQ(chip.peek(a), 0) << after << " at " << a;
        EXPECT_EQ(chip.peek(0xBC), 1) << after;
        EXPECT_EQ(chip.peek(0xBD) | chip.peek(0xBE), 0) << after;
        EXPECT_EQ(chip.peek(0xA5) & 0x39, 0x01) << after;
        EXPECT_EQ(chip.peek(0xA6) & 0x01, 0x01) << after;
        EXPECT_EQ(chip.peek(0xA4) & 0x0F, 9) << after;
        EXPECT_EQ(chip.peek(0xA3), bench.image()[0xA3]) << after << ": the excitation as listed";
        for (int a = 0xC5; a <= 0xC8; ++a) EXPECT_EQ(chip.peek(a), bench.image()[a]) << after << ": DAC trims kept";
    };
    expectNeutral("应用设置");

    // 自动增益 at the full-scale pressure.
    op.autoGain();
    ASSERT_TRUE(op.fullScaleWordAtGainOne) << "the program asks for the full-scale pressure";
    const auto gain = rm::chip::gainIndexFor(*op.fullScaleWordAtGainOne, bench.main->state().gains);
    ASSERT_TRUE(gain) << *op.fullScaleWordAtGainOne << " " << op.sim().describe();
    EXPECT_EQ(op.gainWhenAsked >> 4, 0) << "gain 1 while the full-scale word is measured";
    EXPECT_EQ(bench.button("Command_autoset_pga").backColor(), kGreen);
    EXPECT_EQ(chip.peek(0xA4) >> 4, *gain);
    EXPECT_EQ(bench.list("Combo_GAIN_P").listIndex(), *gain);
    expectNeutral("自动增益");
    op.sim().setPressureFraction(1.0);
    EXPECT_GT(std::abs(op.sim().padc()), 4194304) << "the full-scale word fills more than half the range";
    EXPECT_LT(std::abs(op.sim().padc()), 8388607);

    // The grid holds the words the bench produces at the applied pressures.
    op.collect(c.points);
    for (int j = 0; j < c.points; ++j)
        EXPECT_EQ(op.text("Text_temp_0", j), rm::link::decText(op.collectedWords[static_cast<std::size_t>(j)])) << j;
    EXPECT_NE(op.text("Text_tem_cj", 0), "");

    // 计算写入, with the burn: the registers are in the EEPROM.
    const std::string id = rm::records::chipRecordId(bench.image().bytes());
    op.computeAndWrite();
    ASSERT_EQ(bench.status(), rm::coefficients::kStatusDone) << bench.messages.last();
    for (int a = 0x80; a <= 0xFF; ++a)
        EXPECT_EQ(chip.eeprom()[static_cast<std::size_t>(a)], chip.peek(a)) << "EEPROM at " << a;
    EXPECT_EQ(chip.peek(0x30), 3);
    op.backUp();

    // The chip's record.
    const auto record = bench.main->records()->load(id);
    ASSERT_TRUE(record);
    if (c.outputType >= 0) {
        EXPECT_EQ(record->integer(field("输出类型")), c.outputType);
    }
    EXPECT_EQ(record->integer(field("压力点数")), c.points - 2);
    EXPECT_EQ(record->integer(field("温度点数")), 0);
    for (int j = 0; j < c.points; ++j) {
        EXPECT_EQ(record->text(kStandardFields[j]), op.text("Text_ds", j)) << j;
        EXPECT_EQ(record->text(kRowZeroFields[j]), op.text("Text_temp_0", j)) << j;
    }
    EXPECT_EQ(record->text(field("温度标准值0")), "25");
    EXPECT_EQ(record->text(field("温度ADC0")), op.text("Text_tem_cj", 0));
    EXPECT_EQ(record->integer(field("P_PGA")), bench.list("Combo_sp_pga").listIndex());
    EXPECT_EQ(record->integer(field("IEXC1")), bench.list("Combo_IEXC1_set").listIndex());
    EXPECT_EQ(record->text(c.kind.voltage ? field("电压输出低") : field("电流输出低")), bench.box(op.lowBox()).text());
    EXPECT_EQ(record->text(c.kind.voltage ? field("电压输出高") : field("电流输出高")), bench.box(op.highBox()).text());
    EXPECT_FALSE(record->has(field("EEPROM")));

    // The burn restarted the chip out of the command mode: 激活通信 again,
    // then 释放板卡; the board restarts from its EEPROM when powered again.
    op.activate();
    op.release();
    EXPECT_FALSE(chip.powered());
    EXPECT_EQ(bench.button("Command_WR_ACT").backColor(), rm::ui::kButtonFace);
    std::array<std::uint8_t, 128> calibrated{};
    for (int a = 0x80; a <= 0xFF; ++a) calibrated[static_cast<std::size_t>(a - 0x80)] = chip.eeprom()[static_cast<std::size_t>(a)];
    op.powerUp();
    ASSERT_TRUE(chip.powered());
    for (int a = 0x80; a <= 0xFF; ++a) ASSERT_EQ(chip.peek(a), calibrated[static_cast<std::size_t>(a - 0x80)]) << a;

    // As left: at the points and over the range, through the meter.
    double atPoints = 0;
    for (int j = 0; j < c.points; ++j) atPoints = std::max(atPoints, std::abs(op.asLeftError(op.pointFraction(j))));
    double between = 0;
    for (int i = 0; i <= 20; ++i) between = std::max(between, std::abs(op.asLeftError(i / 20.0)));
    std::printf("[ figures  ] %-20s %d points: DAC trim %.5f (%s), as left %.4f %%FS at the points, %.4f %%FS over "
                "the range\n",
                c.name, c.points, dacError, c.kind.voltage ? "V" : "mA", atPoints, between);
    EXPECT_LE(atPoints, c.atPoints);
    EXPECT_LE(between, c.between);

    // The program started again on the same database loads the page from
    // the backup and still holds the chip's record.
    rmtest::ProgramBench again(c.edition);
    rmtest::copyDatabase(bench, again);
    rmsim::ToolConfig tool;
    tool.stateFile = Operator::toolStateFile(again);
    again.bus.attachTool(rmtest::kToolPort, tool);
    again.buildWithDatabaseFile();
    ASSERT_TRUE(again.main->load());
    for (int j = 0; j < c.points; ++j) {
        EXPECT_EQ(again.form().array<rm::ui::TextBox>("Text_temp_0")[j].text(), op.text("Text_temp_0", j)) << j;
        EXPECT_EQ(again.form().array<rm::ui::TextBox>("Text_ds")[j].text(), op.text("Text_ds", j)) << j;
    }
    EXPECT_EQ(again.list("Combo_jz_ylnum").listIndex(), c.points - 2);
    EXPECT_EQ(again.box(op.highBox()).text(), bench.box(op.highBox()).text());
    const auto kept = again.main->records()->load(id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text(kRowZeroFields[c.points - 1]), op.text("Text_temp_0", c.points - 1));
}

INSTANTIATE_TEST_SUITE_P(Targets, Calibration, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
