// The RTD window's calibration on the program as composed: a simulated
// board with an RTD element at its input, the simulated 11+ generator as
// that element, in virtual time. The RTD window opens modal from the
// PT100 / PT1000 target buttons; the operator's part while it is open is
// scripted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "fixtures/chip_faults.h"
#include "fixtures/program_bench.h"
#include "link/numtext.h"
#include "records/history.h"
#include "records/history_page.h"
#include "rtd/generator_control.h"
#include "rtd/rtd_calibration.h"
#include "rtd/rtd_conversion.h"
#include "rtd/rtd_setup.h"

namespace {

using rm::ui::Window;

struct RtdBench {
    explicit RtdBench(rmsim::SensorKind kind, std::uint32_t seed = 1)
    {
        rmsim::ToolConfig config;
        config.seed = seed;
        rig.bus.attachTool(rmtest::kToolPort, config);
        rig.startUp();
        rig.attachGenerator();
        sim().setSensorKind(kind);
        sim().setTemperature(25.0);
    }
    rmsim::Bench sim() { return rig.tool().bench(); }
    Window& rtd() { return *rig.main->rtdWindow(); }
    rm::ui::TextBox& box(const char* array, int i) { return rtd().array<rm::ui::TextBox>(array)[i]; }
    void click(const char* name) { rtd().get<rm::ui::CommandButton>(name).click(); }
    std::string verdict() { return rtd().get<rm::ui::Label>("Label_ok").caption(); }
    std::string status() { return rtd().get<rm::ui::StatusBar>("StatusBar1").panelText(1); }
    // Opens the RTD window from its target button; `script` is what the
    // operator does while it is open, after connecting the generator and
    // choosing the output kind. The window is closed after it.
    void whileOpen(const char* target, const char* outputOption, const std::function<void()>& script)
    {
        rig.loop.whenModal([this, outputOption, script](Window& w) {
            click("Command_xh_search");
            w.get<rm::ui::OptionButton>(outputOption).click();
            script();
            w.hide();
        });
        rig.button(target).click();
    }
    // The newest history entry with its as-left results.
    std::optional<rm::records::HistoryRecord> latestRecord()
    {
        auto* h = dynamic_cast<rm::records::HistoryStore*>(rig.links().database().store());
        const auto newest = h ? h->list({}, 1) : std::vector<rm::records::CalibrationEntry>{};
        if (newest.empty()) return std::nullopt;
        return h->loadEntry(newest.front().id);
    }
    std::array<std::string, 4> gridRow()
    {
        std::array<std::string, 4> row;
        for (int i = 0; i < 4; ++i) row[static_cast<std::size_t>(i)] = rig.form().array<rm::ui::TextBox>("Text_temp_0")[i].text();
        return row;
    }

    rmtest::ProgramBench rig;
};

// ---------------------------------------------------------------------------
// Known answers

TEST(RtdCalibrationRules, LineAndGridWordsFromTwoCollectedPoints)
{
    const rm::rtd::RtdLine line = rm::rtd::lineThrough(100.01, 1000005, 140.01, 1400020);
    EXPECT_NEAR(line.s, 10000.375, 1e-6);
    EXPECT_NEAR(line.d, -132.50375, 1e-6);
    const auto words = rm::rtd::gridWords(line, 0, 100, false);
    const double r[4] = {100, 112.9635, 125.7987, 138.5055};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words[static_cast<std::size_t>(i)], static_cast<long long>(std::floor(line.d + line.s * r[i])));
}

