/*
 * Builds controls inside a window, drives them through setters and simulated clicks, and checks
 * both the state read back and the handlers that ran. The window hangs on an event loop fed by a
 * virtual clock, so timer results do not depend on real time. Much of what is pinned down is which
 * setters raise events: text, list index, caption and tab selection do so on a real change, while
 * option button and check box values stay silent until a click. The later tests cover lookup by
 * name, observers, and the closing of a window with its design values put back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui.h"
#include "fixtures/virtual_clock.h"

namespace {

using namespace rm::ui;

// The members are declared in order of dependence: the loop refers to the clock and the window to
// the loop. Destruction runs in reverse, so the window goes while its loop still exists.
struct Form : ::testing::Test {
    rmtest::VirtualClock clock;
    VirtualEventLoop loop{clock};
    Window form{loop, "frmTest", "电路板校准软件  V1.04", 14700, 8865};
};

TEST_F(Form, ButtonBackColourReadsBackExactlyAsSet)
{
    auto& b = form.add<CommandButton>("Command_WR_ACT", "激活通信", {120, 240, 1215, 375});
    EXPECT_EQ(b.backColor(), kButtonFace);
    // The system colour goes through the same round trip as plain ones, so the getter has to hand
    // back the stored value and not the colour it would be drawn with.
    for (Color c : {kGreen, kRed, kButtonFace, rgb(1, 2, 3)}) {
        b.setBackColor(c);
        EXPECT_EQ(b.backColor(), c);
    }
    // Red sits in the lowest byte, so pure red is 0x0000FF; code that expects red in the highest
    // byte would swap red and blue.
    EXPECT_EQ(kGreen.value, 0x00FF00u);
    EXPECT_EQ(kRed.value, 0x0000FFu);
    EXPECT_TRUE(kButtonFace.isSystem());
    EXPECT_NE(kButtonFace, kGreen);
}

TEST_F(Form, ListIndexAndTextSetByProgramRaiseChangeOnlyWhenTheyChange)
{
    auto& list = form.add<ComboBox>("Combo_GAIN_P", {0, 0, 1000, 300});
    int changes = 0;
    list.onChange = [&] { ++changes; };
    // Filling the list selects nothing: the index stays -1 and no change is raised.
    for (const char* e : {"1", "2", "4", "8"}) list.addItem(e);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(changes, 0);

    list.setListIndex(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.text(), "4");
    list.setListIndex(2);  // already selected
    EXPECT_EQ(changes, 1);

    list.setText("8");  // an entry: selects it
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.listIndex(), 3);
    list.setText("8");
    EXPECT_EQ(changes, 2);

    // A text that matches no entry still counts as a change, and it drops the selection to -1
    // instead of keeping the old index 3.
    list.setText("22.5");  // no entry: shown as it is
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.text(), "22.5");

    // Clearing is silent even though the visible text goes from "22.5" to empty, so a handler that
    // must know of it has to be called by the program.
    list.clear();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(list.text(), "");
    // An empty list has no valid index, not even 0.
    EXPECT_THROW(list.setListIndex(0), std::out_of_range);
}

TEST_F(Form, MirroredListsSettleAfterOneExchange)
{
    auto& a = form.add<ComboBox>("Combo_REF", Rect{});
    auto& b = form.add<ComboBox>("Combo_REF1", Rect{});
    // Both lists need the same entries, because the handlers below copy the index and not the
    // text.
    for (auto* l : {&a, &b})
        for (const char* e : {"x", "y", "z"}) l->addItem(e);
    int fired = 0;
    a.onChange = [&] { ++fired; b.setListIndex(a.listIndex()); };
    b.onChange = [&] { ++fired; a.setListIndex(b.listIndex()); };
    // Setting a to 1 fires its handler, which sets b to 1; b fires and sets a to 1 again, which is
    // no change and ends the exchange after two calls. If an unchanged index raised the event, the
    // two handlers would call each other without end.
    a.setListIndex(1);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(b.listIndex(), 1);
}

TEST_F(Form, TextSetByProgramRaisesChangeAndMayBeReplacedInsideIt)
{
    auto& box = form.add<TextBox>("Text_bs_vjh", "5", {0, 0, 900, 300});
    std::vector<std::string> seen;
    // The new text has to be stored before the handler runs, as the handler reads it back. The
    // inner setText("10") raises a nested change, so "12" is recorded first and "10" second; the
    // nested call finds "10" and stops there.
    box.onChange = [&] {
        seen.push_back(box.text());
        if (box.text() == "12") box.setText("10");
    };
    box.setText("12");
    EXPECT_EQ(seen, (std::vector<std::string>{"12", "10"}));
    EXPECT_EQ(box.text(), "10");
    box.setText("10");
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Form, TextSelectionCountsCharacters)
{
    // The text takes seven bytes in UTF-8 but counts as three characters. A selection from 1 with
    // length 5 is cut to the two characters that remain, and a new text resets both start and
    // length.
    auto& box = form.add<TextBox>("Text2", "电流A", Rect{});
    box.selectAll();
    EXPECT_EQ(box.selLength(), 3);
    box.setSelection(1, 5);
    EXPECT_EQ(box.selLength(), 2);
    EXPECT_EQ(box.selectedText(), "流A");
    box.setText("00");
    EXPECT_EQ(box.selStart(), 0);
    EXPECT_EQ(box.selLength(), 0);
}

TEST_F(Form, DisablingAFrameDisablesEverythingInIt)
{
    auto& frame = form.add<Frame>("Frame2", "目标输出选择    第2步", {0, 0, 5000, 3000});
    auto& inner = frame.add<Frame>("Frame_in", "", {100, 100, 2000, 1000});
    auto& button = inner.add<CommandButton>("Command_dianliu", "电流", {10, 10, 900, 300});
    EXPECT_TRUE(button.effectivelyEnabled());
    // Disabling a container leaves the child's own flag alone and only changes the effective
    // state, which also depends on the containers above it. That is why enabling the frame again
    // brings the button back without touching it, through the inner frame in between.
    frame.setEnabled(false);
    EXPECT_TRUE(button.enabled());
    EXPECT_FALSE(button.effectivelyEnabled());
    EXPECT_FALSE(inner.effectivelyEnabled());
    frame.setEnabled(true);
    EXPECT_TRUE(button.effectivelyEnabled());
    inner.setVisible(false);
    EXPECT_FALSE(button.effectivelyVisible());
}

TEST_F(Form, OptionButtonsOfOneContainerExcludeEachOther)
{
    auto& frame = form.add<Frame>("Frame5", "", Rect{});
    auto& a = frame.add<OptionButton>("Option_jl_a", "恒流", Rect{});
    auto& v = frame.add<OptionButton>("Option_jl_v", "恒压", Rect{});
    // This button belongs to the window and not to the frame, so the choice made within the frame
    // must leave its value at 1.
    auto& elsewhere = form.add<OptionButton>("Option_MA", "电流输出", Rect{});
    elsewhere.setValue(1);
    int clicks = 0;
    v.onClick = [&] { ++clicks; };
    a.setValue(1);
    EXPECT_EQ(clicks, 0);  // setting the value raises nothing
    v.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(v.value(), 1);
    EXPECT_EQ(a.value(), 0);
    EXPECT_EQ(elsewhere.value(), 1);
    // A set option button can also be cleared directly, without another one being chosen.
    v.setValue(0);
    EXPECT_EQ(v.value(), 0);
}

TEST_F(Form, CheckBoxValueReadsBackAndClickFlipsIt)
{
    auto& check = form.add<CheckBox>("Check_yz", "校准后验证", Rect{});
    int clicks = 0;
    check.onClick = [&] { ++clicks; };
    // Setting the value raises no click, so a program can preset the box without running its
    // handler. A click flips 1 to 0 first and reports once.
    check.setValue(1);
    EXPECT_EQ(check.value(), 1);
    EXPECT_EQ(clicks, 0);
    check.click();
    EXPECT_EQ(check.value(), 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Form, LabelChangeFollowsItsCaption)
{
    auto& label = form.add<Label>("Label7", "", Rect{});
    int changes = 0;
    label.onChange = [&] { ++changes; };
    label.setCaption("12.000mA");
    // The repeated caption is no change, and a new text colour is not a caption change, so the
    // count ends at one.
    label.setCaption("12.000mA");
    label.setForeColor(kRed);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(label.foreColor(), kRed);
}

TEST_F(Form, FocusMoveRaisesLostFocusOfTheBoxLeft)
{
    auto& low = form.add<TextBox>("Text_bs_ajl", "4", Rect{});
    auto& high = form.add<TextBox>("Text_bs_ajh", "20", Rect{});
    int lost = 0;
    low.onLostFocus = [&] { ++lost; };
    low.setFocus();
    // Focusing the box that already has the focus must not count as leaving it; otherwise a
    // handler that checks the entry on leaving would run too early.
    low.setFocus();
    EXPECT_EQ(lost, 0);
    high.setFocus();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(high.hasFocus());
    EXPECT_EQ(form.focused(), &high);
}

TEST_F(Form, SelectingATabByProgramRaisesClickWithThePreviousTab)
{
    auto& tabs = form.add<TabControl>("SSTab1", {0, 0, 14700, 8000});
    for (const char* c : {"调试器电流/电压表校准", "变送器校准(用户操作)", "高级功能", "功能验证1"}) tabs.addTab(c);
    std::vector<int> previous;
    // The argument is the tab being left, not the one chosen. Going 0 to 1 reports 0, choosing 1
    // again reports nothing, and going 1 to 3 reports 1; a handler that needs the new tab has to
    // ask the control.
    tabs.onClick = [&](int p) { previous.push_back(p); };
    tabs.setSelectedTab(1);
    tabs.setSelectedTab(1);
    tabs.setSelectedTab(3);
    EXPECT_EQ(previous, (std::vector<int>{0, 1}));
    // Hiding a tab does not renumber the others; index 4 fails because four tabs end at index 3.
    tabs.setTabVisible(2, false);
    EXPECT_FALSE(tabs.tabVisible(2));
    EXPECT_THROW(tabs.setSelectedTab(4), std::out_of_range);
}

TEST_F(Form, ButtonArrayHandsItsIndexToTheHandler)
{
    auto& targets = form.addArray<CommandButton>("Command_mb");
    std::vector<int> pressed;
    targets.add(0, "5V绝对", {0, 0, 900, 300});
    // The binding belongs to the array and not to its present members, so the member added next
    // gets the handler as well. The handler receives the member's own index, which may have gaps:
    // 3 exists while 1 and 2 do not.
    targets.bind(&CommandButton::onClick, [&](int i) { pressed.push_back(i); });
    targets.add(3, "10V", {0, 400, 900, 300});  // added after the binding
    targets[3].click();
    form.get<CommandButton>("Command_mb(0)").click();
    EXPECT_EQ(pressed, (std::vector<int>{3, 0}));
    EXPECT_EQ(targets[3].index(), 3);
    // Asking for an array with the wrong control type counts as not found: array throws, while
    // findArray returns null.
    EXPECT_EQ(&form.array<CommandButton>("Command_mb"), &targets);
    EXPECT_THROW(targets[1], std::out_of_range);
    EXPECT_THROW(form.array<TextBox>("Command_mb"), std::out_of_range);
    EXPECT_EQ(form.findArray<TextBox>("Command_mb"), nullptr);
    EXPECT_EQ(form.findArray<CommandButton>("Command_mb"), &targets);
}

TEST_F(Form, ControlsAreFoundByNameAndListedInDeclarationOrder)
{
    auto& frame = form.add<Frame>("Frame1", "串口选择       第1步", Rect{});
    frame.add<ComboBox>("Com", Rect{});
    frame.add<CommandButton>("Command_LJ_EVM", "连接RM38", Rect{});
    form.add<Timer>("Timer_adc", 200);
    EXPECT_EQ(form.get<CommandButton>("Command_LJ_EVM").caption(), "连接RM38");
    EXPECT_EQ(form.find("nothing"), nullptr);
    EXPECT_THROW(form.get<TextBox>("Com"), std::out_of_range);
    // Names are unique across the whole window, not per container: "Com" sits in the frame, yet a
    // label of that name directly on the window is refused.
    EXPECT_THROW(form.add<Label>("Com", "", Rect{}), std::invalid_argument);
    std::vector<std::string> names;
    for (Control* c : form.controls()) names.push_back(c->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Frame1", "Com", "Command_LJ_EVM", "Timer_adc"}));
}

TEST_F(Form, StatusBarIsAStatusSink)
{
    auto& bar = form.add<StatusBar>("StatusBar1", Rect{});
    // The bar is used through the service interface, so code that only knows StatusSink can report
    // to it. Its text must appear in panel 1.
    rm::services::StatusSink& sink = bar;
    sink.setStatus("已载入特征参数。");
    EXPECT_EQ(bar.panelText(1), "已载入特征参数。");
    EXPECT_EQ(sink.status(), "已载入特征参数。");
}

TEST_F(Form, GridCellsReadBackAndOperatorPressMovesTheCurrentCell)
{
    auto& grid = form.add<Grid>("MSFlexGrid2", 17, 17, Rect{0, 0, 6000, 4000});
    // Only the background of this cell is set, so its text colour must still read as the normal
    // one.
    grid.setTextMatrix(11, 2, "A1");
    grid.setCellBackColorAt(11, 2, kRed);
    EXPECT_EQ(grid.textMatrix(11, 2), "A1");
    EXPECT_EQ(grid.cellBackColorAt(11, 2), kRed);
    EXPECT_EQ(grid.cellForeColorAt(11, 2), kNormalCellColor);

    std::vector<std::string> events;
    // The handler reads row and col while they still name the cell being left, so the move has to
    // happen after it returns. The grid starts at cell 1,1, which gives "leave 1,1".
    grid.onLeaveCell = [&] { events.push_back("leave " + std::to_string(grid.row()) + "," + std::to_string(grid.col())); };
    grid.onMouseDown = [&](const MouseEvent& e) {
        events.push_back(e.button == MouseButton::Right ? "right down" : "down");
    };
    grid.onClick = [&] { events.push_back("click " + grid.text()); };
    grid.clickCell(11, 2);
    // A press alone raises no click. The header click after it does, but as the current cell stays
    // at 11,2 its handler still reads "A1".
    grid.pressCell(3, 3, MouseButton::Right);  // leaves the current cell alone
    grid.clickCell(0, 5);                      // header: no current-cell move
    EXPECT_EQ(events, (std::vector<std::string>{"leave 1,1", "down", "click A1", "right down", "down", "click A1"}));
    EXPECT_EQ(grid.row(), 11);
    EXPECT_EQ(grid.col(), 2);
    EXPECT_THROW(grid.setTextMatrix(17, 0, "x"), std::out_of_range);
}

TEST_F(Form, UnloadHidesStopsTimersAndRaisesOnUnload)
{
    auto& timer = form.add<Timer>("Timer_VOT", 200, true);
    int unloads = 0;
    form.onUnload = [&] { ++unloads; };
    form.show();
    EXPECT_TRUE(timer.running());
    // Closing must take the timer out of the loop as well as hide the window, so that no tick
    // reaches a closed window.
    form.unload();
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(form.visible());
    EXPECT_FALSE(timer.running());
    EXPECT_FALSE(loop.scheduled(timer));
}

// Keeps the control's name and not a reference, so the record does not depend on how long the
// control lives.
struct RecordingObserver : WindowObserver {
    std::vector<std::pair<std::string, Aspect>> seen;
    void changed(Control& c, const Change& ch) override { seen.emplace_back(c.name(), ch.aspect); }
};

TEST_F(Form, ObserversHearOfModelChanges)
{
    RecordingObserver observer;
    // The observer is registered before the button is made, so the addition itself is the first
    // entry. After removal the caption change goes unrecorded, which leaves three.
    form.addObserver(observer);
    auto& b = form.add<CommandButton>("Command_XUJS", "计算写入", Rect{});
    b.setBackColor(kRed);
    b.refresh();
    form.removeObserver(observer);
    b.setCaption("x");
    ASSERT_EQ(observer.seen.size(), 3u);
    EXPECT_EQ(observer.seen[0], (std::pair<std::string, Aspect>{"Command_XUJS", Aspect::Added}));
    EXPECT_EQ(observer.seen[1].second, Aspect::Colors);
    EXPECT_EQ(observer.seen[2].second, Aspect::Refresh);
}

}  // namespace

namespace {

using namespace rm::ui;

// A window declared and driven the way the program's windows are.
TEST(Example, DeclareAWindowAndDriveItInVirtualTime)
{
    rmtest::VirtualClock clock;
    VirtualEventLoop loop(clock);
    Window w(loop, "frmTest", "电路板校准软件  V1.04", 14700, 8865);
    auto& step1 = w.add<Frame>("Frame1", "串口选择       第1步", {120, 120, 3000, 1200});
    auto& com = step1.add<ComboBox>("Com", {120, 360, 1215, 300});
    auto& connect = step1.add<CommandButton>("Command_LJ_EVM", "连接RM38", {1500, 360, 1215, 375});
    auto& poll = w.add<Timer>("Timer_VOT", 200);
    int polls = 0;
    poll.onTick = [&] { ++polls; };
    connect.onClick = [&] { connect.setBackColor(kGreen); poll.setEnabled(true); };
    com.addItem("COM1");
    com.addItem("COM3");

    com.setListIndex(1);
    w.get<CommandButton>("Command_LJ_EVM").click();
    // The window is not shown, yet its timer runs once the click enables it. The end of the
    // advance counts, so 1000 at an interval of 200 gives ticks at 200, 400, 600, 800 and 1000.
    loop.advance(1000);
    EXPECT_EQ(connect.backColor(), kGreen);
    EXPECT_EQ(polls, 5);
    step1.setEnabled(false);
    EXPECT_FALSE(connect.effectivelyEnabled());
}

TEST_F(Form, ClosingRunsEveryHandlerAndTheDesignComesBackWithoutChanges)
{
    auto& box = form.add<TextBox>("Text1", "100", Rect{});
    auto& check = form.add<CheckBox>("Check_yz", "校准后验证", Rect{});
    auto& list = form.add<ComboBox>("Combo_unit", Rect{});
    auto& timer = form.add<Timer>("Timer_shiwen", 500);
    for (const char* e : {"Ω", "kΩ"}) list.addItem(e);
    list.setListIndex(0);
    check.setValue(1);
    // The design values are captured here, after the list and the check box got their starting
    // values and before anything is edited; a later capture would restore edited values.
    const DesignState design(form);
    std::vector<std::string> closing;
    form.onUnload = [&] { closing.push_back("own"); };
    form.addUnloadHandler([&] { closing.push_back("first"); });
    // Restoring is one of the added unload handlers. The window's own onUnload runs first and the
    // added ones follow in the order they were added.
    form.addUnloadHandler([&] { design.restore(); });
    int changes = 0;
    box.onChange = [&] { ++changes; };
    list.onChange = [&] { ++changes; };

    form.show();
    box.setText("138.5");
    list.setListIndex(1);
    check.setValue(0);
    box.setEnabled(false);
    timer.setInterval(1000);
    timer.setEnabled(true);
    // The edits above raised changes of their own. Resetting the count lets the final zero prove
    // that restoring the text and the list raises none.
    changes = 0;
    form.hide();  // hiding keeps what was typed
    EXPECT_EQ(box.text(), "138.5");

    form.unload();
    EXPECT_EQ(closing, (std::vector<std::string>{"own", "first"}));
    EXPECT_EQ(box.text(), "100");
    EXPECT_TRUE(box.enabled());
    EXPECT_EQ(list.listIndex(), 0);
    EXPECT_EQ(list.text(), "Ω");
    EXPECT_EQ(check.value(), 1);
    EXPECT_EQ(timer.interval(), 500);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(changes, 0);  // a design text is shown, not typed
}

}  // namespace
