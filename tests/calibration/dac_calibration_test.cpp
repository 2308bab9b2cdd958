// DAC calibration ("DAC校准") against the simulated rig: a board with its own
// gain and offset errors is trimmed so that a DAC code gives its ideal
// output, in both editions, on the current loop and on a voltage path; and
// the ways it must stop.
#include <gtest/gtest.h>

#include "calibration/dac_calibration.h"
#include "calibration/output_target.h"
#include "fixtures/program_bench.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "sim/board.h"

namespace {

using namespace rm::calibration;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::kRed;
using rm::board::Target;

TEST(DacTrims, KnownAnswersAndReadingsWithoutALine)
{
    const DacTrims worked = dacTrims(5.120, 20.250, kDacLowExact, std::nullopt);
    EXPECT_EQ(worked.outcome, DacTrims::Outcome::Ok);
    EXPECT_EQ(worked.gain, -564);   // 0xFD 0xCC
    EXPECT_EQ(worked.offset, 104);  // 0x00 0x68
    const DacTrims ideal = dacTrims(5.0, 20.0, kDacLowExact, std::nullopt);
    EXPECT_EQ(ideal.gain, 0);
    EXPECT_EQ(ideal.offset, 0);
    // An ideal 5 V board: 5.03 * 5/24 and 5.03 * 20/24.
    const DacTrims volts = dacTrims(5.03 * 5 / 24, 5.03 * 20 / 24, kDacLowExact, 5.03);
    EXPECT_EQ(volts.gain, 0);
    EXPECT_EQ(volts.offset, 0);

    EXPECT_EQ(dacTrims(0, 0, kDacLowExact, std::nullopt).outcome, DacTrims::Outcome::NoLine);        // open loop
    EXPECT_EQ(dacTrims(20.2, 5.1, kDacLowExact, std::nullopt).outcome, DacTrims::Outcome::NoLine);   // reversed
    EXPECT_EQ(dacTrims(5.0, 5.5, kDacLowExact, std::nullopt).outcome, DacTrims::Outcome::OutOfRange);
}

struct Case {
    rm::board::Edition edition;
    Target target;
    const char* button;
    rmsim::OutputPath path;
};

class DacOnRig : public ::testing::TestWithParam<Case> {
protected:
    DacOnRig() : bench(GetParam().edition)
    {
        bench.startUp();
        bench.button(GetParam().button).click();
        bench.button("Command_WR_ACT").click();
        sim().setBoardTraits({0.012, 0.06});
    }
    rmsim::Bench sim() { return bench.tool().bench(); }
    // The DAC test output at `code`, sent as any program would.
    double outputAt(int code) { return bench.dacTestOutput(code); }
    rmtest::ProgramBench bench;
};

TEST_P(DacOnRig, TrimsTheBoardSoThatEachCodeGivesItsIdealOutput)
{
    const double scale = rmsim::fullScale(GetParam().path);
    const double step = scale / 65536;
    ASSERT_GT(std::abs(outputAt(kDacHighCode) - scale * kDacHighCode / 65536), 10 * step) << "untrimmed";

    bench.newCommands();
    bench.button("Command_dac_jz").click();
    {
        std::string all;
        for (const auto& c : bench.newCommands()) all += c + " | ";
        EXPECT_EQ(bench.button("Command_dac_jz").backColor(), kGreen) << bench.messages.last() << bench.status() << all;
    }
    EXPECT_EQ(bench.status(), kStatusDacDone);
    EXPECT_EQ(bench.get<rm::ui::ProgressBar>("ProgressBar").value(), 0);
    EXPECT_EQ(bench.tool().chip().peek(0x30), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bench.tool().chip().peek(0xC5 + i), bench.image()[0xC5 + i]);
    EXPECT_NE(bench.tool().chip().gainTrim(), 0);
    const auto& state = bench.main->state();
    EXPECT_NEAR(state.dacHighReading, scale * 20 / 24 * 1.012 + 0.06 * scale / 24, 0.002);
    if (GetParam().path != rmsim::OutputPath::Current) {
        EXPECT_EQ(state.voltageFullScale, scale);
    }

    // On the current loop the ammeter's readings (0.001 mA) are finer than a
    // DAC step (0.00037 mA); the voltmeter's (0.001 V) are several steps of
    // a voltage path, and bound what any trim can reach there.
    const double within = GetParam().path == rmsim::OutputPath::Current ? step : 0.001;
    for (int code : {kDacLowCode3V, kDacLowCode, kDacMiddleCode, kDacHighCode})
        EXPECT_NEAR(outputAt(code), scale * code / 65536, within) << code;
}

INSTANTIATE_TEST_SUITE_P(
    Editions, DacOnRig,
    ::testing::Values(Case{rm::board::kStandardEdition, Target::Current, "Command_dianliu", rmsim::OutputPath::Current},
                      Case{rm::board::kStandardEdition, Target::Absolute5V, "Command_juedui_v", rmsim::OutputPath::Voltage5},
                      Case{rm::board::kThreeVoltEdition, Target::Current, "Command_dianliu", rmsim::OutputPath::Current},
                      Case{rm::board::kThreeVoltEdition, Target::Volt10, "Command_10V", rmsim::OutputPath::Voltage10}));

struct DacStops : ::testing::Test {
    DacStops()
    {
        bench.startUp();
        bench.button("Command_dianliu").click();
        bench.button("Command_WR_ACT").click();
        bench.main->state().dacHighReading = 0;
    }
    // Runs the calibration and says how much virtual time it took.
    std::int64_t calibrate()
    {
        const std::int64_t start = bench.clock.ticks();
        bench.button("Command_dac_jz").click();
        return bench.clock.ticks() - start;
    }
    int readBacks()
    {
        int n = 0;
        for (const std::string& c : bench.tool().commandLog()) n += c == "OWIRA=197N=3";
        return n;
    }
    rm::ui::Color mark() { return bench.button("Command_dac_jz").backColor(); }
    rmtest::ProgramBench bench;
};

TEST_F(DacStops, ReadingsThatGiveNoLineWriteNoTrim)
{
    struct Bad {
        const char* name;
        rmsim::Misbehaviour how;
        const char* message;
    };
    const Bad cases[] = {
        {"meter silent", {.silent = true, .onlyFor = "A_ADP", .answer = std::nullopt}, kMessageDacBadReading},
        {"meter answers Err", {.onlyFor = "A_ADP", .answer = "Err"}, kMessageDacBadReading},
        {"open loop", {.onlyFor = "A_ADP", .answer = "0.0000"}, kMessageDacNoLine},
    };
    for (const Bad& bad : cases) {
        bench.messages.clear();
        bench.tool().clearLog();
        bench.tool().misbehave(bad.how);
        EXPECT_LT(calibrate(), 10000) << bad.name;
        EXPECT_EQ(mark(), kRed) << bad.name;
        EXPECT_EQ(bench.messages.last(), bad.message) << bad.name;
        EXPECT_EQ(readBacks(), 0) << bad.name;
        EXPECT_EQ(bench.tool().chip().gainTrim(), 0) << bad.name;
        EXPECT_EQ(bench.get<rm::ui::ProgressBar>("ProgressBar").value(), 0) << bad.name;
        bench.tool().behave();
    }
}

TEST_F(DacStops, ReadBacksThatKeepDifferingEndAfterTheLastPass)
{
    bench.tool().chip().freeze(0xC7);  // the gain trim never takes
    EXPECT_LT(calibrate(), kDacPasses * 6000);
    EXPECT_EQ(readBacks(), kDacPasses);
    EXPECT_EQ(mark(), kRed);
    EXPECT_EQ(bench.messages.last(), kMessageDacReadBack);

    // A short read-back counts as a difference.
    bench.tool().chip().freeze(0xC7, false);
    bench.tool().clearLog();
    bench.tool().misbehave({.onlyFor = "OWIRA=197N=3", .answer = "0 104"});
    calibrate();
    EXPECT_EQ(mark(), kRed);
    EXPECT_EQ(bench.messages.last(), kMessageDacReadBack);
}

TEST_F(DacStops, AChipThatStopsAnsweringEndsRedWithNothingLeftRunning)
{
    // Answers normally for so many chip requests, then every one gets
    // "Err". Early on the state check of the pass finds it; later the meter
    // sees no DAC output and the readings give no line; just before the
    // read-back, the next pass's state check finds it.
    for (int answered : {4, 15, 25, 35, 38}) {
        bench.tool().behave();
        bench.button("Command_WR_ACT").click();
        bench.main->status().setStatus("");
        bench.messages.clear();
        bench.tool().misbehave({.onlyFor = "OWI", .answer = std::nullopt}, answered);
        bench.tool().thenMisbehave({.onlyFor = "OWI", .answer = "Err"});
        EXPECT_LT(calibrate(), 2 * 6000) << answered;
        EXPECT_EQ(mark(), kRed) << answered;
        const std::string said = bench.status() + bench.messages.last();
        EXPECT_TRUE(said == kStatusDacLinkFailed || said == kMessageDacNoLine || said == kMessageDacTrimRange)
            << answered << ": " << said;
        if (answered == 4) {
            EXPECT_EQ(said, kStatusDacLinkFailed);
        }
        EXPECT_FALSE(bench.get<rm::ui::Timer>("Timer_adc").enabled());
        EXPECT_EQ(bench.get<rm::ui::ProgressBar>("ProgressBar").value(), 0);
    }
}

TEST_F(DacStops, NoTargetAndDeadLink)
{
    bench.unmarkTargets();
    calibrate();
    EXPECT_EQ(bench.messages.last(), kMessageNoTarget);

    bench.mark(Target::Current);
    bench.markDone(rm::workflow::Step::DacCalibration);
    bench.tool().chip().setFault(rmsim::ChipFault::AnswersErr);
    bench.messages.clear();
    calibrate();
    EXPECT_EQ(mark(), kButtonFace);
    EXPECT_TRUE(bench.messages.messages().empty());
}

}  // namespace
