// Range migration and scaling: the OFF and S codes and the new values; the
// three buttons on the program bench with their stops; and a board
// calibrated on the simulated bench, migrated, restarted from its EEPROM
// and put back, on the current loop and on the 5 V path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "board/registers.h"
#include "board_rig.h"
#include "chip/chip_texts.h"
#include "coefficients/coefficient_write.h"
#include "records/history.h"
#include "records/range_migration.h"

namespace {

using namespace rm::records;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::kRed;

TEST(ScalingCodes, EncodeAndDecode)
{
    struct Row {
        double off;
        std::uint32_t code;
        double readBack;
    };
    for (const Row& r : {Row{0.25, 0x200000, 0.25}, Row{-0.25, 0xE00000, -0.25}, Row{0, 0, 0},
                         Row{1.0, 0x800000, 1.0},            // the top code reads back as +1
                         Row{-1.0, 0x800000, 1.0},           // which is why -1 is not storable
                         Row{1.0 / 16777216.0, 0, 0},        // half a step, to even
                         Row{3.0 / 16777216.0, 2, 2.0 / 8388608.0}}) {
        EXPECT_EQ(rm::board::offCode(r.off), r.code) << r.off;
        EXPECT_DOUBLE_EQ(rm::board::offValue(r.code), r.readBack) << r.off;
    }
    EXPECT_EQ(rm::board::scaleCode(1.0), 0x010000u);
    EXPECT_EQ(rm::board::scaleCode(2.0), 0x020000u);
    EXPECT_EQ(rm::board::scaleCode(256.0), 0u);  // cut to six digits: not storable
    EXPECT_DOUBLE_EQ(rm::board::scaleValue(0xFFFFFF), 16777215.0 / 65536.0);

    EXPECT_TRUE(storable({1.0, 1.0}));
    EXPECT_FALSE(storable({-1.0, 1.0}));
    EXPECT_TRUE(storable({-1.0 + 1.0 / 8388608.0, 1.0}));
    EXPECT_TRUE(storable({0, 255.99998}));
    EXPECT_FALSE(storable({0, 256.0}));
    EXPECT_FALSE(storable({0, -0.0001}));
    EXPECT_FALSE(storable({1.0001, 1.0}));
    EXPECT_FALSE(storable({NAN, 1.0}));
}

// The offset term written for 4..20 mA on the 24 mA scale.
double currentFormula(const RangeEnds& e, Scaling old)
{
    return (5 * e.newLow - e.newHigh - 5 * e.oldLow + e.oldHigh) / (6 * old.s * (e.oldHigh - e.oldLow)) + old.off;
}

TEST(NewScaling, KnownAnswersAndTheGeneralOffset)
{
    const Scaling worked = newScaling({20, 4, 16, 8}, {0, 1}, 24);
    EXPECT_DOUBLE_EQ(worked.s, 2.0);
    EXPECT_DOUBLE_EQ(worked.off, 0.25);
    const Scaling same = newScaling({20, 4, 20, 4}, {0.0123, 1.7}, 24);
    EXPECT_DOUBLE_EQ(same.s, 1.7);
    EXPECT_DOUBLE_EQ(same.off, 0.0123);

    // For 4..20 mA the general form is the 24 mA one, for any old S and OFF.
    for (const RangeEnds& e : {RangeEnds{20, 4, 16, 8}, RangeEnds{20, 4, 12, 4}, RangeEnds{20, 4, 20, 10.5},
                               RangeEnds{20, 4, 22, 2}}) {
        const Scaling old{-0.0312, 1.37};
        EXPECT_NEAR(newScaling(e, old, 24).off, currentFormula(e, old), 1e-12) << e.newLow << ".." << e.newHigh;
    }
    // On the 5 V path (0.5..4.5 V, full scale 5.03) the 24 mA form misses:
    // 1 V and 3 V today to 0.5 and 4.5 V.
    const RangeEnds volts{4.5, 0.5, 3.0, 1.0};
    const Scaling v = newScaling(volts, {0, 1}, 5.03);
    EXPECT_DOUBLE_EQ(v.s, 2.0);
    EXPECT_NEAR(v.off, 3.0 / (5.03 * 4), 1e-12);
    const auto outputAfter = [&](double today, double off) { return 5.03 * v.s * (today / 5.03 - off); };
    EXPECT_NEAR(outputAfter(1.0, v.off), 0.5, 1e-12);
    EXPECT_NEAR(outputAfter(3.0, v.off), 4.5, 1e-12);
    EXPECT_GT(std::abs(outputAfter(1.0, currentFormula(volts, {0, 1})) - 0.5), 0.1);

    // Undefined ends and an old S of 0.
    EXPECT_FALSE(storable(newScaling({20, 4, 12, 12}, {0, 1}, 24)));
    EXPECT_FALSE(storable(newScaling({4, 4, 16, 8}, {0, 1}, 24)));
    EXPECT_FALSE(storable(newScaling({20, 4, 16, 8}, {0, 0}, 24)));
    // A tiny offset becomes 0.
    EXPECT_EQ(newScaling({20, 4, 20, 4}, {1e-8, 1}, 24).off, 0.0);
}

// The frame's buttons on the program bench, the board's OFF and S poked.
class MigrationButtons : public ::testing::Test {
protected:
    MigrationButtons()
    {
        bench.startUp();
        bench.button("Command_dianliu").click();
        setChipScaling(0x000000, 0x010000);
        bench.newCommands();
    }
    // In the registers and in the EEPROM (a restart reloads them).
    void setChipScaling(std::uint32_t off, std::uint32_t s)
    {
        for (int i = 0; i < 3; ++i) {
            const auto o = static_cast<std::uint8_t>(off >> (16 - 8 * i));
            const auto v = static_cast<std::uint8_t>(s >> (16 - 8 * i));
            chip().poke(0xB9 + i, o);
            chip().poke(0xBC + i, v);
            chip().eeprom()[static_cast<std::size_t>(0xB9 + i)] = o;
            chip().eeprom()[static_cast<std::size_t>(0xBC + i)] = v;
        }
    }
    std::uint32_t chipWord(int a) { return chip().peek(a) << 16 | chip().peek(a + 1) << 8 | chip().peek(a + 2); }
    std::uint32_t eepromWord(int a)
    {
        const auto& e = chip().eeprom();
        return static_cast<std::uint32_t>(e[static_cast<std::size_t>(a)] << 16 | e[static_cast<std::size_t>(a + 1)] << 8 |
                                          e[static_cast<std::size_t>(a + 2)]);
    }
    rmsim::Chip& chip() { return bench.tool().chip(); }
    void setEnds(const char* hp1, const char* lp1)
    {
        bench.box("HP1").setText(hp1);
        bench.box("LP1").setText(lp1);
    }