TEST(RtdCalibrationRules, VerificationToleranceAndItsBounds)
{
    struct Case {
        double i0, im, i1;
        bool pass;
    } cases[] = {
        {4.007, 11.993, 20.005, true},
        {4.009, 12.0, 20.0, false},    // zero above its band
        {4.0, 12.0, 19.991, false},    // full scale below its band
        {3.992, 12.0, 20.0, true},     // the zero's lower bound counts
        {4.0, 11.992, 20.0, false},    // the middle's does not
        {4.0, 12.0, 19.992, false},    // nor the full scale's
        {4.0, 12.008, 20.008, true},   // upper bounds count everywhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(rm::rtd::withinTolerance(4, 20, c.i0, c.im, c.i1), c.pass) << c.i0 << " " << c.im << " " << c.i1;
}

TEST(RtdCalibrationRules, InputResistancesFromTheRange)
{
    EXPECT_DOUBLE_EQ(rm::rtd::inputResistance(0, false), 100.01);
    EXPECT_DOUBLE_EQ(rm::rtd::inputResistance(100, false), 140.01);
    EXPECT_DOUBLE_EQ(rm::rtd::inputResistance(-20, false), 90.01);
    EXPECT_DOUBLE_EQ(rm::rtd::inputResistance(0, true), 1.01);
    EXPECT_DOUBLE_EQ(rm::rtd::inputResistance(100, true), 1.3951);
}

// ---------------------------------------------------------------------------
// Automatic calibration and verification against the simulated rig

struct AutoRun {
    std::string verdict;
    std::array<double, 3> readings{};
    std::array<std::string, 4> grid;
    std::string status;
};

AutoRun calibrateAutomatically(RtdBench& b, const char* target)
{
    AutoRun run;
    b.whileOpen(target, "Option_MA", [&] {
        b.click("Command_pt100_auto");
        run.verdict = b.verdict();
        run.status = b.status();
    });
    run.grid = b.gridRow();
    run.readings = {rm::link::readNumber(b.rig.box("Text_AMP").text()), 0, 0};
    return run;
}

// The board's true output at a temperature of its element against the
// line through the span 4..20 mA over 0..100 degC: the as-left error, mA.
double asLeftError(RtdBench& b, double celsius, bool pt1000)
{
    b.sim().setRtdOhms(rm::rtd::wdtodz(celsius, pt1000) * (pt1000 ? 1000.0 : 1.0));
    b.rig.loop.advance(500);
    return b.sim().trueOutput() - (4.0 + 0.16 * celsius);
}

struct ElementCase {
    rmsim::SensorKind kind;
    const char* target;
    bool pt1000;
};

class RtdAutoCalibration : public ::testing::TestWithParam<ElementCase> {};

TEST_P(RtdAutoCalibration, CalibratedBoardPassesItsVerification)
{
    const ElementCase c = GetParam();
    RtdBench b(c.kind);
    const AutoRun run = calibrateAutomatically(b, c.target);
    EXPECT_EQ(run.verdict, rm::rtd::kVerdictOk);
    EXPECT_EQ(run.status, rm::rtd::kStatusFinished);
    EXPECT_TRUE(b.rig.messages.messages().empty());
    // The chip keeps what was burnt, and VREF_dis is set for the element.
    EXPECT_EQ(b.rig.tool().chip().peek(0xA2) & 0x20, 0x20);
    for (double t : {0.0, 50.0, 100.0}) {
        const double e = asLeftError(b, t, c.pt1000);
        std::printf("%s as left at %g degC: %+.4f mA\n", c.target + 8, t, e);
        EXPECT_LE(std::abs(e), rm::rtd::kTolerance);
    }
    // The history: the RTD calibration with its verification as left.
    const auto record = b.latestRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->entry.kind, rm::records::CalibrationKind::RtdCalibration);
    EXPECT_EQ(record->entry.outcome, rm::records::CalibrationOutcome::Written);
    EXPECT_EQ(record->entry.points.size(), 4u);
    ASSERT_EQ(record->asLeft.size(), 1u);
    EXPECT_EQ(record->asLeft[0].source, rm::records::AsLeftSource::RtdVerification);
    EXPECT_TRUE(record->asLeft[0].passed);
    ASSERT_EQ(record->asLeft[0].points.size(), 3u);
    EXPECT_EQ(record->asLeft[0].points[0].column, 0) << "the zero point is the grid's first column";
    EXPECT_EQ(record->asLeft[0].points[2].column, 3) << "the full-scale point its last";
    // Each point with the element's temperature and the resistance the
    // generator gave (IEC 60751 above 0 degC).
    const double r0 = c.pt1000 ? 1000.0 : 100.0;
    for (const rm::records::AsLeftPoint& p : record->asLeft[0].points) {
        ASSERT_TRUE(p.resistanceOhms) << p.temperature;
        const double t = p.temperature;
        EXPECT_NEAR(*p.resistanceOhms, r0 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t), r0 * 1e-4) << t;
    }
    EXPECT_LT(record->asLeft[0].points[0].temperature, record->asLeft[0].points[2].temperature);
}

