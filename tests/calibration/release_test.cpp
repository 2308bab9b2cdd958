// "释放板卡": the chip leaves OWI mode, the board is switched off, the step
// marks start over and the marked target is selected again.
#include <gtest/gtest.h>

#include "fixtures/program_bench.h"

namespace {

using rm::ui::kButtonFace;
using rm::ui::kGreen;

struct ReleaseBench : ::testing::TestWithParam<rm::board::Edition> {
    ReleaseBench() : bench(GetParam()) { bench.startUp(); }
    // Brings the bench to the state a release has to undo: target marked, chip activated, later
    // steps marked as done and the ADC poll running. Dropping the commands leaves only those of
    // the release for the test to read.
    void activate(const char* target)
    {
        bench.button(target).click();
        bench.button("Command_WR_ACT").click();
        bench.markDone(rm::workflow::Step::DacCalibration);
        bench.markDone(rm::workflow::Step::ApplySettings);
        bench.links().adcPoll().start();
        bench.newCommands();
    }
    // Returns what was sent after the power-off. If that command is absent the result is a marker
    // text, because an empty list is the valid outcome for 10 V and would hide the failure.
    std::vector<std::string> afterPowerOff()
    {
        const auto all = bench.newCommands();
        auto it = std::find(all.begin(), all.end(), "POWER_OFF!");
        return it == all.end() ? std::vector<std::string>{"no POWER_OFF!"} : std::vector<std::string>(it + 1, all.end());
    }
    rmtest::ProgramBench bench;
};

TEST_P(ReleaseBench, PowersTheBoardOffAndStartsTheMarksOver)
{
    // The current target must be selected again through its command after the power-off, since its
    // mark alone does not switch the tool.
    activate("Command_dianliu");
    bench.button("Command_BS_JZ_END").click();
    EXPECT_FALSE(bench.tool().chip().powered());
    EXPECT_FALSE(bench.get<rm::ui::Timer>("Timer_adc").enabled());
    EXPECT_EQ(bench.tool().chip().peek(0x62), 0);
    EXPECT_EQ(bench.image()[0x61], 0);
    for (const char* b : {"Command_OWI_READ", "Command_WR_ACT", "Command_set_ok", "Command_dac_jz"})
        EXPECT_EQ(bench.button(b).backColor(), kButtonFace) << b;
    EXPECT_EQ(afterPowerOff(), std::vector<std::string>{"AVS_MA0"});
    EXPECT_EQ(bench.button("Command_dianliu").backColor(), kGreen);

    // 10V is not selected again and keeps its mark.
    activate("Command_10V");
    bench.button("Command_BS_JZ_END").click();
    EXPECT_EQ(afterPowerOff(), std::vector<std::string>{});
    EXPECT_EQ(bench.button("Command_10V").backColor(), kGreen);
}

TEST_P(ReleaseBench, ADeadLinkEndsTheReleaseSilently)
{
    activate("Command_dianliu");
    bench.tool().chip().setFault(rmsim::ChipFault::AnswersErr);
    // Measured on the bench's clock, so the limit of 1000 ticks covers only the release itself.
    const std::int64_t start = bench.clock.ticks();
    bench.button("Command_BS_JZ_END").click();
    EXPECT_LT(bench.clock.ticks() - start, 1000);
    // The release stops before the power-off, so the board stays powered and the step marks stay
    // green.
    EXPECT_TRUE(bench.tool().chip().powered());
    EXPECT_EQ(bench.button("Command_dac_jz").backColor(), kGreen);
    EXPECT_TRUE(bench.messages.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Editions, ReleaseBench, ::testing::Values(rm::board::kStandardEdition, rm::board::kThreeVoltEdition));

}  // namespace
