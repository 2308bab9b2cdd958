// The toolkit-neutral control tree of the program's windows. Every control
// has a name (the program's own, "Text_temp_0(3)" for member 3 of an array),
// a parent container, a position and size in twips relative to its parent,
// a font size in points, a free text tag and the usual visible, enabled and
// tool-tip properties. Handlers are plain std::function members and all of
// them run on the one user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/color.h"

namespace rm::ui {

class Container;
class Window;
template <class T>
class ControlArray;

// Position and size in twips (1440 to the inch).
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

enum class Kind {
    Window,
    CommandButton,
    OptionButton,
    CheckBox,
    ComboBox,
    TextBox,
    Label,
    Frame,
    PictureBox,
    Timer,
    StatusBar,
    ProgressBar,
    TabControl,
    Grid,
    Menu,
    MenuItem,
};

// What changed in a control, as told to the window's observers (the renderer).
enum class Aspect {
    Added,        // the control was just added to its window
    Caption,      // caption of a button, label, frame, menu item or window
    Text,         // text of a text box or list, status panels
    Value,        // option/check value, progress value and range
    Items,        // entries of a list
    Selection,    // list index, text selection, selected tab
    Colors,       // back or fore colour
    Enabled,
    Visible,
    Geometry,
    Font,
    ToolTip,
    Focus,
    Refresh,      // redraw now
    Tabs,         // tab captions, visibility, tabs per row
    GridShape,    // grid rows, columns, sizes, alignment: everything of the grid
    Cell,         // one grid cell's text or colours (row, col set)
    CurrentCell,  // the grid's current cell
    ClientSize,   // a window's client area
    WindowState,  // normal or maximized
};

struct Change {
    Aspect aspect;
    int row = -1;
    int col = -1;
};

// Calls a handler if one is set. The handler is copied first, so it may
// replace itself while it runs.
template <class F, class... A>
void fire(const F& handler, A&&... args)
{
    if (handler) {
        F copy = handler;
        copy(std::forward<A>(args)...);
    }
}

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual Kind kind() const = 0;
    // A timer or a menu has no position; a progress bar or a timer has no font.
    virtual bool hasPosition() const { return true; }
    virtual bool hasFont() const { return true; }

    const std::string& name() const { return name_; }
    // Member number within a control array, −1 for a control outside one.
    int index() const { return index_; }
    Container* parent() const { return parent_; }
    Window* window() const;

    const Rect& geometry() const { return rect_; }
    int left() const { return rect_.left; }
    int top() const { return rect_.top; }
    int width() const { return rect_.width; }
    int height() const { return rect_.height; }
    void move(const Rect& rect);
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);

    double fontSize() const { return fontSize_; }
    void setFontSize(double points);

    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }

    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Own state and that of every container up to the window: disabling a
    // frame disables everything in it.
    bool effectivelyEnabled() const;
    bool effectivelyVisible() const;

    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string text);

    Color backColor() const { return back_; }
    void setBackColor(Color color);
    Color foreColor() const { return fore_; }
    void setForeColor(Color color);

    // Redraws the control at once, even in the middle of a long handler.
    void refresh();

    // Gives the input focus to this control; the control that had it gets
    // its lost-focus event.
    void setFocus();
    bool hasFocus() const;

protected:
    Control(Color back, Color fore);
    void notify(Aspect aspect, int row = -1, int col = -1);
    // Hooks for the kinds that care.
    virtual void attached() {}
    virtual void enabledChanged() {}
    virtual void focusLost() {}

private:
    friend class Container;
    friend class Window;

    std::string name_;
    int index_ = -1;
    Container* parent_ = nullptr;
    Rect rect_;
    double fontSize_ = 9.0;
    std::string tag_;
    bool visible_ = true;
    bool enabled_ = true;
    std::string toolTip_;
    Color back_;
    Color fore_;
};

class Container : public Control {
public:
    ~Container() override;

    // Adds a control of kind T, built from the remaining arguments:
    //   frame.add<CommandButton>("Command_LJ_EVM", "连接RM38", {120, 480, 1215, 375});
    //   page.add<ComboBox>("Com", {120, 240, 1215, 300});
    //   form.add<Timer>("Timer_adc", 200);
    template <class T>
    T& add(std::string name, std::string caption, Rect rect)
    {
        return adoptNew(std::make_unique<T>(std::move(caption), rect), std::move(name), -1);
    }
    template <class T>
    T& add(std::string name, Rect rect)
    {
        return adoptNew(std::make_unique<T>(rect), std::move(name), -1);
    }
    template <class T, class... Args>
    T& add(std::string name, Args&&... args)
    {
        return adoptNew(std::make_unique<T>(std::forward<Args>(args)...), std::move(name), -1);
    }

    // Declares a control array whose members live in this container
    // (defined in ui/control_array.h).
    template <class T>
    ControlArray<T>& addArray(std::string name);

    const std::vector<std::unique_ptr<Control>>& children() const { return children_; }

protected:
    using Control::Control;
    void destroyChildren();

private:
    template <class T>
    friend class ControlArray;

    template <class T>
    T& adoptNew(std::unique_ptr<T> control, std::string name, int index)
    {
        T& ref = *control;
        adopt(std::move(control), std::move(name), index);
        return ref;
    }
    void adopt(std::unique_ptr<Control> control, std::string name, int index);

    std::vector<std::unique_ptr<Control>> children_;
};

}  // namespace rm::ui