    rmtest::ProgramBench bench;
};

TEST_F(MigrationButtons, ReadBoardFillsTheBoxesAndTheImage)
{
    setChipScaling(0xE00000, 0x020000);
    bench.button("Command_scale_read").click();
    EXPECT_EQ(bench.box("Text_scale_off").text(), "-0.25000");
    EXPECT_EQ(bench.box("Text_scale_s").text(), "2.00000");
    EXPECT_EQ(bench.image().u24(0xB9), 0xE00000u);
    EXPECT_EQ(bench.button("Command_scale_read").backColor(), kGreen);
    const auto sent = bench.newCommands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "SEND_ACT!");
    EXPECT_EQ(sent.back(), "OWIWA=0N=0D=36");  // CHIP_STATE 0x24: the chip restarts

    // "更新选项" shows them from the image as plain numbers.
    bench.links().registers().decodeOptions();
    EXPECT_EQ(bench.box("Text_scale_off").text(), "-0.25");
    EXPECT_EQ(bench.box("Text_scale_s").text(), "2");
}

TEST_F(MigrationButtons, ReadsAnsweredErrStopWithTheConnectionMessage)
{
    for (const char* which : {"OWIRA=0N=0", "OWIRA=185", "OWIRA=188"}) {
        for (const char* button : {"Command_scale_read", "Command_scal_en"}) {
            SCOPED_TRACE(std::string(which) + " " + button);
            bench.main->status().setStatus("");
            setEnds("16", "8");
            setChipScaling(0, 0x010000);
            bench.tool().misbehave({.onlyFor = which, .answer = "Err"});
            bench.button(button).click();
            bench.tool().behave();
            EXPECT_EQ(bench.status(), rm::chip::kStatusConnectionFailed);
            EXPECT_EQ(bench.button(button).backColor(), kRed);
            EXPECT_TRUE(bench.button(button).enabled());
            EXPECT_EQ(chipWord(0xBC), 0x010000u) << "nothing written";
            EXPECT_TRUE(bench.messages.messages().empty());
        }
    }
}

