// The tool's meters on the main window: readings, held readouts, copies.
#include <gtest/gtest.h>

#include <algorithm>

#include "calibration/meters.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::ui;
using rm::calibration::MeterDisplay;
using rmtest::ProgramBench;

TEST(MeterDisplay, ReadingsAndReadouts)
{
    struct Case {
        std::string reply;
        // Each pair is the bare reading followed by the readout with its unit.
        MeterDisplay volts, amps, amps3V;
    };
    // Numbers are rounded to three decimals, so 4.12345 gives 4.123. Plain "Err" gets no unit, but
    // "Err_C" does. The three-volt ammeter differs at the edges: 0.005, negative values and
    // "Err_C" become 0.000, and 31 becomes "Err" with a unit, while 30.0004 still passes as
    // 30.000.
    const Case cases[] = {
        {"4.12345", {"4.123", "4.123V"}, {"4.123", "4.123mA"}, {"4.123", "4.123mA"}},
        {"Err", {"Err", "Err"}, {"Err", "Err"}, {"Err", "Err"}},
        {"Err_C", {"Err_C", "Err_CV"}, {"Err_C", "Err_CmA"}, {"0.000", "0.000mA"}},
        {"0.005", {"0.005", "0.005V"}, {"0.005", "0.005mA"}, {"0.000", "0.000mA"}},
        {"-1.5", {"-1.500", "-1.500V"}, {"-1.500", "-1.500mA"}, {"0.000", "0.000mA"}},
        {"30.0004", {"30.000", "30.000V"}, {"30.000", "30.000mA"}, {"30.000", "30.000mA"}},
        {"31", {"31.000", "31.000V"}, {"31.000", "31.000mA"}, {"Err", "ErrmA"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rm::calibration::voltmeterDisplay(c.reply), c.volts) << c.reply;
        EXPECT_EQ(rm::calibration::ammeterDisplay(c.reply), c.amps) << c.reply;
        EXPECT_EQ(rm::calibration::ammeterDisplay3V(c.reply), c.amps3V) << c.reply;
    }
}

struct Meters : ::testing::Test {
    ProgramBench rig;
    rmsim::ToolSim* tool = nullptr;
    void SetUp() override
    {
        // The tool has to be on the bus before the button is pressed, or the handshake would fail
        // and no poll would start.
        tool = &rig.bus.attachTool(3);
        rig.build();
        rig.button("Command_LJ_EVM").click();  // starts both meter polls
        ASSERT_EQ(rig.button("Command_LJ_EVM").backColor(), kGreen);
        rig.loop.advance(1000);  // the polls settle into their rhythm
        // Clearing the log drops the handshake and the first polls, so sent() counts from zero in
        // each test.
        tool->clearLog();
    }
    long sent(const std::string& command) const
    {
        const auto& log = tool->commandLog();
        return std::count(log.begin(), log.end(), command);
    }
    // One tick of each meter poll.
    void tick() { rig.loop.advance(200); }
};

TEST_F(Meters, AHeldMeterShowsSevenHyphensAndReadsNothingUntilReleased)
{
    TextBox& amps = rig.box("Text_AMP");
    TextBox& volts = rig.box("Text_VOL");
    rm::workflow::MeterReadouts& meters = rig.links().meterReadouts();

    meters.rest(rm::workflow::Meter::Amp);  // "------" holds nothing once polled again
    // Polling again does not change the text at once: the six hyphens stay until the next tick
    // brings a reading.
    meters.poll(rm::workflow::Meter::Amp, true);
    meters.hold(rm::workflow::Meter::Volt);
    EXPECT_EQ(amps.text(), "------");
    tick();
    EXPECT_NE(amps.text(), "------");
    EXPECT_TRUE(amps.text().ends_with("mA")) << amps.text();
    // Seven hyphens mark a held meter and six a resting one. The length is the only difference on
    // screen.
    EXPECT_EQ(volts.text(), "-------");
    EXPECT_EQ(sent("A_ADP"), 1);
    EXPECT_EQ(sent("V_ADP"), 0);

    meters.hold(rm::workflow::Meter::Amp);
    // The two meters change places, which shows that holding one does not depend on the other.
    meters.clear(rm::workflow::Meter::Volt);
    tick();
    EXPECT_EQ(amps.text(), "-------");
    EXPECT_TRUE(volts.text().ends_with("V")) << volts.text();
    // The count runs on from the first tick, so 1 means that the held meter sent nothing in the
    // second.
    EXPECT_EQ(sent("A_ADP"), 1);
    EXPECT_EQ(sent("V_ADP"), 1);
}

TEST_F(Meters, RawCountsAreReadOnlyWhileTheToolSettingsPageIsShown)
{
    tick();
    EXPECT_EQ(sent("A_ADC"), 0);
    EXPECT_EQ(sent("V_ADC"), 0);

    // Page 1 is selected after building, so the first tick ran without the raw counts. Page 0 is
    // the one that shows them.
    rig.get<TabControl>("SSTab1").setSelectedTab(0);
    tick();
    EXPECT_EQ(sent("A_ADC"), 1);
    EXPECT_EQ(sent("V_ADC"), 1);
    EXPECT_FALSE(rig.box("Text_A_ADC").text().empty());
    EXPECT_FALSE(rig.box("Text_V_ADC").text().empty());
}

TEST_F(Meters, ReadoutsAreCopiedToTheDacTestBoxAndTheRtdWindow)
{
    Label& live = rig.main->rtdWindow()->get<Label>("Label7");
    // Setting the text is enough to trigger the copy. No poll runs here, so the tool's own
    // readings cannot overwrite it.
    rig.box("Text_AMP").setText("12.000mA");
    EXPECT_EQ(rig.box("Text_dac_amp").text(), "12.000mA");
    EXPECT_EQ(live.caption(), "12.000mA");
    rig.box("Text_VOL").setText("4.500V");
    // The label follows whichever readout changed last, while the DAC test box keeps the current
    // when the voltage changes.
    EXPECT_EQ(live.caption(), "4.500V");
    EXPECT_EQ(rig.box("Text_dac_amp").text(), "12.000mA");
}

TEST(MetersThreeVolt, TheCurrentReadoutIsCopiedOnlyToTheDacTestBox)
{
    ProgramBench rig(rm::board::kThreeVoltEdition);
    rig.build();
    // This edition has no RTD window, so the copy must do without one when the current changes.
    EXPECT_EQ(rig.main->rtdWindow(), nullptr);
    rig.box("Text_AMP").setText("5.000mA");
    EXPECT_EQ(rig.box("Text_dac_amp").text(), "5.000mA");
}

}  // namespace