// The records page's "出厂核验" of the RTD entry: the entry keeps the
// element and its range, each question names the resistance to give and
// the temperature it stands for, and the board read there passes.
TEST_P(RtdAutoCalibration, RecordsPageChecksTheBoardAtTheResistancesItNames)
{
    const ElementCase c = GetParam();
    RtdBench b(c.kind);
    b.whileOpen(c.target, "Option_MA", [&] {
        b.box("Text1", 1).setText("150");  // a range of its own: 0..150 degC
        b.click("Command_pt100_auto");
    });
    const auto calibrated = b.latestRecord();
    ASSERT_TRUE(calibrated);
    ASSERT_TRUE(calibrated->entry.rtdInput);
    EXPECT_EQ(*calibrated->entry.rtdInput, (rm::board::RtdInput{c.pt1000, 0.0, 150.0}));

    std::vector<std::string> questions;
    b.rig.messages.answer = [&](const std::string& text) {
        questions.push_back(text);
        // "…请把输入电阻设到 <ohms> Ω（…": what the operator dials in.
        const std::size_t at = text.find("输入电阻设到 ");
        if (at == std::string::npos) return false;
        b.sim().setRtdOhms(std::stod(text.substr(at + std::string("输入电阻设到 ").size())));
        b.rig.loop.advance(500);
        return true;
    };
    b.rig.get<rm::ui::TabControl>("SSTab1").setSelectedTab(rm::records::kRecordsTab);
    b.rig.button("Command_hist_check").click();
    b.rig.messages.answer = nullptr;

    // Four adjustment points (0, 50, 100, 150 degC) and check points at 25,
    // 50 and 75 % of the range; 50 % falls between two adjustment points.
    ASSERT_EQ(questions.size(), 7u) << (questions.empty() ? "" : questions.back());
    const double r0 = c.pt1000 ? 1000.0 : 100.0;
    const std::string at75 = rm::link::fixedText(r0 * (1 + 3.9083e-3 * 112.5 - 5.775e-7 * 112.5 * 112.5), 3);
    EXPECT_NE(questions[5].find("核验点，量程 75%）：请把输入电阻设到 " + at75 + " Ω（112.5℃）、标准值 16.000 mA"),
              std::string::npos)
        << questions[5];
    const auto record = b.latestRecord();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->asLeft.size(), 2u) << "the automatic verification, then this check";
    const rm::records::AsLeftResult& check = record->asLeft[1];
    EXPECT_EQ(check.source, rm::records::AsLeftSource::Check);
    EXPECT_EQ(check.verdict, rm::records::AsLeftVerdict::Pass);
    ASSERT_EQ(check.points.size(), 7u);
    for (const rm::records::AsLeftPoint& p : check.points) {
        ASSERT_TRUE(p.resistanceOhms);
        EXPECT_NEAR(*p.resistanceOhms, rm::board::elementOhms(p.temperature, c.pt1000), 1e-9);
        EXPECT_NEAR(p.measured, 4.0 + 16.0 * p.temperature / 150.0, 0.005) << p.temperature;
    }
}

INSTANTIATE_TEST_SUITE_P(Elements, RtdAutoCalibration,
                         ::testing::Values(ElementCase{rmsim::SensorKind::Pt100, "Command_PT100", false},
                                           ElementCase{rmsim::SensorKind::Pt1000, "Command_PT1000", true}));

TEST(RtdAutoVerification, BoardThatDriftsAfterCalibrationFails)
{
    RtdBench b(rmsim::SensorKind::Pt100);
    std::string verdict;
    b.whileOpen("Command_PT100", "Option_MA", [&] {
        b.click("Command_pt100_auto");
        ASSERT_EQ(b.verdict(), rm::rtd::kVerdictOk);
        // A rig fault: the board's output stage now reads 0.1 % high and
        // 0.02 mA off, more than the tolerance at full scale.
        b.sim().setBoardTraits({0.001, 0.02});
        b.click("Command_JY");
        verdict = b.verdict();
    });
    EXPECT_EQ(verdict, rm::rtd::kVerdictErr);
    EXPECT_EQ(b.rtd().get<rm::ui::Label>("Label_ok").foreColor(), rm::ui::kRed);
    const auto record = b.latestRecord();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->asLeft.size(), 2u) << "the automatic run's verification, then this one";
    EXPECT_TRUE(record->asLeft[0].passed);
    EXPECT_FALSE(record->asLeft[1].passed);
    EXPECT_TRUE(b.rig.get<rm::ui::Timer>("Timer_amp").running());
}

