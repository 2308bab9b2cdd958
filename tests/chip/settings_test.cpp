// Steps 5 and 6 against the simulated rig: the recommended excitation,
// "应用设置" with its neutral chip state and RTD presets, and "自动增益"
// with its gain walk, in both editions. What the chip holds is read from
// the simulated chip.
#include <gtest/gtest.h>

#include <cmath>

#include "chip/sensor_settings.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::chip;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::kRed;
using rm::board::Target;
using rmtest::ProgramBench;

// 2^23, the full scale of a signed 24-bit converter word.
constexpr double k23 = 8388608.0;

// A board on the bench, its target chosen with the tool and the chip woken
// and read whole.
struct Rig {
    // Starts the program and chooses the target, but leaves the chip asleep. A test can therefore
    // poke chip registers first and have activate() read them into the program.
    explicit Rig(rm::board::Edition edition, Target target = Target::Current) : bench(edition)
    {
        bench.startUp();
        // The last branch is the 10 V button. The RTD targets would land there too, but the test
        // below marks them without using this name.
        const char* button = target == Target::Current      ? "Command_dianliu"
                             : target == Target::Absolute5V ? "Command_juedui_v"
                             : target == Target::Absolute3V ? "Command_juedui_v3"
                             : target == Target::Ratio5V    ? "Command_bili_v"
                                                            : "Command_10V";
        if (target == Target::Pt100 || target == Target::Pt1000) {
            bench.mark(target);  // its button would open the RTD window
        } else {
            bench.button(button).click();
        }
    }
    rmsim::Chip& chip() { return bench.tool().chip(); }
    // Wakes the chip through its button and then empties the command log, so what a test reads
    // from it later was caused by the test's own steps.
    void activate()
    {
        bench.button("Command_WR_ACT").click();
        ASSERT_EQ(bench.button("Command_WR_ACT").backColor(), kGreen);
        bench.newCommands();
    }
    // Leaves a board that was compensated once: none of the neutral state.
    void spoilCompensation()
    {
        // expectNeutral wants these registers back at 0, so a clearing step that is left out shows
        // as a leftover 0x11.
        for (int a : {0xA9, 0xAA, 0xB9, 0xBB, 0xC9, 0xCB, 0xCC, 0xCD, 0xD7}) chip().poke(a, 0x11);
        chip().poke(0xBC, 0x02);
        chip().poke(0xA5, 0x38);  // bits 5..3 set, raw_p clear
    }
    // Checks the state a completed apply leaves behind. It looks straight into the simulated chip,
    // so a value that reached just the image or a list does not pass.
    void expectNeutral(const std::string& context)
    {
        rmsim::Chip& c = chip();
        EXPECT_EQ(c.peek(0x30), 3) << context;
        for (int a : {0xA9, 0xAA, 0xB9, 0xBA, 0xBB, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xD7})
            EXPECT_EQ(c.peek(a), 0) << context << " at " << a;
        EXPECT_EQ(c.peek(0xBC), 1) << context;
        EXPECT_EQ(c.peek(0xBD), 0) << context;
        EXPECT_EQ(c.peek(0xBE), 0) << context;
        // The mask 0x39 leaves out bits 7..6, the DAC reference, and bit 1, the input swap, since
        // both depend on the case being tested.
        EXPECT_EQ(c.peek(0xA5) & 0x39, 0x01) << context;  // bits 5..3 clear, raw PADC
        EXPECT_EQ(c.peek(0xA6) & 0x01, 0x01) << context;  // raw TADC
        // The low digit is the output rate, here index 9. The high digit is the gain and differs
        // from test to test.
        EXPECT_EQ(c.peek(0xA4) & 0x0F, 9) << context;     // 10Hz(50/60Hz陷波器)
    }
    bool polling() { return bench.get<rm::ui::Timer>("Timer_adc").enabled(); }
    rm::ui::CommandButton& apply() { return bench.button("Command_set_ok"); }
    rm::ui::CommandButton& autoGain() { return bench.button("Command_autoset_pga"); }

    ProgramBench bench;
};

