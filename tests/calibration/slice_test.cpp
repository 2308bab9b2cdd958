// The first slice from button to chip and back, in both editions: the
// operator marks "电流", activates the communication and the whole block
// lands in the memory image, the grid and the option lists.
#include <gtest/gtest.h>

#include <memory>

#include "calibration/output_target.h"
#include "chip/memory_grid.h"
#include "link/numtext.h"
#include "fixtures/program_bench.h"

namespace {

using rm::ui::kGreen;

class Slice : public ::testing::TestWithParam<rm::board::Edition> {
protected:
    Slice() : rig(GetParam()) { rig.startUp(); }

    rmtest::ProgramBench rig;
};

INSTANTIATE_TEST_SUITE_P(Editions, Slice, ::testing::Values(rm::board::kStandardEdition, rm::board::kThreeVoltEdition),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Slice, CurrentTargetThenActivationReadsTheChip)
{
    auto& board = rig.tool().chip();
    board.poke(0xA7, 40);  // the board's own clamps
    board.poke(0xA8, 80);

    rig.button("Command_dianliu").click();
    EXPECT_EQ(rig.newCommands(), std::vector<std::string>{"AVS_MA0"});
    EXPECT_EQ(rig.list("Combo_CLAMPH").list(0), "24.000");
    EXPECT_EQ(rig.list("Combo_CLAMPL").list(255), "11.953");

    rig.button("Command_WR_ACT").click();
    const auto commands = rig.newCommands();
    int blocks = 0;
    for (int a = 0x80; a <= 0xD8; a += 4)
        blocks += static_cast<int>(std::count(commands.begin(), commands.end(),
                                              "OWIRA=" + std::to_string(a) + "N=3"));
    EXPECT_EQ(blocks, 23);
    EXPECT_EQ(rig.button("Command_WR_ACT").backColor(), kGreen);
    EXPECT_EQ(rig.button("Command_OWI_READ").backColor(), kGreen);
    EXPECT_EQ(rig.status(), "读取成功！");

    for (int a = 0x80; a <= 0xDB; ++a) {
        if (a >= 0xC5 && a <= 0xC8 && !GetParam().threeVolt()) continue;
        EXPECT_EQ(rig.image()[static_cast<std::uint8_t>(a)], board.peek(a)) << std::hex << a;
    }
    // The chip identity is in the image and on the grid.
    EXPECT_EQ(rig.image().u24(rm::workflow::addr::CHIP_ID + 1) | std::uint32_t{rig.image()[rm::workflow::addr::CHIP_ID]} << 24,
              board.identity());
    EXPECT_EQ(rig.get<rm::ui::Grid>("MSFlexGrid2").textMatrix(14, 2), rm::link::hexText(board.peek(0xD1)));
    // The clamp bytes are shown on the 24 mA scale and keep their values.
    EXPECT_EQ(rig.list("Combo_CLAMPH").text(), "22.125");
    EXPECT_EQ(rig.list("Combo_CLAMPL").text(), "3.750");
    EXPECT_EQ(rig.image()[0xA7], 40);
    EXPECT_EQ(rig.image()[0xA8], 80);
    EXPECT_EQ(rig.list("Combo_sp_pga").text(), "24");
    EXPECT_TRUE(rig.get<rm::ui::Timer>("Timer_amp").enabled());
    EXPECT_FALSE(rig.get<rm::ui::Timer>("Timer_VOT").enabled());
}

}  // namespace
