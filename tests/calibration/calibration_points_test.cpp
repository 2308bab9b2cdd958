// The calibration grid: which cells the point counts enable, the equal
// division of the standard values and the pressure "采集".
#include <gtest/gtest.h>

#include "calibration/calibration_points.h"
#include "fixtures/program_bench.h"

namespace {

using rm::ui::CommandButton;
using rm::ui::TextBox;
using rm::board::Target;

TEST(EqualDivision, KnownAnswers)
{
    using Texts = std::array<std::string, 4>;
    EXPECT_EQ(rm::calibration::dividedValues(4, 20, 2), (Texts{"4.000", "20.000", "0", "0"}));
    EXPECT_EQ(rm::calibration::dividedValues(4, 20, 3), (Texts{"4.000", "12.000", "20.000", "0"}));
    EXPECT_EQ(rm::calibration::dividedValues(4, 20, 4), (Texts{"4.000", "9.333", "14.667", "20.000"}));
    EXPECT_EQ(rm::calibration::dividedValues(0.5, 4.5, 3), (Texts{"0.500", "2.500", "4.500", "0"}));
    EXPECT_EQ(rm::calibration::dividedValues(4, 20, 0), (Texts{"0", "0", "0", "0"}));  // no count
}

struct Grid : ::testing::Test {
    Grid() { bench.startUp(); }
    std::string standard(int j) { return bench.form().array<TextBox>("Text_ds")[j].text(); }
    bool cellEnabled(int row, int j)
    {
        const std::string r = std::to_string(row);
        const bool box = bench.form().array<TextBox>("Text_temp_" + r)[j].enabled();
        EXPECT_EQ(bench.form().array<CommandButton>("Command_padc_cj" + r)[j].enabled(), box) << row << "," << j;
        return box;
    }
    rmtest::ProgramBench bench;
};

TEST_F(Grid, TheMarkedTargetsEndValuesAreDividedAndCopiedToTheRangeFields)
{
    bench.box("Text_bs_ajl").setText("4");
    bench.box("Text_bs_ajh").setText("20");
    bench.box("Text_bs_vjl").setText("0.5");
    bench.box("Text_bs_vjh").setText("4.5");
    bench.mark(Target::Current);
    bench.list("Combo_jz_ylnum").setListIndex(1);  // 3 points
    EXPECT_EQ(standard(0), "4.000");
    EXPECT_EQ(standard(1), "12.000");
    EXPECT_EQ(standard(2), "20.000");
    EXPECT_EQ(standard(3), "0");
    EXPECT_EQ(bench.box("LP0").text(), "4");
    EXPECT_EQ(bench.box("HP0").text(), "20");
    EXPECT_TRUE(bench.get<rm::ui::Frame>("Frame_4").enabled());

    // An RTD voltage output (PT100 beside 10V): the voltage block wins.
    bench.mark(Target::Pt100);
    bench.mark(Target::Volt10);
    bench.button("Command_auto_wbds").click();
    EXPECT_EQ(standard(1), "2.500");
    EXPECT_EQ(bench.box("HP0").text(), "4.5");
}

TEST_F(Grid, CountsEnableTheirCellsAndOnlyOneTemperaturePointIsAccepted)
{
    bench.list("Combo_jz_ylnum").setListIndex(2);  // 4 points
    for (int j = 0; j < 4; ++j) {
        EXPECT_TRUE(cellEnabled(0, j));
        EXPECT_FALSE(cellEnabled(1, j));
        EXPECT_FALSE(cellEnabled(2, j));
    }
    auto& temperatureButtons = bench.form().array<CommandButton>("Command_temp_cj");
    EXPECT_TRUE(temperatureButtons[0].enabled());
    EXPECT_FALSE(temperatureButtons[1].enabled());

    bench.list("Combo_jz_temnum").setListIndex(2);  // "3"
    EXPECT_EQ(bench.messages.messages().back(), rm::calibration::kMessageOneTemperaturePoint);
    EXPECT_EQ(bench.list("Combo_jz_temnum").text(), "1");
    EXPECT_FALSE(cellEnabled(1, 0));

    bench.list("Combo_jz_ylnum").setListIndex(0);  // 2 points
    EXPECT_TRUE(cellEnabled(0, 1));
    EXPECT_FALSE(cellEnabled(0, 2));
    EXPECT_FALSE(bench.form().array<TextBox>("Text_ds")[2].enabled());
}

// The poll has not read: the press says so and leaves the cell as it was,
// whatever the reading held before.
TEST_F(Grid, PressureCollectTakesNothingThePollHasNotRead)
{
    auto& cell = bench.form().array<TextBox>("Text_temp_0")[1];
    const std::string kept = cell.text();
    bench.main->state().latestPadc = -123456;
    bench.form().array<CommandButton>("Command_padc_cj0")[1].click();
    EXPECT_EQ(cell.text(), kept);
    EXPECT_EQ(bench.messages.last(), rm::calibration::kMessageAdcNotRunning);
}

}  // namespace
