/*
 * Checks how a window's design sizes are recorded and later used to resize it. Each control with a
 * place on screen gets its position and font size written into its tag as text; relayout reads the
 * new client size against the design size and scales every control from that record. Tab pages are
 * the exception, as their left edge follows the selected tab. The record therefore has to be taken
 * once, after the controls are complete and before the first resize.
 */
#include <gtest/gtest.h>

#include "ui/ui.h"
#include "fixtures/virtual_clock.h"

namespace {

using namespace rm::ui;

TEST(DesignRecord, FormatsAndParsesTheFiveNumbers)
{
    struct Case {
        DesignGeometry geometry;
        const char* text;
    };
    const Case cases[] = {
        {{{1200, 360, 2415, 1095}, 9.0}, "1200 360 2415 1095 9"},
        {{{-75000, 0, 14460, 7600}, 10.5}, "-75000 0 14460 7600 10.5"},
        {{{120, 8400, 14460, 255}, std::nullopt}, "120 8400 14460 255 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDesignRecord(c.geometry), c.text);
        EXPECT_EQ(parseDesignRecord(c.text), c.geometry) << c.text;
    }
    // "1 2 3 4" lacks that last space and so has four fields, while the double space in the last
    // text makes an empty second field.
    for (const char* bad : {"", "1 2 3 4", "1 2 3 4 5 6", "a 2 3 4 9", "1  2 3 4"})
        EXPECT_FALSE(parseDesignRecord(bad)) << '"' << bad << '"';
}

TEST(DesignRecord, ScalesPositionsToTheNearestTwipAndFontsByHeight)
{
    const DesignGeometry d{{1000, 300, 1215, 375}, 9.0};
    EXPECT_EQ(scaleDesign(d, 2.0, 1.0), (DesignGeometry{{2000, 300, 2430, 375}, 9.0}));
    // Halves round up: 1215 * 0.5 = 607.5 becomes 608 and 375 * 1.5 = 562.5 becomes 563. The font
    // follows the height factor alone, 9 * 1.5 = 13.5.
    EXPECT_EQ(scaleDesign(d, 0.5, 1.5), (DesignGeometry{{500, 450, 608, 563}, 13.5}));
    EXPECT_EQ(scaleDesign({{10, 10, 10, 10}, std::nullopt}, 1.0, 2.0), (DesignGeometry{{10, 20, 10, 20}, std::nullopt}));
}

struct MainWindow : ::testing::Test {
    rmtest::VirtualClock clock;
    VirtualEventLoop loop{clock};
    Window form{loop, "frmTest", "", 14700, 8865};
    TabControl& tabs = form.add<TabControl>("SSTab1", {0, 0, 14700, 8200});
    PictureBox* pages[4]{};
    CommandButton* button = nullptr;
    ProgressBar* progress = nullptr;
    Timer* timer = nullptr;

    void SetUp() override
    {
        for (int t = 0; t < 4; ++t) {
            tabs.addTab("tab " + std::to_string(t));
            // Only page 0 starts in view; the others are parked off screen, and that parked
            // position is also what their record holds.
            pages[t] = &tabs.add<PictureBox>("Picture" + std::to_string(t), Rect{t == 0 ? 0 : kOffScreenLeft, 360, 14600, 7800});
            tabs.setPage(t, *pages[t]);
        }
        auto& frame = pages[1]->add<Frame>("Frame1", "串口选择       第1步", {120, 120, 2400, 1200});
        button = &frame.add<CommandButton>("Command_LJ_EVM", "连接RM38", {240, 600, 1215, 375});
        button->setFontSize(10.5);
        progress = &form.add<ProgressBar>("ProgressBar", Rect{0, 8250, 14700, 255});
        timer = &form.add<Timer>("Timer_adc", 200);
        tabs.onClick = [this](int) { placePages(tabs); };
        // Comes last because it records what exists at this moment, including the font size set
        // above.
        recordDesignGeometry(form);
    }
};

TEST_F(MainWindow, RecordGoesIntoTheTags)
{
    // A timer has no place on screen and keeps an empty tag; the progress bar has a place but no
    // font.
    EXPECT_EQ(button->tag(), "240 600 1215 375 10.5");
    EXPECT_EQ(progress->tag(), "0 8250 14700 255 ");
    EXPECT_EQ(timer->tag(), "");
    EXPECT_EQ(form.designClientWidth(), 14700);
    EXPECT_EQ(form.designClientHeight(), 8865);
}

TEST_F(MainWindow, DesignSizeLeavesEveryControlWhereItWas)
{
    tabs.setSelectedTab(1);
    std::vector<Rect> before;
    for (Control* c : form.controls()) before.push_back(c->geometry());
    relayout(form);
    std::size_t i = 0;
    for (Control* c : form.controls()) {
        // Page pictures are left out because their left edge depends on the selected tab; page 1
        // is checked separately below.
        if (c->name().rfind("Picture", 0) != 0) {
            EXPECT_EQ(c->geometry(), before[i]) << c->name();
        }
        ++i;
    }
    EXPECT_EQ(button->fontSize(), 10.5);
    EXPECT_EQ(pages[1]->left(), 0);
}

TEST_F(MainWindow, TwiceTheWidthDoublesLeftAndWidthOnly)
{
    form.setClientSize(2 * 14700, 8865);
    // The factors are 2 for width and 1 for height, so left goes from 240 to 480 while top, height
    // and font stay.
    relayout(form);
    EXPECT_EQ(button->geometry(), (Rect{480, 600, 2430, 375}));
    EXPECT_EQ(button->fontSize(), 10.5);
    EXPECT_EQ(progress->geometry(), (Rect{0, 8250, 29400, 255}));
    EXPECT_EQ(tabs.geometry(), (Rect{0, 0, 29400, 8200}));
    EXPECT_EQ(pages[0]->geometry(), (Rect{0, 360, 29200, 7800}));
}

TEST_F(MainWindow, UnselectedPagesSitOffScreen)
{
    relayout(form);
    tabs.setSelectedTab(2);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(pages[t]->left(), t == 2 ? 0 : kOffScreenLeft) << t;
    form.setClientSize(14700, 2 * 8865);
    // Page 2 was recorded off screen, so scaling its record alone would lose the selected page; it
    // has to end at 0. The font doubles with the height, 10.5 to 21.
    relayout(form);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(pages[t]->left(), t == 2 ? 0 : kOffScreenLeft) << t;
    EXPECT_EQ(button->fontSize(), 21.0);
}

TEST(GridSpace, SharesWidthAndHeightEvenly)
{
    rmtest::VirtualClock clock;
    VirtualEventLoop loop{clock};
    Window form{loop, "frmTest"};
    auto& grid = form.add<Grid>("MSFlexGrid2", 17, 17, Rect{0, 0, 6000, 4000});
    // The second and third arguments are taken off the width and the height, and the rest is
    // divided by the 17 columns or rows plus the extra share given last.
    shareGridSpace(grid, 68, 84, 0.5);
    EXPECT_EQ(grid.colWidth(0), 339);   // 5932 / 17.5 = 338.97
    EXPECT_EQ(grid.rowHeight(16), 224);  // 3916 / 17.5 = 223.77
    shareGridSpace(grid, 0, 0, 0.18);
    EXPECT_EQ(grid.colWidth(16), 349);  // 6000 / 17.18 = 349.24
    EXPECT_EQ(grid.rowHeight(0), 233);  // 4000 / 17.18 = 232.83
}

}  // namespace