// Each TEST_P below runs once per edition, and GetParam() tells which one.
class Settings : public ::testing::TestWithParam<rm::board::Edition> {};
// The edition's name becomes the suffix of the test name, so it must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Editions, Settings, ::testing::Values(rm::board::kStandardEdition, rm::board::kThreeVoltEdition),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Settings, RecommendedCurrentExcitationThenApplyLeavesTheChipNeutral)
{
    Rig rig(GetParam());
    // Done before activate(), so the program also reads the spoiled values and has to replace them
    // rather than send them back.
    rig.spoilCompensation();
    rig.activate();
    rig.bench.get<rm::ui::OptionButton>("Option_jl_a").click();
    rig.bench.button("Command_sensor_tuijian").click();

    // Both currents "750uA" / external resistor, reference 4.0 V, VDD 5 V,
    // ratiometric DAC reference: in the chip.
    EXPECT_EQ(rig.bench.list("Combo_IEXC1_set").listIndex(), 15);
    // Each current takes one hex digit, and index 15 in both gives 0xFF.
    EXPECT_EQ(rig.chip().peek(0xA3), 0xFF);
    EXPECT_EQ(rig.chip().peek(0xA2) & 0x50, 0x00);
    // Index 3 of the DAC reference list is the ratiometric entry.
    EXPECT_EQ(rig.chip().peek(0xA5) >> 6, 3);

    rig.apply().click();
    rig.expectNeutral(std::string(GetParam().name));
    EXPECT_EQ(rig.chip().peek(0xA5) >> 6, 3) << "the download sends the listed DAC reference";
    EXPECT_EQ(rig.chip().peek(0xA3), 0xFF);
    EXPECT_EQ(rig.apply().backColor(), kGreen);
    EXPECT_TRUE(rig.apply().enabled());
    EXPECT_TRUE(rig.polling());
    EXPECT_EQ(rig.bench.list("Combo_odr_p_shidi").listIndex(), 9);
    EXPECT_EQ(rig.bench.box("Text_PADC").text(), "");

    // The chip converts in continuous mode with the new settings.
    rig.bench.loop.advance(500);
    EXPECT_EQ(rig.chip().peek(0x30), 3);
}

// Before the download the DAC reference is set by the target with single
// byte writes (the download then sends 0xA5 as its list shows it).
TEST_P(Settings, ApplySetsTheDacReferenceByTarget)
{
    struct Case {
        Target target;
        // An empty list means that this target leaves the DAC reference alone.
        std::vector<std::string> referenceWrites;  // single-byte writes of 0xA5 / 0xA2 before the download
    };
    std::vector<Case> cases;
    if (GetParam().threeVolt()) {
        // The top two bits hold the reference and bit 0 stays set for raw PADC: 1 is 5.0V, 65 is
        // 64 + 1 for 3.3V, and 193 is 192 + 1 for the ratiometric entry.
        cases = {{Target::Current, {"OWIWA=165N=0D=1"}},
                 {Target::Absolute5V, {"OWIWA=165N=0D=1"}},
                 {Target::Absolute3V, {"OWIWA=165N=0D=65"}},
                 {Target::Ratio5V, {"OWIWA=165N=0D=193"}},
                 {Target::Volt10, {}}};
    } else {
        // The current target has a second write in this edition, to 0xA2. The 3 V target is listed
        // for the other edition alone.
        cases = {{Target::Current, {"OWIWA=165N=0D=1", "OWIWA=162N=0D=0"}},
                 {Target::Absolute5V, {"OWIWA=165N=0D=1"}},
                 {Target::Ratio5V, {"OWIWA=165N=0D=193"}},
                 {Target::Volt10, {}}};
    }
    for (const Case& c : cases) {
        Rig rig(GetParam(), c.target);
        // None of the targets asks for 1.2V, so each reference write changes the byte and can be
        // seen.
        rig.chip().poke(0xA5, 0x81);  // DAC reference "1.2V", raw PADC
        rig.chip().poke(0xA2, 0x00);
        rig.activate();
        rig.apply().click();
        const std::string context = std::string(GetParam().name) + " target " + std::to_string(int(c.target));
        rig.expectNeutral(context);
        std::vector<std::string> writes;
        for (const std::string& cmd : rig.bench.newCommands()) {
            // The download sends 0xA5 as well, so the search stops there and keeps just the writes
            // that came before.
            if (cmd.rfind("OWIWA=161", 0) == 0) break;  // the download's first block
            // N=0 marks a single-byte write, and rfind with position 0 tests whether the command
            // starts with this text.
            if (cmd.rfind("OWIWA=165N=0", 0) == 0 || cmd.rfind("OWIWA=162N=0", 0) == 0) writes.push_back(cmd);
        }
        EXPECT_EQ(writes, c.referenceWrites) << context;
    }
}

