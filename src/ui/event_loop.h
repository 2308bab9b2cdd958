// What drives the windows: pending events, timer ticks, modal windows and
// pop-up menus. One implementation runs on virtual time for tests
// (VirtualEventLoop), the other on the graphical toolkit.
#pragma once

#include <functional>

namespace rm::ui {

class Menu;
class Timer;
class Window;

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Lets pending events run: posted events first, then the ticks of the
    // timers that are due (none while a tick is already running).
    virtual void yield() = 0;
    // Queues an event to run at the next yield or when the program is idle.
    virtual void post(std::function<void()> event) = 0;
    // Hands the input that queued up while a handler ran to its controls
    // now: the posted events, and the toolkit's pending input.
    virtual void deliverQueued() { yield(); }
    // Returns when the window, just shown modal, is hidden or unloaded.
    virtual void runModal(Window& window) = 0;
    // Shows a pop-up menu at the pointer; returns when the operator has
    // chosen an entry (whose click has then run) or dismissed it.
    virtual void popup(Menu& menu) = 0;
    // Ends the program's event loop.
    virtual void quit() = 0;

    // Registry kept up to date by the controls.
    virtual void timerChanged(Timer& timer) = 0;  // started, stopped or new interval
    virtual void timerGone(Timer& timer) = 0;
    virtual void windowCreated(Window&) {}
    virtual void windowGone(Window&) {}
};

// Marks a timer tick in progress for as long as it lives, so that no tick
// runs inside another.
class TickScope {
public:
    explicit TickScope(bool& inTick) : inTick_(inTick) { inTick_ = true; }
    ~TickScope() { inTick_ = false; }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    bool& inTick_;
};

}  // namespace rm::ui
