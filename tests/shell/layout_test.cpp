// The windows built from their tables, the proportional re-layout and the
// page switching of the main window.
#include <gtest/gtest.h>

#include "ui/ui.h"
#include "shell/forms/form_spec.h"
#include "shell/main_layout.h"
#include "shell/window_builder.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::ui;
using rmtest::ProgramBench;

// The parameter is the edition. It decides which tables the windows are built from, so every
// TEST_P below runs once for each edition.
class Built : public ::testing::TestWithParam<rm::board::Edition> {};

TEST_P(Built, EveryControlOfEveryTableIsInItsWindow)
{
    rmtest::VirtualClock clock;
    VirtualEventLoop loop(clock);
    for (const rm::shell::FormSpec* table : rm::shell::formsOf(GetParam())) {
        const auto window = rm::shell::buildWindow(*table, loop);
        EXPECT_EQ(window->caption(), table->caption);
        // Equal counts together with the lookups below find both a control that is missing and one
        // that the table does not name.
        EXPECT_EQ(window->controls().size(), table->controls.size()) << table->name;
        for (const rm::shell::ControlSpec& c : table->controls) {
            const Control* made = window->find(rm::shell::controlKey(c));
            ASSERT_NE(made, nullptr) << rm::shell::controlKey(c);
            EXPECT_EQ(made->index(), c.index);
            // An empty parent in the table means that the control sits directly on the window,
            // which carries the table's name.
            EXPECT_EQ(made->parent()->name(), c.parent.empty() ? table->name : c.parent);
            // Some kinds, such as timers, have no place on the window, so their table entries hold
            // no rectangle to compare.
            if (rm::shell::hasGeometry(c.kind)) {
                EXPECT_EQ(made->geometry(), (Rect{c.left, c.top, c.width, c.height})) << made->name();
            }
            // A negative colour means that the table sets none, and the control's own default is
            // not checked.
            if (c.backColor >= 0) { EXPECT_EQ(made->backColor(), rm::shell::tableColor(c.backColor)); }
        }
    }
}

TEST_P(Built, TheMainWindowHasItsPagesTimersGridAndMenu)
{
    rmtest::VirtualClock clock;
    VirtualEventLoop loop(clock);
    const auto frm = rm::shell::buildWindow(rm::shell::frmTestSpec(GetParam()), loop);
    auto& tabs = frm->get<TabControl>("SSTab1");
    ASSERT_EQ(tabs.tabCount(), 5);  // the fifth: the calibration records
    // Tab t must hold exactly the picture box named "Picture" plus t. Page switching moves these
    // boxes, so a mixed-up pair would show the wrong page.
    for (int t = 0; t < 5; ++t) { EXPECT_EQ(tabs.page(t), frm->find("Picture" + std::to_string(t))); }
    EXPECT_EQ(tabs.selectedTab(), 1);
    EXPECT_FALSE(tabs.tabVisible(2));
    // The frame starts disabled and is enabled by a successful handshake.
    EXPECT_FALSE(frm->get<Frame>("Frame_2").enabled());
    EXPECT_FALSE(frm->get<CommandButton>("Command_find_com").visible());
    EXPECT_EQ(frm->get<Timer>("Timer_adc").interval(), 200);
    EXPECT_FALSE(frm->get<Timer>("Timer_adc").running());
    // Unlike Timer_adc, this timer has no interval in its table. The handshake gives it 200 ms
    // when it starts the poll.
    EXPECT_EQ(frm->get<Timer>("Timer_VOT").interval(), 0);
    // One header row and sixteen data rows, whose headers run from 0000 to 00F0.
    EXPECT_EQ(frm->get<Grid>("MSFlexGrid2").rows(), 17);
    EXPECT_EQ(frm->get<Menu>("Menu_caozuo").items().size(), 2u);
    EXPECT_EQ(frm->array<TextBox>("Text_temp_2").count(), 4);
    EXPECT_EQ(frm->array<CommandButton>("Command_temp_cj").count(), 3);
    EXPECT_TRUE(frm->get<TextBox>("Text_VOL").locked());
    EXPECT_EQ(frm->get<TextBox>("Text_VOL").fontSize(), 18);
    // The button must exist in the three-volt edition and must be absent from the other, so both
    // directions are checked at once.
    EXPECT_EQ(frm->find("Command_juedui_v3") != nullptr, GetParam().threeVolt());
}

// The edition's name becomes the end of the test name. GoogleTest needs it to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Editions, Built, ::testing::Values(rm::board::kStandardEdition, rm::board::kThreeVoltEdition),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameterised tests are registered under "Editions/Built", so this plain test forms a suite
// of its own and runs once.
TEST(Built, TableColoursBecomeModelColours)
{
    // Table colours carry red in the high byte and blue in the low one: 0xFF0000 must become kRed
    // and 0x0000FF kBlue. Grey alone would not reveal swapped bytes.
    EXPECT_EQ(rm::shell::tableColor(0xC0C0C0), rgb(192, 192, 192));
    EXPECT_EQ(rm::shell::tableColor(0x00FF00), kGreen);
    EXPECT_EQ(rm::shell::tableColor(0xFF0000), kRed);
    EXPECT_EQ(rm::shell::tableColor(0x0000FF), kBlue);
}

// The main window after start-up, shown and laid out at `width` × `height`.
struct Shown : ::testing::Test {
    ProgramBench rig;
    void SetUp() override
    {
        rig.build();
        // A fatal failure in SetUp keeps the test body from running on a half-loaded window.
        ASSERT_TRUE(rig.main->load());
        rig.main->show();
    }
    TabControl& tabs() { return rig.get<TabControl>("SSTab1"); }
    Control& page(int t) { return *tabs().page(t); }
};