TEST_P(Settings, RecommendedValuesNeedATargetAndAnExcitationMode)
{
    Rig rig(GetParam());
    rig.activate();
    // A target is marked but no excitation mode is chosen, so the click ends in a message and
    // nothing is sent.
    rig.bench.button("Command_sensor_tuijian").click();
    EXPECT_EQ(rig.bench.messages.last(), kMessageNoExcitation);
    EXPECT_TRUE(rig.bench.newCommands().empty());

    // Now the other half is missing: the excitation is chosen and the target is gone. The two
    // cases have different messages.
    rig.bench.unmarkTargets();
    rig.bench.get<rm::ui::OptionButton>("Option_jl_v").click();
    rig.bench.button("Command_sensor_tuijian").click();
    EXPECT_EQ(rig.bench.messages.last(), kMessageChooseMode);
    EXPECT_TRUE(rig.bench.newCommands().empty());
    // Constant voltage: the reference list is the one in use.
    EXPECT_FALSE(rig.bench.list("Combo_IEXC1_set").enabled());
    EXPECT_TRUE(rig.bench.list("Combo_ref_set").enabled());
}

TEST(SettingsThreeVolt, RecommendedValuesForTheThreeVoltTarget)
{
    Rig rig(rm::board::kThreeVoltEdition, Target::Absolute3V);
    rig.activate();
    rig.bench.get<rm::ui::OptionButton>("Option_jl_a").click();
    rig.bench.button("Command_sensor_tuijian").click();
    // The high digit is IEXC1, where index 8 is 8 * 50 = 400 uA, and the low digit is IEXC2, where
    // 0 is off.
    EXPECT_EQ(rig.chip().peek(0xA3), 0x80);         // 400uA, disabled
    EXPECT_EQ(rig.chip().peek(0xA2) & 0x50, 0x10);  // reference 2.5 V, VDD 5 V
    EXPECT_EQ(rig.chip().peek(0xA5) >> 6, 1);       // DAC reference 3.3V
    EXPECT_EQ(rig.bench.get<rm::ui::Label>("Label_input_mv").caption().empty(), false);
}

TEST(SettingsStandard, ApplyWithPt100SetsTheRtdPresets)
{
    Rig rig(rm::board::kStandardEdition, Target::Pt100);
    rig.activate();
    rig.apply().click();
    rig.expectNeutral("PT100");
    EXPECT_EQ(rig.bench.list("Combo_GAIN_P").text(), "24");
    EXPECT_EQ(rig.bench.list("Combo_IEXC1").text(), "250uA");
    EXPECT_EQ(rig.bench.list("Combo_IEXC2").text(), "250uA");
    EXPECT_EQ(rig.bench.list("Combo_CLAMPH").text(), "22.500");
    EXPECT_EQ(rig.bench.list("Combo_CLAMPL").text(), "3.516");
    // The lists above show what the user sees; from here on the chip is checked for the same
    // presets. Index 7 in the high digit is gain 24.
    EXPECT_EQ(rig.chip().peek(0xA4) >> 4, 7);
    // 250 uA is index 5, once for each current.
    EXPECT_EQ(rig.chip().peek(0xA3), 0x55);
    // 22.500 is entry 32 of the high clamp list for 24, and 3.516 on the next line is entry 75 of
    // the low one.
    EXPECT_EQ(rig.chip().peek(0xA7), 32);
    EXPECT_EQ(rig.chip().peek(0xA8), 75);
    EXPECT_EQ(rig.chip().peek(0xA2) & 0x20, 0x20) << "internal reference off";
    // The twin list on the main page has to follow the rate set by apply.
    EXPECT_EQ(rig.bench.list("Combo_odr_p_set").listIndex(), 9);
}

TEST_P(Settings, ApplyOnAChipThatIsNotInOwiModeWritesNothing)
{
    Rig rig(GetParam());
    rig.activate();
    // The value 7 is a marker: a completed apply would turn it into 1. Poked after activation, it
    // leaves the wake-up undisturbed.
    rig.chip().poke(0xBC, 7);
    rig.chip().setChipStateValue(128);
    rig.apply().click();
    EXPECT_EQ(rig.apply().backColor(), kRed);
    EXPECT_EQ(rig.bench.status(), kStatusConnectionFailed);
    EXPECT_EQ(rig.chip().peek(0xBC), 7);
    // Reads are allowed, since the program has to ask for the chip's state. No command may start
    // with the write prefix.
    for (const std::string& c : rig.bench.newCommands()) EXPECT_EQ(c.rfind("OWIW", 0), std::string::npos) << c;
}

