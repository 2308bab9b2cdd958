// The EEPROM burn, the DAC test output and the communication test against
// the simulated rig, in both editions; failures end in bounded virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "chip/eeprom_burn.h"
#include "chip/link_test.h"
#include "link/numtext.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::chip;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::kRed;
using rmtest::ProgramBench;

// A bench with the current target selected and the chip activated. Commands and time spent on that
// setup are left out of what the tests measure.
struct Rig {
    explicit Rig(rm::board::Edition edition) : bench(edition)
    {
        bench.startUp();
        bench.button("Command_dianliu").click();
        bench.button("Command_WR_ACT").click();
        bench.newCommands();
        start = bench.clock.ticks();
    }
    rmsim::Chip& chip() { return bench.tool().chip(); }
    rm::ui::CommandButton& burnButton() { return bench.button("Command_EEPROM_WR"); }
    std::int64_t elapsed() { return bench.clock.ticks() - start; }
    // Searches the stored copy, not the live log. A test has to assign newCommands() to commands
    // first, otherwise the answer is false.
    bool sent(const std::string& command)
    {
        const auto& log = commands;
        return std::find(log.begin(), log.end(), command) != log.end();
    }

    ProgramBench bench;
    std::int64_t start = 0;
    std::vector<std::string> commands;
};

// Notes every value the progress bar takes.
struct ProgressWatch final : rm::ui::WindowObserver {
    rm::ui::ProgressBar* bar = nullptr;
    std::vector<double> values;
    // The observer hears about changes of other controls in the window too, so it keeps only value
    // changes of the chosen bar. While bar is null nothing matches.
    void changed(rm::ui::Control& c, const rm::ui::Change& change) override
    {
        if (&c == bar && change.aspect == rm::ui::Aspect::Value) values.push_back(bar->value());
    }
};

class Burn : public ::testing::TestWithParam<rm::board::Edition> {};
INSTANTIATE_TEST_SUITE_P(Editions, Burn, ::testing::Values(rm::board::kStandardEdition, rm::board::kThreeVoltEdition),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Burn, StoresTheRegistersInTheEepromAndRestartsTheChip)
{
    Rig rig(GetParam());
    // Each register holds its own address, so a byte stored in the wrong place shows up in the
    // comparison with the EEPROM.
    for (int a = 0xA9; a <= 0xB8; ++a) rig.chip().poke(a, static_cast<std::uint8_t>(a));
    rig.bench.markDone(rm::workflow::Step::ApplySettings);
    // Switched on by hand, so finding the timer off afterwards is the burn's doing.
    rig.bench.get<rm::ui::Timer>("Timer_adc").setEnabled(true);
    ProgressWatch watch;
    watch.bar = &rig.bench.get<rm::ui::ProgressBar>("ProgressBar");
    rig.bench.form().addObserver(watch);

    EXPECT_TRUE(rig.bench.links().burn().burn());
    // The watch is a local object and dies before the rig, so it has to be taken off the form
    // while it still exists.
    rig.bench.form().removeObserver(watch);
    rig.commands = rig.bench.newCommands();

    for (int a = 0xA9; a <= 0xB8; ++a) EXPECT_EQ(rig.chip().eeprom()[static_cast<std::size_t>(a)], a) << a;
    // Addresses are sent in decimal, 106 being 0x6A, and N is the byte count less one, so N=0
    // writes a single byte.
    EXPECT_TRUE(rig.sent("OWIWA=106N=0D=46"));
    EXPECT_TRUE(rig.sent("OWIWA=0N=0D=36")) << "restart after the burn";
    EXPECT_EQ(rig.bench.status(), kStatusBurnDone);
    EXPECT_EQ(rig.burnButton().backColor(), kGreen);
    EXPECT_TRUE(rig.burnButton().enabled());
    for (const char* b : {"Command_WR_ACT", "Command_OWI_READ", "Command_set_ok"})
        EXPECT_EQ(rig.bench.button(b).backColor(), kButtonFace) << b;
    EXPECT_FALSE(rig.bench.get<rm::ui::Timer>("Timer_adc").enabled());
    EXPECT_EQ(rig.bench.image()[0x6A], 0);
    // The bar moved through the burn and is back at 0.
    EXPECT_GE(std::count_if(watch.values.begin(), watch.values.end(), [](double v) { return v > 0; }), 3);
    EXPECT_EQ(watch.values.back(), 0);
}