TEST_F(Shown, ResizingMovesEveryControlByItsDesignGeometry)
{
    Window& w = rig.form();
    const int w0 = w.designClientWidth();
    const int h0 = w.designClientHeight();
    ASSERT_EQ(w0, 14700);
    ASSERT_EQ(h0, 8865);

    // The window goes to 7350 by 2955 and back. If positions were scaled from the current geometry
    // instead of the design record, the rounding of the first step would remain and the comparison
    // would fail.
    w.setClientSize(w0 / 2, h0 / 3);  // anything else first
    w.setClientSize(w0, h0);
    for (Control* c : w.controls()) {
        const auto design = parseDesignRecord(c->tag());
        // Controls without a design record are skipped. So are the picture boxes, because page
        // switching moves them away from their design place.
        if (!design || c->kind() == Kind::PictureBox) continue;
        EXPECT_EQ(c->geometry(), design->rect) << c->name();
        // The font size is optional in the record: a progress bar, for example, has none.
        if (design->fontSize) { EXPECT_DOUBLE_EQ(c->fontSize(), *design->fontSize) << c->name(); }
    }

    // Only the width doubles. Horizontal values must double with it, while vertical values and
    // font sizes stay as designed.
    w.setClientSize(2 * w0, h0);
    for (Control* c : w.controls()) {
        const auto design = parseDesignRecord(c->tag());
        if (!design || c->kind() == Kind::PictureBox) continue;
        EXPECT_EQ(c->left(), 2 * design->rect.left) << c->name();
        EXPECT_EQ(c->width(), 2 * design->rect.width) << c->name();
        EXPECT_EQ(c->top(), design->rect.top) << c->name();
        EXPECT_EQ(c->height(), design->rect.height) << c->name();
        if (design->fontSize) { EXPECT_DOUBLE_EQ(c->fontSize(), *design->fontSize) << c->name(); }
    }
    // The selected page lies at 60 in the design size, so twice the width puts it at 120.
    EXPECT_EQ(page(1).left(), 120);
    EXPECT_EQ(page(1).width(), 2 * 14580);

    // The grid shares its new width among its columns, headers written again.
    auto& grid = rig.get<Grid>("MSFlexGrid2");
    // Seventeen columns of this width take just under 99 percent of the grid, so they fit without
    // running over its edge.
    EXPECT_EQ(grid.colWidth(3), static_cast<int>(std::lround(grid.width() / 17.18)));
    EXPECT_EQ(grid.rowHeight(16), static_cast<int>(std::lround(grid.height() / 17.18)));
    EXPECT_EQ(grid.textMatrix(0, 0), "Addr");
    EXPECT_EQ(grid.textMatrix(0, 16), "F");
    EXPECT_EQ(grid.textMatrix(16, 0), "00F0");
    EXPECT_EQ(grid.colAlignment(5), Alignment::Center);
}

TEST_F(Shown, ShowingTheWindowAtItsDesignSizeLeavesOnlyTheSelectedPageOnScreen)
{
    // The window is still at its design size, so no resize has placed the pages: showing it must
    // do that.
    ASSERT_EQ(rig.form().clientWidth(), rig.form().designClientWidth());
    EXPECT_EQ(page(1).left(), 60);
    for (int t : {0, 2, 3, 4}) { EXPECT_EQ(page(t).left(), kOffScreenLeft) << t; }
}

TEST_F(Shown, OnlyTheSelectedPageIsOnScreen)
{
    // Half as wide again moves the selected page from 60 to 90.
    rig.form().setClientSize(rig.form().designClientWidth() * 3 / 2, rig.form().designClientHeight());
    EXPECT_EQ(tabs().selectedTab(), 1);
    EXPECT_FALSE(tabs().tabVisible(2));
    EXPECT_FALSE(tabs().tabVisible(3));
    // Tab 0 can be clicked although its page is parked off screen. Whether a tab is visible and
    // where its page lies are separate things.
    EXPECT_TRUE(tabs().tabVisible(0));
    EXPECT_EQ(page(1).left(), 90);
    for (int t : {0, 2, 3}) { EXPECT_EQ(page(t).left(), kOffScreenLeft) << t; }

    tabs().setSelectedTab(0);  // the operator's click on tab 0
    // Selecting a tab puts its page at 0, while a re-layout puts it at its scaled design place, as
    // with the 90 above. The left edge thus depends on which of the two happened last.
    EXPECT_EQ(page(0).left(), 0);
    for (int t : {1, 2, 3}) { EXPECT_EQ(page(t).left(), kOffScreenLeft) << t; }
    tabs().setSelectedTab(1);
    EXPECT_EQ(page(1).left(), 0);
    for (int t : {0, 2, 3}) { EXPECT_EQ(page(t).left(), kOffScreenLeft) << t; }
}

TEST(GridHeaders, RowHeadersAreFourHexDigits)
{
    // Row r stands for address (r - 1) * 16, as row 0 holds the column headers. Row 11 gives 160,
    // which is 00A0.
    EXPECT_EQ(rm::shell::gridRowHeader(1), "0000");
    EXPECT_EQ(rm::shell::gridRowHeader(2), "0010");
    EXPECT_EQ(rm::shell::gridRowHeader(11), "00A0");
    EXPECT_EQ(rm::shell::gridRowHeader(16), "00F0");
}

}  // namespace