TEST_P(Settings, ApplyWithAChipThatStopsAnsweringMidwayEndsAndPolls)
{
    Rig rig(GetParam());
    rig.activate();
    rmsim::Misbehaviour dead;
    dead.answer = "Err";
    // The failing behaviour is queued behind twelve plain commands, so apply gets past its first
    // checks and meets the failure on the way.
    rig.bench.tool().misbehave(rmsim::Misbehaviour{}, 12);  // through the download
    rig.bench.tool().thenMisbehave(dead);
    // Time is taken from the bench's virtual clock, so the limit bounds the waits and retries of
    // the program and not the speed of the machine.
    const auto start = rig.bench.clock.ticks();
    rig.apply().click();
    EXPECT_LT(rig.bench.clock.ticks() - start, 20'000);
    EXPECT_TRUE(rig.apply().enabled());
    EXPECT_TRUE(rig.polling());  // every failing step is passed over
    EXPECT_NE(rig.chip().peek(0x30), 3) << "the write of continuous mode never reached the chip";
}

// ---------------------------------------------------------------------------
// Automatic gain

TEST(GainWalk, SmallestTableGainAboveTheNeededGain)
{
    rmtest::ProgramBench bench;
    bench.startUp();
    // Taken from the started program, so the walk is tested on the table that the program itself
    // uses.
    const rm::workflow::GainTable& gains = bench.main->state().gains;
    struct Case {
        std::int32_t d;
        std::optional<int> index;
    };
    // The needed gain r is 2^22 / |d|, which would bring the reading to half scale. The gain must
    // be strictly larger: 4194304 / 600000 = 6.99 leads to 8, while exactly 1 leads to 2. A
    // reading of 0 gives no gain at all.
    const Case kCases[] = {
        {600000, 4},       // r ≈ 6.99: gain 8
        {4194304, 1},      // r = 1: gain 2, not 1
        {20000, 14},       // r ≈ 209.7: gain 256
        {16000, {}},       // r ≈ 262.1: none
        {-600000, 4},      // a reversed input needs the same gain
        {8388607, 0},      // r ≈ 0.5: gain 1
        {0, {}},
    };
    for (const Case& c : kCases) EXPECT_EQ(gainIndexFor(c.d, gains), c.index) << c.d;
}

TEST_P(Settings, AutoGainPicksTheGainTheFullScaleSignalCallsFor)
{
    Rig rig(GetParam());
    rig.activate();
    rig.bench.get<rm::ui::OptionButton>("Option_jl_a").click();
    rig.bench.button("Command_sensor_tuijian").click();
    rig.bench.tool().bench().setPressureFraction(1.0);
    std::int32_t atGainOne = 0;
    // Keeps the value -1 if the message never appears, so the ASSERT after the click also catches
    // a hook that did not run.
    int chipGainThen = -1;
    // The hook runs while the message is up, in the middle of the measurement. This is the one
    // moment to catch the gain and the reading, as both have changed once the click returns.
    rig.bench.messages.onMessage = [&](const std::string& text) {
        if (text != kMessageApplyHighPressure) return;
        chipGainThen = rig.chip().peek(0xA4);
        atGainOne = rig.bench.tool().bench().padc();
    };
    rig.autoGain().click();

    // 0x04 is gain index 0 in the high digit and rate index 4 in the low one.
    ASSERT_EQ(chipGainThen, 0x04) << "gain 1 at 150 Hz while measuring";
    // The expected index comes from the same function as the program's, so this test covers the
    // measuring and the transfer to lists and chip. The walk itself is covered by the GainWalk
    // test.
    const auto expected = gainIndexFor(atGainOne, rig.bench.main->state().gains);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(rig.bench.list("Combo_GAIN_P").listIndex(), *expected);
    EXPECT_EQ(rig.bench.list("Combo_sp_pga").listIndex(), *expected);
    EXPECT_EQ(rig.chip().peek(0xA4) >> 4, *expected);
    EXPECT_EQ(rig.bench.box("Text_PADC").text(), "");  // cleared by the apply that follows
    rig.expectNeutral(std::string(GetParam().name));
    EXPECT_EQ(rig.apply().backColor(), kGreen);
    EXPECT_EQ(rig.autoGain().backColor(), kGreen);
    EXPECT_TRUE(rig.polling());

    // The full-scale reading now lies between half and full scale.
    const double word = rig.bench.tool().bench().padc();
    // This follows from the strict choice of gain: anything above r lifts the reading past half
    // scale, and the step between gains must be small enough to stay below full scale.
    EXPECT_GT(std::abs(word), 0.5 * k23);
    EXPECT_LT(std::abs(word), k23);
}

TEST_P(Settings, AutoGainEdgeInputs)
{
    struct Case {
        double millivolts;  // at the input, with the reference at 4 V
        int gainIndex;      // Combo_GAIN_P afterwards
        bool swapped;       // the input swap toggled
        const char* message;
    };
    // 286.102 mV at gain 1 is the word 600000.
    const Case kCases[] = {
        {286.102, 4, false, ""},
        {-286.102, 4, true, ""},
        {7.63, 14, false, kMessageMaximumGain},  // r ≈ 262: none above it
    };
    for (const Case& c : kCases) {
        Rig rig(GetParam());
        rig.activate();
        rig.chip().setBridgeMillivolts(c.millivolts);
        rig.autoGain().click();
        const std::string context = std::string(GetParam().name) + " " + std::to_string(c.millivolts);
        EXPECT_EQ(rig.bench.list("Combo_GAIN_P").listIndex(), c.gainIndex) << context;
        EXPECT_EQ(rig.bench.list("Combo_INPUT_SWAP").listIndex() == 1, c.swapped) << context;
        // The swap must reach bit 1 of the chip's register as well as the list.
        EXPECT_EQ((rig.chip().peek(0xA5) >> 1) & 1, c.swapped ? 1 : 0) << context;
        // When no gain is large enough, the list moves to the largest, index 14, but the chip
        // keeps the measuring gain and no apply follows.
        if (*c.message) {
            EXPECT_EQ(rig.bench.messages.last(), c.message) << context;
            EXPECT_EQ(rig.chip().peek(0xA4), 0x04) << context << ": nothing sent, gain 1 kept";
        } else {
            EXPECT_EQ(rig.chip().peek(0xA4) >> 4, c.gainIndex) << context;
            rig.expectNeutral(context);
        }
    }
}

TEST_P(Settings, AutoGainWithoutAUsableReadingLeavesTheGain)
{
    struct Case {
        bool readFails;
        const char* message;
    };
    for (const Case& c : {Case{true, kMessagePadcUnreadable}, Case{false, kMessagePadcZero}}) {
        Rig rig(GetParam());
        rig.activate();
        // Index 6 is a marker that differs from the measuring gain, so the check below shows that
        // the user's choice is back in place.
        rig.bench.list("Combo_GAIN_P").setListIndex(6);
        if (c.readFails) {
            rmsim::Misbehaviour refuse;
            // Just the three-byte read of the PADC word from register 6 is refused. The rest of
            // the chip keeps answering, so the run gets as far as the measurement.
            refuse.onlyFor = "OWIRA=6N=2";
            refuse.answer = "Err";
            rig.bench.tool().misbehave(refuse);
        } else {
            rig.chip().setBridgeMillivolts(0.0);
        }
        rig.autoGain().click();
        EXPECT_EQ(rig.bench.messages.last(), c.message);
        EXPECT_EQ(rig.bench.list("Combo_GAIN_P").listIndex(), 6);
        EXPECT_EQ(rig.autoGain().backColor(), kRed);
        EXPECT_TRUE(rig.autoGain().enabled());
        // The apply button still has its untouched colour, neither green nor red.
        EXPECT_EQ(rig.apply().backColor(), kButtonFace) << "no apply follows";
    }
}

TEST_P(Settings, AutoGainOnADeadChip)
{
    Rig rig(GetParam());
    rig.activate();
    rig.bench.list("Combo_GAIN_P").setListIndex(6);
    // Set after activation, so the program believes it has a live chip until the automatic gain
    // probes the link.
    rig.chip().setFault(rmsim::ChipFault::NoAnswer);
    const auto start = rig.bench.clock.ticks();
    rig.autoGain().click();
    EXPECT_LT(rig.bench.clock.ticks() - start, 5'000);
    EXPECT_EQ(rig.bench.list("Combo_GAIN_P").listIndex(), 6);
    EXPECT_TRUE(rig.bench.messages.messages().empty()) << "the link probe ends it silently";
    // The button must be usable again after this early end, or the user could not retry.
    EXPECT_TRUE(rig.autoGain().enabled());
}

}  // namespace
