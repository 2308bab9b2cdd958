// The calibration grid as the line sets it: more temperature rows than the
// window accepts, each with its temperature, and the standard values; the
// window itself still refuses a second row.
#include <gtest/gtest.h>

#include "calibration/calibration_points.h"
#include "coefficients/computation_steps.h"
#include "ui/control_array.h"
#include "fixtures/program_bench.h"

namespace {

using rm::ui::CommandButton;
using rm::ui::TextBox;

TEST(LineGrid, RowsAndStandardValuesSetWholeWhileTheWindowStillRefusesASecondRow)
{
    rmtest::ProgramBench bench;
    bench.startUp();
    rm::workflow::PointGrid& grid = bench.links().points();
    grid.setPressureCountIndex(1);  // 3 columns
    grid.setTemperatureRows({-20.0, 25.0, 85.5});
    grid.setStandardValues({4.0, 12.5, 20.0});
    bench.messages.clear();

    const rm::coefficients::GridValues g = rm::coefficients::readGrid(bench.links().points().table());
    EXPECT_EQ(g.rows, 3);
    EXPECT_EQ(g.columns, 3);
    EXPECT_EQ(g.temperature, (std::array<double, 3>{-20.0, 25.0, 85.5}));
    EXPECT_EQ(g.standard, (std::array<double, 4>{4.0, 12.5, 20.0, 0.0}));
    EXPECT_EQ(bench.form().array<TextBox>("Text_ds")[1].text(), "12.500");
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(bench.form().array<CommandButton>("Command_padc_cj" + std::to_string(r))[2].enabled()) << r;
        EXPECT_FALSE(bench.form().array<CommandButton>("Command_padc_cj" + std::to_string(r))[3].enabled()) << r;
        EXPECT_TRUE(bench.form().array<CommandButton>("Command_temp_cj")[r].enabled()) << r;
    }
    EXPECT_TRUE(bench.messages.messages().empty()) << "the line's rows are not refused";

    // The operator's list still takes one row only.
    bench.list("Combo_jz_temnum").setListIndex(1);
    EXPECT_EQ(bench.messages.last(), rm::calibration::kMessageOneTemperaturePoint);
    EXPECT_EQ(bench.list("Combo_jz_temnum").text(), "1");

    // A row's temperature word from the woken chip; one that is not read.
    grid.setTemperatureRows({25.0, 60.0});
    bench.button("Command_dianliu").click();
    ASSERT_TRUE(bench.links().activation().activate());
    EXPECT_TRUE(grid.collectTemperatureWord(1));
    EXPECT_FALSE(bench.form().array<TextBox>("Text_tem_cj")[1].text().empty());
    bench.tool().misbehave({.onlyFor = "OWIRA=9", .answer = "Err"});
    EXPECT_FALSE(grid.collectTemperatureWord(0));
    bench.tool().behave();
    EXPECT_FALSE(grid.collectTemperatureWord(3));
}

}  // namespace
