// A window (form): a container with a caption and a client area, shown
// modeless or modal, hidden or unloaded. It knows every control in it by
// name and tells its observers (the renderer) what changed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/event_loop.h"

namespace rm::ui {

class ControlArrayBase;
class Menu;

class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    virtual void changed(Control& control, const Change& change) = 0;
};

enum class WindowState { Normal, Maximized };

// How the window's border lets the operator size it: Sizable by dragging,
// or FixedSingle (a thin border; the size is the program's: the design
// size, or the whole screen when maximized, following the screen).
enum class BorderStyle { Sizable, FixedSingle };

class Window : public Container {
public:
    Window(EventLoop& loop, std::string name, std::string caption = {}, int clientWidth = 0,
           int clientHeight = 0);
    ~Window() override;
    Kind kind() const override { return Kind::Window; }

    EventLoop& loop() const { return loop_; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

    // Client area in twips. A new size raises onResize.
    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }
    void setClientSize(int width, int height);
    // The client size the window was designed for (kept by the re-layout).
    int designClientWidth() const { return designWidth_; }
    int designClientHeight() const { return designHeight_; }
    void setDesignClientSize(int width, int height);

    WindowState state() const { return state_; }
    void setState(WindowState state);

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style);

    // The window this one belongs to: an owned window stays above its owner
    // (a click on the owner cannot bury it). Null for none.
    Window* owner() const { return owner_; }
    void setOwner(Window* owner);

    // Brings a shown window to the front and gives it the focus (a window
    // already on screen that is asked for again). Nothing when hidden.
    void activate();

    // Shows the window modeless; nothing happens if it is already shown.
    void show();
    // Shows the window modal and returns only when it is hidden or unloaded.
    // Throws std::logic_error if it is already shown.
    void showModal();
    void hide();
    // Closing the window (by the operator or the program): raises onUnload,
    // then the added closing handlers, stops its timers, drops the focus
    // and hides it.
    void unload();
    // A closing handler besides onUnload: each part of the program that has
    // something to let go when the window closes adds its own, and none
    // replaces another's. They run after onUnload, in the order added.
    void addUnloadHandler(std::function<void()> handler);
    bool loaded() const { return loaded_; }
    bool modal() const { return modal_; }

    void popupMenu(Menu& menu);

    // Every control of the window, depth first in declaration order.
    std::vector<Control*> controls() const;
    Control* find(std::string_view name) const;
    // The control of that name and kind; throws std::out_of_range otherwise.
    template <class T>
    T& get(std::string_view name) const
    {
        auto* found = dynamic_cast<T*>(find(name));
        if (!found) throw std::out_of_range("no such control: " + std::string(name));
        return *found;
    }
    // A control array declared with addArray (defined in ui/control_array.h).
    template <class T>
    ControlArray<T>& array(std::string_view name) const;
    // The same, or null when there is no such array (or it holds another kind).
    template <class T>
    ControlArray<T>* findArray(std::string_view name) const;

    Control* focused() const { return focused_; }

    void addObserver(WindowObserver& observer);
    void removeObserver(WindowObserver& observer);

    std::function<void()> onResize;
    std::function<void()> onUnload;

private:
    friend class Control;
    friend class Container;

    void changed(Control& control, const Change& change);
    void enroll(Control& control);
    void forget(Control& control);
    void moveFocus(Control* to);
    ControlArrayBase* arrayBase(std::string_view name) const;
    void keepArray(std::unique_ptr<ControlArrayBase> array);
    template <class T>
    friend class ControlArray;

    EventLoop& loop_;
    std::string caption_;
    int clientWidth_;
    int clientHeight_;
    int designWidth_;
    int designHeight_;
    WindowState state_ = WindowState::Normal;
    BorderStyle borderStyle_ = BorderStyle::Sizable;
    Window* owner_ = nullptr;
    bool loaded_ = true;
    bool modal_ = false;
    Control* focused_ = nullptr;
    std::map<std::string, Control*, std::less<>> byName_;
    std::map<std::string, std::unique_ptr<ControlArrayBase>, std::less<>> arrays_;
    std::vector<WindowObserver*> observers_;
    std::vector<std::function<void()>> unloadHandlers_;
};

}  // namespace rm::ui
