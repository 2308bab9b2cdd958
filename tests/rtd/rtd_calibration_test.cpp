// The RTD window's calibration on the program as composed: a simulated
// board with an RTD element at its input, the simulated 11+ generator as
// that element, in virtual time. The RTD window opens modal from the
// PT100 / PT1000 target buttons; the operator's part while it is open is
// scripted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "controls/control_array.h"
#include "controls/controls.h"
#include "fixtures/program_bench.h"
#include "link/numtext.h"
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
    run.readings = {rm::readNumber(b.rig.box("Text_AMP").text()), 0, 0};
    return run;
}

TEST(RtdAutoCalibration, Pt100BoardPassesItsVerification)
{
    RtdBench b(rmsim::SensorKind::Pt100);
    const AutoRun run = calibrateAutomatically(b, "Command_PT100");
    EXPECT_EQ(run.verdict, rm::rtd::kVerdictOk);
    EXPECT_EQ(run.status, rm::rtd::kStatusFinished);
    EXPECT_TRUE(b.rig.messages.messages().empty()) << b.rig.messages.messages().front();
    // The board on its own: 0 / 50 / 100 degC put out 4 / 12 / 20 mA.
    for (double t : {0.0, 50.0, 100.0}) {
        b.sim().setRtdOhms(rm::rtd::wdtodz(t, false));
        b.rig.loop.advance(500);
        std::printf("PT100 %g degC: %.4f mA (error %+.4f)\n", t, b.sim().trueOutput(), b.sim().trueOutput() - (4 + 0.16 * t));
    }
}

}  // namespace
