/*
 * Drives test time by moving the given clock from one timer's due time to the next. The timer
 * notifications keep a list of entries, each with a due time and a serial; yielding, advancing and
 * modal runs all draw on that list and on the queue of posted events, with posted events going
 * first in each turn. A shared in-tick flag keeps one tick from starting another, even when a
 * handler yields or advances time itself.
 */
#include "ui/virtual_event_loop.h"

#include <algorithm>

#include "ui/controls.h"
#include "ui/window.h"

namespace rm::ui {

std::vector<VirtualEventLoop::Entry>::iterator VirtualEventLoop::findEntry(const Timer& timer)
{
    return std::find_if(timers_.begin(), timers_.end(), [&](const Entry& e) { return e.timer == &timer; });
}

std::vector<VirtualEventLoop::Entry>::const_iterator VirtualEventLoop::findEntry(const Timer& timer) const
{
    return std::find_if(timers_.begin(), timers_.end(), [&](const Entry& e) { return e.timer == &timer; });
}

void VirtualEventLoop::timerChanged(Timer& timer)
{
    // Dropping the old entry first keeps at most one per timer. A running timer then counts its
    // full interval from now: at clock 1000 with interval 250 it is due at 1250.
    timerGone(timer);
    if (timer.running()) timers_.push_back(Entry{&timer, clock_.ticks() + timer.interval(), ++serial_});
}

void VirtualEventLoop::timerGone(Timer& timer)
{
    auto it = findEntry(timer);
    if (it != timers_.end()) timers_.erase(it);
}

bool VirtualEventLoop::scheduled(const Timer& timer) const { return findEntry(timer) != timers_.end(); }

std::int64_t VirtualEventLoop::dueAt(const Timer& timer) const
{
    auto it = findEntry(timer);
    if (it == timers_.end()) throw std::logic_error("timer " + timer.name() + " is not running");
    return it->due;
}

void VirtualEventLoop::runPosted()
{
    // Only what is queued now; what these events post waits for the next turn.
    for (std::size_t n = posted_.size(); n > 0 && !posted_.empty(); --n) {
        // Taken off the queue before it runs, because the event may post more or empty the queue
        // through a nested yield.
        auto event = std::move(posted_.front());
        posted_.pop_front();
        if (event) event();
    }
}

bool VirtualEventLoop::runDueTimers()
{
    if (inTick_) return false;
    const std::int64_t now = clock_.ticks();
    // Ticks can change timers_, so the due entries are copied and each is looked up again by timer
    // and serial before it ticks.
    std::vector<Entry> due;
    for (const Entry& e : timers_)
        if (e.due <= now) due.push_back(e);
    std::sort(due.begin(), due.end(),
              [](const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.serial < b.serial; });
    for (const Entry& d : due) {
        // An earlier tick may have stopped, restarted or destroyed this timer.
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const Entry& e) { return e.timer == d.timer && e.serial == d.serial; });
        if (it == timers_.end()) continue;
        const std::int64_t interval = it->timer->interval();
        // Missed periods are skipped without losing the rhythm: due 100, interval 50, now 230
        // gives 150 first, then 150 + 50 + 50 = 250.
        std::int64_t next = it->due + interval;
        if (next <= now) next += (now - next) / interval * interval + interval;
        // Stored before the tick, since the handler may stop or destroy the timer and leave the
        // iterator invalid.
        it->due = next;
        Timer* timer = it->timer;
        TickScope scope(inTick_);
        timer->tick();
    }
    return !due.empty();
}

bool VirtualEventLoop::nextDue(std::int64_t& due) const
{
    if (timers_.empty()) return false;
    due = std::min_element(timers_.begin(), timers_.end(), [](const Entry& a, const Entry& b) {
              return a.due < b.due;
          })->due;
    return true;
}

void VirtualEventLoop::yield()
{
    runPosted();
    runDueTimers();
}

void VirtualEventLoop::advance(std::int64_t ms)
{
    // A negative span counts as zero, which still runs posted events and timers already due.
    const std::int64_t target = clock_.ticks() + std::max<std::int64_t>(ms, 0);
    for (;;) {
        runPosted();
        std::int64_t due = 0;
        if (inTick_ || !nextDue(due) || due > target) break;
        const std::int64_t now = clock_.ticks();
        if (due > now) clock_.pause(static_cast<int>(due - now));
        runDueTimers();
    }
    // Handlers may have moved the clock themselves, so only what is left up to the target is
    // added.
    const std::int64_t now = clock_.ticks();
    if (now < target) clock_.pause(static_cast<int>(target - now));
}

void VirtualEventLoop::runModal(Window& window)
{
    if (!modalScripts_.empty()) {
        // Removed before it runs, so a modal window opened by the script takes the next one in the
        // queue.
        auto script = std::move(modalScripts_.front());
        modalScripts_.pop_front();
        script(window);
    }
    const std::int64_t deadline = clock_.ticks() + modalLimit_;
    while (window.visible()) {
        // Posted events cost no time and may hide the window, so visibility is tested again before
        // the clock moves.
        if (!posted_.empty()) {
            runPosted();
            continue;
        }
        std::int64_t due = 0;
        // Inside a tick no timer can run, so once the queue is empty nothing is left to close the
        // window. A next tick beyond the deadline fails at once, without moving the clock.
        if (inTick_ || !nextDue(due) || due > deadline)
            throw ModalWindowStuck("modal window " + window.name() + " is never closed");
        const std::int64_t now = clock_.ticks();
        if (due > now) clock_.pause(static_cast<int>(due - now));
        runDueTimers();
    }
}

void VirtualEventLoop::popup(Menu& menu)
{
    ++popupsShown_;
    lastPopup_ = &menu;
    if (popupChoices_.empty()) return;
    const std::string choice = std::move(popupChoices_.front());
    // Popped before the click, so a menu opened by the item's handler gets the following choice.
    popupChoices_.pop_front();
    if (choice.empty()) return;
    MenuItem* item = menu.item(choice);
    if (!item) throw std::invalid_argument("menu " + menu.name() + " has no entry " + choice);
    item->click();
}

}  // namespace rm::ui
