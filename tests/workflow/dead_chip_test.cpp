// A chip that stops answering in the middle of each step of the operator's
// sequence: the step ends within a bounded time, and once it has ended
// nothing goes on asking the chip (the ADC poll gives up after its failed
// reads). Halfway is measured on a board that answers throughout.
#include <gtest/gtest.h>

#include <functional>

#include "operator.h"

namespace {

using rmtest::Operator;

struct Step {
    const char* name;
    const char* button;
    // The steps the operator has taken before this one.
    std::function<void(Operator&)> before;
    // The mark the step's button is left with.
    rm::ui::Color mark;
};

const Step kSteps[] = {
    {"activation", "Command_WR_ACT", [](Operator&) {}, rm::ui::kButtonFace},
    {"DAC calibration", "Command_dac_jz", [](Operator& op) { op.activate(); }, rm::ui::kRed},
    {"apply settings", "Command_set_ok",
     [](Operator& op) {
         op.activate();
         op.calibrateDac();
         op.activate();
         op.bench.get<rm::ui::OptionButton>("Option_jl_a").click();
         op.bench.button("Command_sensor_tuijian").click();
     },
     rm::ui::kGreen},
    {"automatic gain", "Command_autoset_pga",
     [](Operator& op) {
         op.activate();
         op.calibrateDac();
         op.activate();
         op.settings();
     },
     rm::ui::kRed},
    {"compute and write", "Command_XUJS",
     [](Operator& op) {
         op.toCollect();
         op.collect(3);
     },
     rm::ui::kRed},
    {"release", "Command_BS_JZ_END", [](Operator& op) { op.toCollect(); }, rm::ui::kButtonFace},
};

class DeadChip : public ::testing::TestWithParam<Step> {};

void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

TEST_P(DeadChip, MidwayEndsTheStepAndNothingGoesOnAskingTheChip)
{
    const Step& step = GetParam();
    auto prepared = [&] {
        auto op = std::make_unique<Operator>(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
        op->startUp();
        step.before(*op);
        op->bench.newCommands();
        return op;
    };
    int exchanges = 0;
    {
        auto op = prepared();
        op->bench.button(step.button).click();
        exchanges = rmtest::chipExchanges(op->bench.newCommands());
    }
    ASSERT_GT(exchanges, 1);

    auto op = prepared();
    rmtest::ProgramBench& bench = op->bench;
    rmtest::chipStopsAnsweringAfter(bench.tool(), exchanges / 2);
    const std::int64_t start = bench.clock.ticks();
    bench.button(step.button).click();
    const std::int64_t took = bench.clock.ticks() - start;
    std::printf("[ figures  ] %-18s chip mute after %d of %d exchanges: ended after %lld ms, status \"%s\"\n",
                step.name, exchanges / 2, exchanges, static_cast<long long>(took), bench.status().c_str());
    EXPECT_LT(took, 60'000) << "the step ends";
    EXPECT_TRUE(bench.button(step.button).enabled());
    EXPECT_EQ(bench.get<rm::ui::ProgressBar>("ProgressBar").value(), 0);
    EXPECT_EQ(bench.button(step.button).backColor(), step.mark);
    if (std::string(step.button) == "Command_XUJS") {
        EXPECT_EQ(bench.status(), "读取失败，不能连接变送器！") << "the board was not burnt";
    }

    // The ADC poll, if the step left it running, stops after its failed reads.
    bench.loop.advance(20'000);
    bench.newCommands();
    bench.loop.advance(20'000);
    EXPECT_EQ(rmtest::chipExchanges(bench.newCommands()), 0) << "nothing goes on asking the chip";
    EXPECT_FALSE(bench.get<rm::ui::Timer>("Timer_adc").enabled());
}

INSTANTIATE_TEST_SUITE_P(Steps, DeadChip, ::testing::ValuesIn(kSteps), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (*p != ' ') name += *p;
    return name;
});

}  // namespace
