/*
 * Stores the state that controls share and links them into a tree owned by its containers. Setters
 * save the new value first and then call notify, which climbs the parent links to the root and
 * hands the change to the window found there. With no window above, the value is simply kept and
 * nobody is told. Adding and destroying children also go through that window, which enrols and
 * forgets them.
 */
#include "ui/control.h"

#include <stdexcept>

#include "ui/window.h"

namespace rm::ui {

Control::Control(Color back, Color fore) : back_(back), fore_(fore) {}

Control::~Control() = default;

Window* Control::window() const
{
    const Control* c = this;
    while (c->parent_) c = c->parent_;
    // A control without a parent is its own root, so controls that call move() while being built
    // get null here and send no notice.
    if (c->kind() != Kind::Window) return nullptr;
    return static_cast<Window*>(const_cast<Control*>(c));
}

void Control::notify(Aspect aspect, int row, int col)
{
    if (Window* w = window()) w->changed(*this, Change{aspect, row, col});
}

void Control::move(const Rect& rect)
{
    rect_ = rect;
    notify(Aspect::Geometry);
}

void Control::setLeft(int left) { move({left, rect_.top, rect_.width, rect_.height}); }
void Control::setTop(int top) { move({rect_.left, top, rect_.width, rect_.height}); }
void Control::setWidth(int width) { move({rect_.left, rect_.top, width, rect_.height}); }
void Control::setHeight(int height) { move({rect_.left, rect_.top, rect_.width, height}); }

void Control::setFontSize(double points)
{
    fontSize_ = points;
    notify(Aspect::Font);
}

void Control::setVisible(bool visible)
{
    visible_ = visible;
    notify(Aspect::Visible);
}

void Control::setEnabled(bool enabled)
{
    const bool was = enabled_;
    enabled_ = enabled;
    // The hook runs only when the flag really flips, while observers are told on every call.
    // Controls inside a disabled container keep their own flag and get no hook.
    if (was != enabled) enabledChanged();
    notify(Aspect::Enabled);
}

bool Control::effectivelyEnabled() const
{
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

bool Control::effectivelyVisible() const
{
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void Control::setToolTip(std::string text)
{
    toolTip_ = std::move(text);
    notify(Aspect::ToolTip);
}

void Control::setBackColor(Color color)
{
    back_ = color;
    notify(Aspect::Colors);
}

void Control::setForeColor(Color color)
{
    fore_ = color;
    notify(Aspect::Colors);
}

void Control::refresh() { notify(Aspect::Refresh); }

void Control::setFocus()
{
    if (Window* w = window()) w->moveFocus(this);
}

bool Control::hasFocus() const
{
    const Window* w = window();
    return w && w->focused() == this;
}

Container::~Container() = default;

void Container::adopt(std::unique_ptr<Control> control, std::string name, int index)
{
    Control& c = *control;
    c.name_ = std::move(name);
    c.index_ = index;
    // Set before attached() runs, because a timer's hook reaches its window through this link.
    c.parent_ = this;
    Window* w = window();
    if (w) w->enroll(c);  // throws for a name already taken, before the tree changes
    children_.push_back(std::move(control));
    if (w) {
        c.attached();
        c.notify(Aspect::Added);
    }
}

void Container::destroyChildren()
{
    // Innermost first, so every control still finds its window while it goes.
    while (!children_.empty()) {
        std::unique_ptr<Control>& last = children_.back();
        if (auto* inner = dynamic_cast<Container*>(last.get())) inner->destroyChildren();
        // The window must forget the control while the object still exists; pop_back() then
        // destroys it.
        if (Window* w = window()) w->forget(*last);
        children_.pop_back();
    }
}

}  // namespace rm::ui
