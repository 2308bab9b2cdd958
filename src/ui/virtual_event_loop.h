// The event loop of tests: time is whatever the clock says, and moves only
// when the code under test pauses or the test lets time pass with advance().
// Timers tick when their due time has come and the program yields, or while
// advance() runs; never inside a handler that does not yield, and never
// inside another tick. A timer that fell behind ticks once, then keeps its
// rhythm. Modal windows and pop-up menus are answered by operator scripts
// the test queues beforehand.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/event_loop.h"
#include "services/clock.h"

namespace rm::ui {

// A modal window that nothing would ever close.
class ModalWindowStuck : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class VirtualEventLoop final : public EventLoop {
public:
    explicit VirtualEventLoop(rm::services::Clock& clock) : clock_(clock) {}

    void yield() override;
    void post(std::function<void()> event) override { posted_.push_back(std::move(event)); }
    // The posted events only: no time passes and no timer ticks.
    void deliverQueued() override { runPosted(); }
    // Runs the next queued modal script with the window, then lets virtual
    // time pass (timers tick) until the window is hidden or unloaded. Throws
    // ModalWindowStuck if it is still open after the modal time limit.
    void runModal(Window& window) override;
    // Clicks the entry named by the next queued choice (none, or an empty
    // name, dismisses the menu).
    void popup(Menu& menu) override;
    void quit() override { quitRequested_ = true; }
    void timerChanged(Timer& timer) override;
    void timerGone(Timer& timer) override;

    // Lets `ms` of virtual time pass with the program idle: every tick and
    // posted event runs at its time, in order.
    void advance(std::int64_t ms);
    // Whether the timer is counting down, and when its next tick is due.
    bool scheduled(const Timer& timer) const;
    std::int64_t dueAt(const Timer& timer) const;
    bool inTick() const { return inTick_; }
    std::size_t pendingEvents() const { return posted_.size(); }

    // What the operator does when the next modal window opens.
    void whenModal(std::function<void(Window&)> operatorScript) { modalScripts_.push_back(std::move(operatorScript)); }
    // The entry the operator picks in the next pop-up menu ("" dismisses it).
    void choosePopupItem(std::string itemName) { popupChoices_.push_back(std::move(itemName)); }
    int popupsShown() const { return popupsShown_; }
    const Menu* lastPopup() const { return lastPopup_; }
    // How much virtual time a modal window may stay open with no script left.
    void setModalTimeLimit(std::int64_t ms) { modalLimit_ = ms; }
    bool quitRequested() const { return quitRequested_; }

private:
    struct Entry {
        Timer* timer;
        std::int64_t due;
        std::uint64_t serial;
    };
    void runPosted();
    // Runs the ticks due now, earliest first; false when none ran.
    bool runDueTimers();
    // Earliest due time, or false when no timer is counting down.
    bool nextDue(std::int64_t& due) const;
    std::vector<Entry>::iterator findEntry(const Timer& timer);
    std::vector<Entry>::const_iterator findEntry(const Timer& timer) const;

    rm::services::Clock& clock_;
    std::vector<Entry> timers_;
    std::uint64_t serial_ = 0;
    std::deque<std::function<void()>> posted_;
    bool inTick_ = false;
    std::deque<std::function<void(Window&)>> modalScripts_;
    std::deque<std::string> popupChoices_;
    int popupsShown_ = 0;
    const Menu* lastPopup_ = nullptr;
    std::int64_t modalLimit_ = 3'600'000;
    bool quitRequested_ = false;
};

}  // namespace rm::ui