// Whatever stops the burn from completing, the outcome is the same: false, a red but usable
// button, one message text, an empty progress bar and no restart of the chip.
TEST_P(Burn, FailsWithinItsBoundWhenTheChipNeverReportsTheBurnDone)
{
    struct Case {
        const char* what;
        std::function<void(Rig&)> fault;
    };
    const Case kCases[] = {
        {"EE_PROG stays busy",
         [](Rig& r) {
             rmsim::Misbehaviour busy;
             busy.onlyFor = "OWIRA=106";
             busy.answer = "46";
             r.bench.tool().misbehave(busy);
         }},
        {"the link dies after the burn starts",
         [](Rig& r) {
             rmsim::Misbehaviour dead;
             dead.answer = "Err";
             // Lets seven commands through before the fault begins. The number depends on how many
             // commands the burn sends up to that write, so adding or removing one there means
             // changing it here and in the next case.
             r.bench.tool().misbehave(rmsim::Misbehaviour{}, 7);  // up to the write of EE_PROG
             r.bench.tool().thenMisbehave(dead);
         }},
        {"the tool goes silent after the burn starts",
         [](Rig& r) {
             rmsim::Misbehaviour silent;
             silent.silent = true;
             r.bench.tool().misbehave(rmsim::Misbehaviour{}, 7);
             r.bench.tool().thenMisbehave(silent);
         }},
    };
    for (const Case& c : kCases) {
        // The rig is built before the fault is set, so selection and activation succeed and only
        // the burn meets the fault.
        Rig rig(GetParam());
        c.fault(rig);
        EXPECT_FALSE(rig.bench.links().burn().burn()) << c.what;
        rig.commands = rig.bench.newCommands();
        EXPECT_LT(rig.elapsed(), 60'000) << c.what;
        EXPECT_EQ(rig.burnButton().backColor(), kRed) << c.what;
        EXPECT_TRUE(rig.burnButton().enabled()) << c.what;
        EXPECT_EQ(rig.bench.messages.last(), kMessageBurnFailed) << c.what;
        EXPECT_FALSE(rig.sent("OWIWA=0N=0D=36")) << c.what << ": no restart";
        EXPECT_EQ(rig.bench.get<rm::ui::ProgressBar>("ProgressBar").value(), 0) << c.what;
        // No timer or wait may stay queued after the failure.
        EXPECT_EQ(rig.bench.loop.pendingEvents(), 0u) << c.what;
    }
}

TEST_P(Burn, AChipOutOfOwiModeGetsOnlyTheFirstWrite)
{
    Rig rig(GetParam());
    rig.chip().setChipStateValue(128);
    rig.burnButton().click();
    rig.commands = rig.bench.newCommands();
    int writes = 0;
    // Finding the prefix at position 0 counts write commands only; reads begin with "OWIR".
    for (const auto& c : rig.commands) writes += c.rfind("OWIW", 0) == 0 ? 1 : 0;
    EXPECT_EQ(writes, 1);
    // Address 48 is 0x30. This write goes out before the chip's state is known, and the burn stops
    // once the state turns out wrong.
    EXPECT_TRUE(rig.sent("OWIWA=48N=0D=0"));
    EXPECT_EQ(rig.bench.status(), kStatusConnectionFailed);
    EXPECT_EQ(rig.burnButton().backColor(), kRed);
    EXPECT_TRUE(rig.bench.messages.messages().empty());
}

// ---------------------------------------------------------------------------
// DAC test output

TEST_P(Burn, DacOutputDrivesTheValueOrRefusesIt)
{
    struct Case {
        const char* text;
        int value;  // −1: refused
    };
    // Fractions are rounded to the nearest whole number, halves to the even one: 4660.5 gives 4660
    // and 4661.5 gives 4662. Values outside 0 to 65535 are refused.
    const Case kCases[] = {{"4660", 0x1234}, {"65535", 0xFFFF}, {"0", 0},         {"4660.5", 4660},
                           {"4661.5", 4662}, {"65536", -1},     {"-1", -1},       {"70000.2", -1}};
    for (const Case& c : kCases) {
        Rig rig(GetParam());
        rig.bench.list("Combo_quit_owi_cnt").setListIndex(20);
        rig.bench.box("Text_dac").setText(c.text);
        rig.bench.button("Command_dac__wr").click();
        rig.commands = rig.bench.newCommands();
        if (c.value < 0) {
            // The range is checked before anything is sent, so a refused value leaves the chip
            // untouched.
            EXPECT_TRUE(rig.commands.empty()) << c.text;
            EXPECT_EQ(rig.bench.messages.last(), kMessageDacValueRange) << c.text;
            continue;
        }
        // The value is split into a high and a low byte: 4660 is 0x1234, so 0x12 goes to address
        // 0x12 and 0x34 to 0x13.
        EXPECT_EQ(rig.chip().peek(0x12), c.value >> 8) << c.text;
        EXPECT_EQ(rig.chip().peek(0x13), c.value & 0xFF) << c.text;
        EXPECT_EQ(rig.chip().peek(0x62), 20) << c.text;
        EXPECT_EQ(rig.chip().peek(0xA5), 0x01) << c.text;
        EXPECT_TRUE(rig.chip().inDacTest()) << c.text;
        EXPECT_EQ(rig.bench.image()[0x61], 0) << c.text;
        EXPECT_TRUE(rig.bench.messages.messages().empty()) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Communication test

TEST_P(Burn, CommunicationTestRunsUntilPressedAgain)
{
    Rig rig(GetParam());
    auto& button = rig.bench.button("Command_DAC_WRITE");
    rig.bench.box("Text_dac").setText("4660");
    // The operator's second press waits until the first pass is over.
    rig.bench.loop.post([&button] { button.click(); });
    button.click();

    EXPECT_TRUE(rig.bench.messages.messages().empty());
    EXPECT_EQ(rig.chip().peek(0x30), 3);
    EXPECT_EQ(rig.chip().peek(0xA5), 1);
    EXPECT_EQ(rig.chip().peek(0x12), 0x12);
    EXPECT_EQ(rig.bench.image()[0x61], 0);
    // The status text begins with the elapsed seconds, which readNumber takes from it.
    const double seconds = rm::link::readNumber(rig.bench.status());
    EXPECT_GT(seconds, 0.0) << rig.bench.status();
    EXPECT_LT(rig.elapsed(), 20'000) << "one pass";
    // A new press starts a new test.
    int passes = 0;
    rig.bench.messages.onMessage = [](const std::string&) {};
    rig.bench.loop.post([&button, &passes] {
        ++passes;
        button.click();
    });
    button.click();
    EXPECT_EQ(passes, 1);
}

TEST_P(Burn, CommunicationTestShowsAMessagePerFailedCheck)
{
    Rig rig(GetParam());
    auto& button = rig.bench.button("Command_DAC_WRITE");
    rig.chip().poke(0x30, 0);
    // Freezing keeps the 0 even when the test writes the register, so the fault lasts through each
    // pass.
    rig.chip().freeze(0x30);  // RUN_MODE stays 0: both continuous-mode checks fail
    rig.bench.messages.onMessage = [&](const std::string&) {
        // Each pass shows two messages, so the third is the first of the second pass. Stopping
        // there proves that failed checks do not end the test by themselves.
        if (rig.bench.messages.messages().size() == 3) rig.bench.loop.post([&button] { button.click(); });
    };
    button.click();

    // The press that stops the test is seen before the next check's message.
    EXPECT_EQ(rig.bench.messages.messages(),
              (std::vector<std::string>{kMessageContinuousValueError, kMessageRunModeValueError,
                                        kMessageContinuousValueError}));
}

TEST_P(Burn, CommunicationTestEndsWhenTheChipCannotBeWoken)
{
    Rig rig(GetParam());
    rig.chip().setFault(rmsim::ChipFault::AnswersErr);
    rig.bench.button("Command_DAC_WRITE").click();
    // A chip that cannot be woken ends the test without a second press, and within a bounded time.
    EXPECT_LT(rig.elapsed(), 10'000);
    // The activation says why, once.
    EXPECT_EQ(rig.bench.messages.messages().size(), 1u);
    EXPECT_EQ(rig.bench.loop.pendingEvents(), 0u);
}

}  // namespace