TEST_F(MigrationButtons, EmptyNewEndsSendNothing)
{
    struct Row {
        const char* hp1;
        const char* lp1;
        const char* message;
    };
    for (const Row& r : {Row{"", "8", kMessageNoNewHigh}, Row{"", "", kMessageNoNewHigh}, Row{"16", "", kMessageNoNewLow}}) {
        setEnds(r.hp1, r.lp1);
        bench.button("Command_scal_en").click();
        EXPECT_EQ(bench.messages.last(), r.message);
        EXPECT_TRUE(bench.newCommands().empty());
        EXPECT_TRUE(bench.button("Command_scal_en").enabled());
    }
}

TEST_F(MigrationButtons, ComputeWritesAndStoresTheNewScaling)
{
    bench.box("HP0").setText("20.000");
    bench.box("LP0").setText("4.000");
    setEnds("16", "8");
    bench.button("Command_scal_en").click();
    EXPECT_TRUE(bench.messages.messages().empty()) << bench.messages.last();
    EXPECT_EQ(bench.box("Text_scale_off_X").text(), "0.25000");
    EXPECT_EQ(bench.box("Text_scale_s_X").text(), "2.00000");
    EXPECT_EQ(eepromWord(0xB9), 0x200000u);
    EXPECT_EQ(eepromWord(0xBC), 0x020000u);
    EXPECT_EQ(bench.button("Command_scal_en").backColor(), kGreen);
    EXPECT_TRUE(bench.button("Command_scal_en").enabled());
    EXPECT_EQ(bench.button("Command_WR_ACT").backColor(), kButtonFace);

    // "恢复初始状态" stores OFF 0 and S 1 and empties the new boxes.
    bench.button("Command_fac").click();
    EXPECT_EQ(eepromWord(0xB9), 0u);
    EXPECT_EQ(eepromWord(0xBC), 0x010000u);
    EXPECT_EQ(bench.button("Command_fac").backColor(), kGreen);
    for (const char* box : {"HP1", "LP1", "Text_scale_off_X", "Text_scale_s_X"}) EXPECT_EQ(bench.box(box).text(), "");
}

// The RTD window's voltage output marks 10V beside PT100: its path is the
// 10 V one (F = 11), so 0..10 V onto 2..8 V moves the output's 2 V to 0 V.
TEST_F(MigrationButtons, TheRtdVoltageOutputMigratesOnItsTenVoltPath)
{
    bench.links().targetSelection().setMarks(
        {.electrical = rm::board::Target::Volt10, .rtd = rm::board::Target::Pt100});
    bench.box("HP0").setText("10.000");
    bench.box("LP0").setText("0.000");
    setEnds("8", "2");
    bench.button("Command_scal_en").click();
    EXPECT_TRUE(bench.messages.messages().empty()) << bench.messages.last();
    EXPECT_EQ(bench.box("Text_scale_off_X").text(), "0.18182");
    EXPECT_EQ(bench.box("Text_scale_s_X").text(), "1.66667");
    // The output is F·S·(w − OFF): the old 2 V point (w = 2/11) now sits at 0 V.
    const double off = rm::board::offValue(eepromWord(0xB9));
    const double s = rm::board::scaleValue(eepromWord(0xBC));
    EXPECT_NEAR(11 * s * (2.0 / 11 - off), 0.0, 1e-4);
}

TEST_F(MigrationButtons, UndefinedAndOutOfRangeValuesAreNotWritten)
{
    struct Row {
        const char* name;
        const char* hp0;
        const char* lp0;
        const char* hp1;
        const char* lp1;
        std::uint32_t s;
    };
    for (const Row& r : {Row{"equal new ends", "20", "4", "12", "12", 0x010000},
                         Row{"equal old ends", "4", "4", "16", "8", 0x010000},
                         Row{"old S 0", "20", "4", "16", "8", 0},
                         Row{"S of 256", "20", "4", "4.0625", "4", 0x010000},
                         Row{"S negative", "20", "4", "8", "16", 0x010000},
                         Row{"OFF beyond 1", "20", "4", "26", "25", 0x010000}}) {
        SCOPED_TRACE(r.name);
        bench.messages.clear();
        setChipScaling(0, r.s);
        bench.box("HP0").setText(r.hp0);
        bench.box("LP0").setText(r.lp0);
        setEnds(r.hp1, r.lp1);
        bench.button("Command_scal_en").click();
        EXPECT_EQ(bench.messages.last(), kMessageScaleInvalid);
        EXPECT_EQ(bench.button("Command_scal_en").backColor(), kRed);
        EXPECT_TRUE(bench.button("Command_scal_en").enabled());
        bool wroteScaling = false;
        for (const std::string& c : bench.newCommands())
            wroteScaling = wroteScaling || c.rfind("OWIWA=185", 0) == 0 || c.rfind("OWIWA=188", 0) == 0;
        EXPECT_FALSE(wroteScaling);
        EXPECT_EQ(chipWord(0xBC), r.s);
    }
}