TEST(RtdAutoVerification, SilentGeneratorStopsBeforeAnything)
{
    RtdBench b(rmsim::SensorKind::Pt100);
    b.whileOpen("Command_PT100", "Option_MA", [&] {
        b.rig.generator().misbehave(rmsim::GeneratorFault::Silent);
        b.rig.newCommands();
        b.click("Command_pt100_auto");
    });
    EXPECT_EQ(b.rig.messages.messages().back(), rm::rtd::kLinkBroken);
    EXPECT_TRUE(b.rig.newCommands().empty());
    EXPECT_EQ(b.gridRow()[0], "");
}

// The manual path: typed resistances from the generator's resistance
// output, the two collect buttons, "校准写入(4)". The grid words agree with
// those of the automatic run within what the generator's 0.01 Ω steps make.
TEST(RtdManualCalibration, TypedResistancesGiveTheAutomaticGrid)
{
    RtdBench automatic(rmsim::SensorKind::Pt100);
    const AutoRun autoRun = calibrateAutomatically(automatic, "Command_PT100");
    ASSERT_EQ(autoRun.verdict, rm::rtd::kVerdictOk);

    RtdBench manual(rmsim::SensorKind::Pt100);
    manual.whileOpen("Command_PT100", "Option_MA", [&] {
        manual.click("Command_jiaozhun");
        EXPECT_EQ(manual.status(), rm::rtd::kStatusCurrentReady);
        for (int end = 0; end < 2; ++end) {
            const std::string ohms = manual.box("Textsd", end).text();
            manual.rtd().get<rm::ui::TextBox>("Text_OHM").setText(ohms);
            manual.click("Command_ohm_wr");
            manual.rig.loop.advance(1500);  // the mean of the newest words settles
            manual.click(end == 0 ? "Command1" : "Command2");
        }
        manual.click("Command3");
        manual.click("Command_JY");
        EXPECT_EQ(manual.verdict(), rm::rtd::kVerdictOk);
    });
    EXPECT_EQ(manual.box("Textsd", 0).text(), "100.01");
    EXPECT_EQ(manual.box("Textsd", 1).text(), "140.01");
    // s ≈ 8 400 counts per ohm at gain 24 and 250 uA; 0.01 Ω is 84 counts.
    const double slope = (rm::link::readNumber(autoRun.grid[3]) - rm::link::readNumber(autoRun.grid[0])) / 38.5055;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(rm::link::readNumber(manual.gridRow()[i]), rm::link::readNumber(autoRun.grid[i]), slope * 0.01)
            << "grid word " << i;
    }
    // The solver's coefficients need not repeat digit for digit (four points
    // for four terms leave the swarm room); the boards they leave must: one
    // generator step (0.01 Ω, 0.026 degC) is 0.0042 mA of the span.
    for (double t : {0.0, 50.0, 100.0})
        EXPECT_NEAR(asLeftError(manual, t, false), asLeftError(automatic, t, false), 0.0045) << "at " << t;
}

TEST(RtdManualCalibration, CollectAndWriteRefuseWithoutData)
{
    RtdBench b(rmsim::SensorKind::Pt100);
    b.rig.links().adcPoll().stop();
    b.whileOpen("Command_PT100", "Option_MA", [&] {
        b.rig.links().adcPoll().stop();
        b.click("Command1");
        b.click("Command3");
    });
    EXPECT_EQ(b.box("textadc", 0).text(), "");
    EXPECT_EQ(b.rig.messages.messages(),
              (std::vector<std::string>{rm::rtd::kMessageCannotCollect, rm::rtd::kMessageUnsuitableData}));
}

// Boards of other seeds (sensor, DAC and meter errors of their own): every
// one passes, each end within the tolerance.
TEST(RtdAutoCalibrationSeeds, EveryBoardPasses)
{
    for (std::uint32_t seed = 2; seed <= 6; ++seed) {
        for (const bool pt1000 : {false, true}) {
            RtdBench b(pt1000 ? rmsim::SensorKind::Pt1000 : rmsim::SensorKind::Pt100, seed);
            const AutoRun run = calibrateAutomatically(b, pt1000 ? "Command_PT1000" : "Command_PT100");
            EXPECT_EQ(run.verdict, rm::rtd::kVerdictOk) << "seed " << seed << (pt1000 ? " PT1000" : " PT100");
            for (double t : {0.0, 50.0, 100.0})
                EXPECT_LE(std::abs(asLeftError(b, t, pt1000)), rm::rtd::kTolerance) << "seed " << seed << " at " << t;
        }
    }
}

