// The calibration grid: which cells the point counts enable, the equal
// division of the standard values, the pressure "采集" and the point
// table the grid shows.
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

TEST(GridEntry, ReadsABoxAsTheProgramAlwaysHas)
{
    using Kind = rm::workflow::GridEntry::Kind;
    struct Case {
        const char* text;
        Kind kind;
        double value;
    };
    for (const Case& c : {Case{"4.000", Kind::Number, 4.0}, Case{"", Kind::Empty, 0.0}, Case{"12abc", Kind::NotNumber, 12.0},
                          Case{"abc", Kind::NotNumber, 0.0}, Case{"-5581190", Kind::Number, -5581190.0}}) {
        const rm::workflow::GridEntry e = rm::workflow::GridEntry::of(c.text);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_DOUBLE_EQ(e.value, c.value) << c.text;
    }
}

// The table follows the grid both ways: what is typed comes back as a
// number (or as no number), words from the chip are marked collected, and a
// typed word is not.
TEST_F(Grid, TheTableHoldsWhatTheGridShowsAndWhichWordsCameFromTheChip)
{
    const rm::workflow::PointTable& table = bench.links().points().table();
    auto& cell = bench.form().array<TextBox>("Text_temp_0")[1];

    bench.links().points().setRowWords(0, {5581190, -42});
    EXPECT_EQ(cell.text(), "-42");
    EXPECT_EQ(table.readings[0][1], rm::workflow::GridEntry::number(-42));
    EXPECT_TRUE(table.collected[0][0]);
    EXPECT_TRUE(table.collected[0][1]);

    cell.setText("12abc");  // the operator types over a collected word
    EXPECT_EQ(table.readings[0][1].kind, rm::workflow::GridEntry::Kind::NotNumber);
    EXPECT_FALSE(table.collected[0][1]);
    EXPECT_TRUE(table.collected[0][0]);

    bench.form().array<TextBox>("Text_ds")[2].setText("16.5");
    bench.form().array<TextBox>("Text_tem_sj")[0].setText("");
    EXPECT_EQ(table.standard[2], rm::workflow::GridEntry::number(16.5));
    EXPECT_TRUE(table.temperature[0].empty());

    bench.list("Combo_jz_ylnum").setListIndex(2);
    EXPECT_EQ(bench.links().points().table().columns, 4);
    EXPECT_EQ(bench.links().points().table().rows, 1);
}

}  // namespace