TEST_F(MigrationButtons, AStoreThatNeverFinishesEndsRedAndEnabled)
{
    struct Row {
        const char* name;
        std::function<void()> fault;
    };
    const Row rows[] = {
        {"RUN_MODE never reads 51", [this] { chip().freeze(0x30); }},
        {"EE_PROG stays at 46", [this] { bench.tool().misbehave({.onlyFor = "OWIRA=106", .answer = "46"}); }},
        {"EE_PROG answers Err", [this] { bench.tool().misbehave({.onlyFor = "OWIRA=106", .answer = "Err"}); }},
    };
    for (const Row& r : rows) {
        for (const char* button : {"Command_scal_en", "Command_fac"}) {
            SCOPED_TRACE(std::string(r.name) + " " + button);
            setEnds("16", "8");
            bench.box("HP0").setText("20");
            bench.box("LP0").setText("4");
            r.fault();
            const auto before = bench.clock.ticks();
            bench.button(button).click();
            bench.tool().behave();
            chip().freeze(0x30, false);
            EXPECT_EQ(bench.button(button).backColor(), kRed);
            EXPECT_TRUE(bench.button(button).enabled());
            EXPECT_LT(bench.clock.ticks() - before, 60'000) << "bounded";
            bool restarted = false;
            for (const std::string& c : bench.newCommands()) restarted = restarted || c == "OWIWA=0N=0D=36";
            EXPECT_FALSE(restarted);
        }
    }
}

// A board calibrated on the bench, then migrated: the pressures that gave
// the new range's ends give the old range's ends.
struct PathCase {
    const char* name;
    const char* button;
    double low, high;        // the calibrated range
    double newLow, newHigh;  // what the new range's ends give today
    const char* lowBox;
    const char* highBox;
};

class MigrationOnTheBench : public ::testing::TestWithParam<PathCase> {};

TEST_P(MigrationOnTheBench, NewEndsGiveTheOldRangeAfterARestart)
{
    const PathCase& p = GetParam();
    rmtest::BoardRig rig(rm::board::kStandardEdition, p.button);
    rig.bench.main->state().dacHighReading = 5.03 * 20 / 24;  // a DAC calibration of the 5 V path was done
    rig.bench.main->state().dacOutput = rm::board::dacOutput(rig.bench.main->state().target);
    // No low clamp: the board's default one (about 3.5 mA of 24) would hold
    // the 5 V path above 0.7 V.
    rig.bench.list("Combo_CLAMPL").setListIndex(0);
    rig.collect(3, p.low, p.high, p.lowBox, p.highBox);
    rig.compute();
    ASSERT_EQ(rig.bench.status(), rm::coefficients::kStatusDone) << rig.bench.messages.last();

    // Woken (the handlers leave the chip out of OWI mode), its registers
    // wiped, restarted: all it then holds comes from its EEPROM.
    auto restartFromEeprom = [&] {
        rm::link::PC_COMMAND(rig.bench.link(), "SEND_ACT!", 500);
        for (int a = 0x80; a <= 0xFF; ++a) rig.chip().poke(a, 0);
        rig.bench.image().put(rig.bench.link(), 0x00, 0x24);
        rig.bench.loop.advance(500);
    };
    auto outputAt = [&](double fraction) {
        rig.sim().setPressureFraction(fraction);
        rig.bench.loop.advance(300);
        return rig.sim().trueOutput();
    };
    // The pressure (fraction of the bench's range) at which the board gives `out`.
    auto pressureFor = [&](double out) {
        double lo = -0.2, hi = 1.2;
        for (int i = 0; i < 30; ++i) {
            const double mid = (lo + hi) / 2;
            (outputAt(mid) < out ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    };
    restartFromEeprom();
    const double pLow = pressureFor(p.newLow);
    const double pHigh = pressureFor(p.newHigh);

    rig.bench.box("LP0").setText(rm::link::formatNumber(p.low, "0.000"));
    rig.bench.box("HP0").setText(rm::link::formatNumber(p.high, "0.000"));
    rig.bench.box("LP1").setText(rm::link::formatNumber(p.newLow, "0.000"));
    rig.bench.box("HP1").setText(rm::link::formatNumber(p.newHigh, "0.000"));
    rig.bench.button("Command_scal_en").click();
    ASSERT_EQ(rig.bench.button("Command_scal_en").backColor(), kGreen) << rig.bench.messages.last();
    // The history: the calibration, then the migration with its new S.
    auto* history = dynamic_cast<rm::records::HistoryStore*>(rig.bench.links().database().store());
    ASSERT_NE(history, nullptr);
    const auto entries = history->list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, rm::records::CalibrationKind::RangeMigration);
    EXPECT_EQ(entries[0].outcome, rm::records::CalibrationOutcome::Written);
    EXPECT_EQ(entries[1].kind, rm::records::CalibrationKind::Calibration);
    for (const rm::records::WrittenCoefficient& c : entries[0].coefficients)
        if (c.name == "S") {
            EXPECT_NEAR(c.value, rm::link::readNumber(rig.bench.box("Text_scale_s_X").text()), 1e-4);
        }
    // The entry says what moved: the ends and the scaling, before and after.
    ASSERT_TRUE(entries[0].rangeChange);
    const rm::board::RangeChange& change = *entries[0].rangeChange;
    EXPECT_NEAR(change.oldLow, p.low, 5e-4);
    EXPECT_NEAR(change.oldHigh, p.high, 5e-4);
    EXPECT_NEAR(change.newLow, p.newLow, 5e-4);
    EXPECT_NEAR(change.newHigh, p.newHigh, 5e-4);
    EXPECT_NEAR(change.newS, rm::link::readNumber(rig.bench.box("Text_scale_s_X").text()), 1e-4);
    EXPECT_NEAR(change.newOff, rm::link::readNumber(rig.bench.box("Text_scale_off_X").text()), 1e-4);
    EXPECT_FALSE(entries[1].rangeChange) << "a calibration changes no range";
    restartFromEeprom();

    const double fs = p.high - p.low;
    const double errLow = (outputAt(pLow) - p.low) / fs * 100;
    const double errHigh = (outputAt(pHigh) - p.high) / fs * 100;
    std::printf("[ figures  ] %s: new S %s, new OFF %s; at the pressures of %.3f and %.3f: %.5f and %.5f "
                "(%+.4f and %+.4f %%FS)\n",
                p.name, rig.bench.box("Text_scale_s_X").text().c_str(), rig.bench.box("Text_scale_off_X").text().c_str(),
                p.newLow, p.newHigh, outputAt(pLow), outputAt(pHigh), errLow, errHigh);
    EXPECT_LT(std::abs(errLow), 0.05);
    EXPECT_LT(std::abs(errHigh), 0.05);

    rig.bench.button("Command_fac").click();
    ASSERT_EQ(rig.bench.button("Command_fac").backColor(), kGreen);
    restartFromEeprom();
    const double backLow = (outputAt(pLow) - p.newLow) / fs * 100;
    const double backHigh = (outputAt(pHigh) - p.newHigh) / fs * 100;
    std::printf("[ figures  ] %s restored: %.5f and %.5f (%+.4f and %+.4f %%FS)\n", p.name, outputAt(pLow),
                outputAt(pHigh), backLow, backHigh);
    EXPECT_LT(std::abs(backLow), 0.05);
    EXPECT_LT(std::abs(backHigh), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Paths, MigrationOnTheBench,
                         ::testing::Values(PathCase{"Current", "Command_dianliu", 4, 20, 8, 16, "Text_bs_ajl", "Text_bs_ajh"},
                                           PathCase{"Volts5", "Command_juedui_v", 0.5, 4.5, 1.5, 3.5, "Text_bs_vjl",
                                                    "Text_bs_vjh"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The 3V edition composes the same frame: its buttons answer alike.
TEST(MigrationThreeVolt, ComputeAndRestoreOnTheThreeVoltWindow)
{
    rmtest::ProgramBench bench(rm::board::kThreeVoltEdition);
    bench.startUp();
    bench.button("Command_dianliu").click();
    bench.box("HP0").setText("20");
    bench.box("LP0").setText("4");
    bench.box("HP1").setText("16");
    bench.box("LP1").setText("8");
    bench.button("Command_scal_en").click();
    EXPECT_EQ(bench.button("Command_scal_en").backColor(), kGreen) << bench.messages.last();
    EXPECT_EQ(bench.tool().chip().eeprom()[0xBC], 2);
    bench.button("Command_fac").click();
    EXPECT_EQ(bench.button("Command_fac").backColor(), kGreen);
    EXPECT_EQ(bench.tool().chip().eeprom()[0xBC], 1);
    bench.button("Command_scale_read").click();
    EXPECT_EQ(bench.box("Text_scale_s").text(), "1.00000");
}

}  // namespace