// ---------------------------------------------------------------------------
// Step 1, range, span and live display

TEST(RtdSetup, CurrentOutputForPt100SetsTheMainWindowAndTheRange)
{
    RtdBench b(rmsim::SensorKind::Pt100);
    b.whileOpen("Command_PT100", "Option_MA", [] {});
    EXPECT_EQ(b.rig.button("Command_dianliu").backColor(), rm::ui::kGreen);
    EXPECT_EQ(b.rig.button("Command_PT100").backColor(), rm::ui::kGreen);
    EXPECT_EQ(b.rig.list("Combo_GAIN_P").listIndex(), 7);
    EXPECT_EQ(b.rig.list("Combo_IEXC1").listIndex(), 5);
    EXPECT_EQ(b.rig.list("Combo_jz_ylnum").text(), "4");
    EXPECT_EQ(b.rig.box("Text_bs_ajl").text(), "4.00");
    EXPECT_EQ(b.rig.box("Text_bs_ajh").text(), "20.000");
    EXPECT_EQ(b.box("Textsd", 0).text(), "100.01");
    EXPECT_EQ(b.box("Textsd", 1).text(), "140.01");
    EXPECT_EQ(b.status(), rm::rtd::kStatusCurrentMode);
}

TEST(RtdSetup, RangeHandlerByElement)
{
    RtdBench b(rmsim::SensorKind::Pt1000);
    b.whileOpen("Command_PT1000", "Option_MA", [&] {
        // Step 1 puts the PT1000 ends on the element resistance exactly.
        EXPECT_EQ(b.box("Textsd", 0).text(), "1");
        EXPECT_EQ(b.box("Textsd", 1).text(), "1.3851");
        EXPECT_EQ(b.rtd().get<rm::ui::Label>("Label11").caption(), "KΩ");
        b.box("Text1", 1).setText("650");
        EXPECT_EQ(b.rig.messages.messages().back(), rm::rtd::kMessagePt1000Limit);
        EXPECT_EQ(b.box("Textsd", 1).text(), "1.3851");
        b.box("Text1", 1).setText("100");
        EXPECT_EQ(b.box("Textsd", 1).text(), "1.3951");
    });
    RtdBench p(rmsim::SensorKind::Pt100);
    p.whileOpen("Command_PT100", "Option_MA", [&] {
        p.box("Text1", 0).setText("-");
        EXPECT_EQ(p.box("Textsd", 0).text(), "100.01");
        p.box("Text1", 0).setText("-20");
        EXPECT_EQ(p.box("Textsd", 0).text(), "90.01");
    });
}

