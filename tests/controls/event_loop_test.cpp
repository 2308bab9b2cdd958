/*
 * Checks when ticks, posted events and modal windows get their turn on an event loop with virtual
 * time. Pausing the clock lets time pass without dispatching anything, yielding runs what is due
 * at that moment, and advancing moves time on and dispatches along the way. Most tests log each
 * event with its time since the fixture started and compare the whole log, so order and timing are
 * checked together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui.h"
#include "fixtures/virtual_clock.h"

namespace {

using namespace rm::ui;

struct Loop : ::testing::Test {
    rmtest::VirtualClock clock;
    VirtualEventLoop loop{clock};
    Window form{loop, "frmTest", "", 14700, 8865};
    std::vector<std::string> log;

    // Makes a timer that logs its name and the elapsed time. The name is copied into the handler
    // because the argument may be a temporary that is gone by the first tick. The timer does not
    // run until a test enables it.
    Timer& timer(const std::string& name, int interval)
    {
        auto& t = form.add<Timer>(name, interval);
        t.onTick = [this, name] { log.push_back(name + "@" + std::to_string(clock.ticks() - start)); };
        return t;
    }
    const std::int64_t start = clock.ticks();
};

TEST_F(Loop, IntervalZeroNeverTicks)
{
    auto& t = timer("Timer_adc", 0);
    t.setEnabled(true);
    loop.advance(10'000);
    loop.yield();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(loop.scheduled(t));
}

TEST_F(Loop, TimersTickOnlyWhenTheProgramYieldsOrTimePassesIdle)
{
    auto& t = timer("Timer_VOT", 200);
    t.setEnabled(true);
    clock.pause(1000);  // a handler busy-waiting: nothing ticks
    EXPECT_TRUE(log.empty());
    // The ticks missed at 200, 400, 600 and 800 are not made up: one tick stands for them and for
    // the one due at 1000. The next are due at 1200 and 1400, and the advance ends at 1450.
    loop.yield();  // late: one tick, then the rhythm goes on
    EXPECT_EQ(log, (std::vector<std::string>{"Timer_VOT@1000"}));
    loop.yield();
    EXPECT_EQ(log.size(), 1u);
    loop.advance(450);
    EXPECT_EQ(log, (std::vector<std::string>{"Timer_VOT@1000", "Timer_VOT@1200", "Timer_VOT@1400"}));
}

TEST_F(Loop, TimersTickInDueOrderAndStopWhenDisabled)
{
    auto& a = timer("a", 300);
    auto& b = timer("b", 200);
    a.setEnabled(true);
    b.setEnabled(true);
    b.onTick = [&] {
        log.push_back("b@" + std::to_string(clock.ticks() - start));
        // The timer disables itself inside its own tick, which must take effect at once: no tick
        // at 600 follows from it.
        if (clock.ticks() - start >= 400) b.setEnabled(false);
    };
    loop.advance(1000);
    EXPECT_EQ(log, (std::vector<std::string>{"b@200", "a@300", "b@400", "a@600", "a@900"}));
}

TEST_F(Loop, ATickNeverRunsInsideAnotherTick)
{
    auto& slow = timer("slow", 100);
    auto& fast = timer("fast", 10);
    int depth = 0;
    int deepest = 0;
    auto body = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        clock.pause(50);
        // While one body runs, the other timer comes due, and this yield must hold its tick back
        // until the body has returned. Otherwise depth would reach 2.
        loop.yield();  // a long tick that lets pending events run
        --depth;
    };
    slow.onTick = body;
    fast.onTick = body;
    int posted = 0;
    slow.setEnabled(true);
    fast.setEnabled(true);
    loop.post([&] { ++posted; });
    loop.advance(1000);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(posted, 1);
}

TEST_F(Loop, AHandlerThatYieldsLetsDueTicksRun)
{
    auto& t = timer("Timer_adc", 200);
    t.setEnabled(true);
    auto& button = form.add<CommandButton>("Command_dac_jz", "DAC校准", Rect{});
    button.onClick = [&] {
        for (int i = 0; i < 3; ++i) {
            clock.pause(150);  // a tool command
            log.push_back("command");
            loop.yield();
        }
    };
    button.click();
    // The first command ends at 150, before anything is due. The tick due at 200 runs late at 300,
    // and the next is due at 400, not at 300 + 200, so the third yield at 450 finds it due.
    EXPECT_EQ(log, (std::vector<std::string>{"command", "command", "Timer_adc@300", "command", "Timer_adc@450"}));
}

TEST_F(Loop, NewIntervalOrReEnablingStartsAFreshInterval)
{
    auto& t = timer("t", 200);
    t.setEnabled(true);
    loop.advance(150);
    // Setting the same interval again still restarts it, moving the due time from 200 to 350.
    // Re-enabling at 300 moves it to 500, so the advance to 499 stays silent and one more step
    // ticks.
    t.setInterval(200);
    loop.advance(150);
    EXPECT_TRUE(log.empty());
    t.setEnabled(false);
    t.setEnabled(true);
    loop.advance(199);
    EXPECT_TRUE(log.empty());
    loop.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"t@500"}));
}

TEST_F(Loop, PostedEventsRunInOrderBeforeTicks)
{
    auto& t = timer("t", 10);
    t.setEnabled(true);
    clock.pause(10);
    loop.post([&] {
        log.push_back("first");
        // An event posted from within an event waits for the next yield. A yield handles just what
        // was queued when it began, so handlers that keep posting cannot hold back the ticks.
        loop.post([&] { log.push_back("later"); });
    });
    loop.post([&] { log.push_back("second"); });
    loop.yield();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "t@10"}));
    EXPECT_EQ(loop.pendingEvents(), 1u);
}

TEST_F(Loop, ModalShowReturnsWhenTheWindowIsClosed)
{
    Window pt100(loop, "PT100", "PT100", 9000, 6000);
    auto& close = pt100.add<CommandButton>("Command_close", "关闭", Rect{});
    close.onClick = [&] { pt100.unload(); };
    // showModal does not return until the window closes, so the click that closes it is arranged
    // beforehand and runs once the window is up.
    loop.whenModal([&](Window& w) {
        log.push_back("shown " + w.name() + (w.modal() ? " modal" : ""));
        w.get<CommandButton>("Command_close").click();
    });
    pt100.showModal();
    log.push_back("returned");
    EXPECT_EQ(log, (std::vector<std::string>{"shown PT100 modal", "returned"}));
    EXPECT_FALSE(pt100.visible());
    EXPECT_FALSE(pt100.modal());
}

TEST_F(Loop, ModalWindowKeepsTimersTickingUntilOneClosesIt)
{
    Window dialog(loop, "Form1_moren", "", 6000, 4000);
    auto& main = timer("Timer_VOT", 200);
    main.setEnabled(true);
    // Hiding is enough to end a modal window; unloading is not required. The main timer ticks five
    // times, the last at 1000, the same moment as the closing tick.
    auto& own = dialog.add<Timer>("Timer_close", 1000, true);
    own.onTick = [&] { dialog.hide(); };
    dialog.showModal();
    EXPECT_EQ(clock.ticks() - start, 1000);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(Loop, ModalWindowThatNothingClosesIsReported)
{
    Window dialog(loop, "Form1_moren", "", 6000, 4000);
    // With no timer or event left that could close the dialog, waiting would last forever, so the
    // loop throws. The modal flag must be reset on this path too.
    EXPECT_THROW(dialog.showModal(), ModalWindowStuck);
    EXPECT_FALSE(dialog.modal());
}

TEST_F(Loop, PopupMenuClicksTheChosenEntry)
{
    auto& menu = form.add<Menu>("mnuPop", "选择操作方式");
    auto& write = menu.add<MenuItem>("mnuWrite", "写此字节数据");
    menu.add<MenuItem>("mnuRead", "读此字节数据");
    write.onClick = [&] { log.push_back("write"); };
    // The choice is queued before the menu opens and is used up by the first popup. The second
    // still counts as shown.
    loop.choosePopupItem("mnuWrite");
    form.popupMenu(menu);
    form.popupMenu(menu);  // nothing queued: dismissed
    EXPECT_EQ(log, (std::vector<std::string>{"write"}));
    EXPECT_EQ(loop.popupsShown(), 2);
    EXPECT_EQ(loop.lastPopup(), &menu);
}

TEST_F(Loop, DestroyedTimerLeavesTheLoop)
{
    {
        Window temp(loop, "temp", "", 100, 100);
        // The timer is enabled when its window is destroyed, so its destruction has to remove it
        // from the loop, which would otherwise call a timer that no longer exists.
        temp.add<Timer>("t", 10, true).onTick = [&] { log.push_back("tick"); };
    }
    loop.advance(100);
    EXPECT_TRUE(log.empty());
}

// Clicks that come while a button's run is going, re-entered from its own
// handler or queued behind it, are dropped only by a button that runs one
// run at a time; a click after the run starts a new one, and so does the
// click another button had queued.
TEST_F(Loop, AOneRunButtonDropsTheClicksThatCameDuringItsRun)
{
    for (bool oneRun : {true, false}) {
        // The suffix keeps names unique, since both rounds add their buttons to the same window.
        auto& button = form.add<CommandButton>("Command_XUJS" + std::to_string(oneRun), "计算写入", Rect{});
        auto& other = form.add<CommandButton>("Command_other" + std::to_string(oneRun), "", Rect{});
        button.setOneRunAtATime(oneRun);
        int runs = 0;
        int others = 0;
        other.onClick = [&] { ++others; };
        button.onClick = [&] {
            // Only the first run issues further clicks, which keeps the button without the limit
            // from re-entering itself endlessly.
            if (++runs > 1) return;
            button.click();
            loop.post([&] { button.click(); });
            loop.post([&] { other.click(); });
        };
        button.click();
        // With the limit, the queued clicks are handled before click() returns: the button's own
        // is dropped and the other one counts. Without it the nested click makes run 2 at once and
        // the queued one makes run 3 during the advance.
        EXPECT_EQ(others, oneRun ? 1 : 0) << oneRun << ": the queued input waits until the run has ended";
        loop.advance(1000);
        EXPECT_EQ(runs, oneRun ? 1 : 3) << oneRun;
        EXPECT_EQ(others, 1) << oneRun;
        EXPECT_FALSE(button.running());
        button.click();
        loop.advance(1000);
        EXPECT_EQ(runs, oneRun ? 2 : 4) << oneRun;
    }
}

}  // namespace