TEST(RtdSetup, VoltageOutputForPt100AndTheLiveDisplay)
{
    RtdBench b(rmsim::SensorKind::Pt100);
    b.whileOpen("Command_PT100", "Option_VOUT", [&] {
        EXPECT_EQ(b.rig.button("Command_10V").backColor(), rm::ui::kGreen);
        EXPECT_EQ(b.rig.button("Command_PT100").backColor(), rm::ui::kGreen);
        EXPECT_EQ(b.rig.button("Command_dianliu").backColor(), rm::ui::kButtonFace);
        EXPECT_EQ(b.rig.box("Text_bs_vjh").text(), "10.0");
        EXPECT_EQ(b.rtd().array<rm::ui::Label>("Label4")[0].caption(), "VDC");
        // 5 V of 0..10 V over 0..100 degC, as the voltmeter shows it.
        b.rig.links().meterReadouts().show(rm::workflow::Meter::Volt, "5.000V");
        EXPECT_EQ(b.rtd().get<rm::ui::Label>("Label7").caption(), "5.000V");
        EXPECT_EQ(b.rtd().get<rm::ui::Label>("Label8").caption(), "50.00℃");
        EXPECT_EQ(b.rtd().get<rm::ui::Label>("Label9").caption(), "119.40");
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// The automatic calibration as a chain of steps

namespace {

// Notes the RTD window's status texts and how many chip exchanges the tool
// had heard when each appeared.
struct StatusWatch final : rm::ui::WindowObserver {
    StatusWatch(RtdBench& b) : b(b), bar(b.rtd().get<rm::ui::StatusBar>("StatusBar1")) { b.rtd().addObserver(*this); }
    ~StatusWatch() override { b.rtd().removeObserver(*this); }
    void changed(rm::ui::Control& c, const rm::ui::Change&) override
    {
        if (&c != &bar) return;
        const std::string text = bar.panelText(1);
        if (!seen.empty() && seen.back().first == text) return;
        const auto& log = b.rig.tool().commandLog();
        const int owi = static_cast<int>(
            std::count_if(log.begin(), log.end(), [](const std::string& x) { return x.rfind("OWI", 0) == 0; }));
        seen.emplace_back(text, owi);
    }
    int exchangesAt(const std::string& text) const
    {
        for (const auto& [t, n] : seen)
            if (t == text) return n;
        return -1;
    }
    bool saw(const std::string& text) const { return exchangesAt(text) >= 0; }

    RtdBench& b;
    rm::ui::StatusBar& bar;
    std::vector<std::pair<std::string, int>> seen;
};

}  // namespace

TEST(RtdAutoCalibration, AChipThatGoesMuteInASubStepEndsTheRunThereMarkedFailed)
{
    using namespace rm::rtd;
    // The sub-steps in order, each by the status text that opens it; the
    // chip goes mute halfway through the sub-step's exchanges.
    const char* const opens[] = {kStatusStarted, kStatusActivated, kStatusPreparingSettings,
                                 kStatusCollectZero, kStatusCollectFull, kStatusComputing};
    const char* const names[] = {"activation", "DAC calibration", "apply settings", "collect zero",
                                 "collect full", "calibration write"};
    // Where the mute chip is found: in its own sub-step, except that "应用设置"
    // checks the chip only before it writes (replies to writes are not
    // examined), so a chip lost inside it is found by the first ADC read.
    const std::size_t foundIn[] = {0, 1, 3, 3, 4, 5};
    // Exchanges from the click to where each sub-step opens (and to the verification).
    std::vector<int> bounds;
    {
        RtdBench good(rmsim::SensorKind::Pt100);
        good.whileOpen("Command_PT100", "Option_MA", [&] {
            StatusWatch watch(good);
            const int start = rmtest::chipExchanges(good.rig.tool().commandLog());
            good.click("Command_pt100_auto");
            for (const char* o : opens) bounds.push_back(watch.exchangesAt(o) - start);
            bounds.push_back(watch.exchangesAt(kStatusVerifying) - start);
        });
        ASSERT_EQ(good.verdict(), kVerdictOk);
    }
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) ASSERT_LT(bounds[i], bounds[i + 1]) << names[i];

    for (std::size_t i = 0; i < std::size(opens); ++i) {
        RtdBench b(rmsim::SensorKind::Pt100);
        std::vector<std::string> statuses;
        b.whileOpen("Command_PT100", "Option_MA", [&] {
            StatusWatch watch(b);
            rmtest::chipStopsAnsweringAfter(b.rig.tool(), (bounds[i] + bounds[i + 1]) / 2);
            b.click("Command_pt100_auto");
            for (const auto& s : watch.seen) statuses.push_back(s.first);
        });
        EXPECT_EQ(b.rtd().get<rm::ui::CommandButton>("Command_pt100_auto").backColor(), rm::ui::kRed) << names[i];
        ASSERT_FALSE(statuses.empty()) << names[i];
        EXPECT_EQ(statuses.back().rfind(kMessageAutoStopped, 0), 0u) << names[i] << ": " << statuses.back();
        for (const std::string& s : statuses) EXPECT_NE(s, kStatusFinished) << names[i];
        // No later sub-step began.
        for (std::size_t later = foundIn[i] + 1; later < std::size(opens); ++later)
            for (const std::string& s : statuses) EXPECT_NE(s, opens[later]) << names[i] << " went on to " << names[later];
        EXPECT_NE(b.rig.messages.last().find(kMessageAutoStopped), std::string::npos) << names[i];
        EXPECT_EQ(b.verdict(), "") << names[i];
    }
}

TEST(RtdAutoCalibration, WithoutAnOutputChosenItAsksForStepOneAndSendsNothing)
{
    RtdBench b(rmsim::SensorKind::Pt100);
    b.rig.loop.whenModal([&](Window& w) {
        b.click("Command_xh_search");
        b.rig.newCommands();
        b.click("Command_pt100_auto");
        w.hide();
    });
    b.rig.button("Command_PT100").click();
    EXPECT_EQ(b.rig.messages.last(), rm::rtd::kMessageChooseOutput);
    EXPECT_EQ(rmtest::chipExchanges(b.rig.newCommands()), 0);
    EXPECT_NE(b.status(), rm::rtd::kStatusFinished);
}
