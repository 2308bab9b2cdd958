/*
 * Holds a window's size, visibility, focus and name index, and turns changes to them into observer
 * notifications and handler calls. Showing, hiding and unloading all end in the visible flag, and
 * a modal show hands control to the event loop until that loop returns. Controls are found by
 * walking the container tree or through the name index, which enrolling and forgetting keep up to
 * date.
 */
#include "ui/window.h"

#include <algorithm>
#include <stdexcept>

#include "ui/control_array.h"
#include "ui/controls.h"

namespace rm::ui {

Window::Window(EventLoop& loop, std::string name, std::string caption, int clientWidth, int clientHeight)
    : Container(kButtonFace, kButtonText),
      loop_(loop),
      caption_(std::move(caption)),
      clientWidth_(clientWidth),
      clientHeight_(clientHeight),
      designWidth_(clientWidth),
      designHeight_(clientHeight)
{
    // Name, hidden state and position are set before the loop hears of the window, so it meets one
    // that is fully set up.
    name_ = std::move(name);
    setVisible(false);
    move({0, 0, clientWidth, clientHeight});
    loop_.windowCreated(*this);
}

Window::~Window()
{
    // Observers go before the children, so the teardown is not reported to them. The children are
    // destroyed here because the Container destructor runs only after this class's own members,
    // such as byName_, are gone.
    loop_.windowGone(*this);
    observers_.clear();
    focused_ = nullptr;
    destroyChildren();
    arrays_.clear();
}

void Window::setCaption(std::string caption)
{
    caption_ = std::move(caption);
    notify(Aspect::Caption);
}

void Window::setClientSize(int width, int height)
{
    // An unchanged size raises nothing, so a resize handler that sets the same size again does not
    // recurse.
    if (width == clientWidth_ && height == clientHeight_) return;
    clientWidth_ = width;
    clientHeight_ = height;
    move({left(), top(), width, height});
    notify(Aspect::ClientSize);
    fire(onResize);
}

void Window::setDesignClientSize(int width, int height)
{
    // Only the reference size for scaling changes here: nothing is resized and no one is notified.
    designWidth_ = width;
    designHeight_ = height;
}

void Window::setState(WindowState state)
{
    state_ = state;
    notify(Aspect::WindowState);
}

void Window::setBorderStyle(BorderStyle style)
{
    borderStyle_ = style;
    notify(Aspect::WindowState);
}

void Window::setOwner(Window* owner)
{
    if (owner == this) throw std::invalid_argument("window " + name() + " cannot own itself");
    owner_ = owner;
}

void Window::activate()
{
    // The window itself takes the focus: the renderer raises and activates it.
    if (visible()) notify(Aspect::Focus);
}

void Window::show()
{
    loaded_ = true;
    if (visible()) return;
    setVisible(true);
}

void Window::showModal()
{
    if (visible()) throw std::logic_error("window " + name() + " is already shown");
    loaded_ = true;
    // Set before the window becomes visible, so code reacting to that change already sees it as
    // modal.
    modal_ = true;
    setVisible(true);
    try {
        loop_.runModal(*this);
    } catch (...) {
        // Clears the modal flag when the loop throws; visibility stays as it was at that moment.
        modal_ = false;
        throw;
    }
    modal_ = false;
}

void Window::hide() { setVisible(false); }

void Window::unload()
{
    // Closing handlers run while the window is still loaded and its timers can still tick. They
    // stay registered, so a later unload runs them again.
    fire(onUnload);
    // Handlers may add others while they run: those wait for the next closing.
    const auto handlers = unloadHandlers_;
    for (const auto& handler : handlers) fire(handler);
    // Comes after the handlers, so a timer that one of them started is stopped too.
    for (Control* c : controls())
        if (c->kind() == Kind::Timer) c->setEnabled(false);
    // Cleared directly rather than through moveFocus, so the control that had the focus gets no
    // focusLost call.
    focused_ = nullptr;
    loaded_ = false;
    setVisible(false);
}

void Window::addUnloadHandler(std::function<void()> handler)
{
    if (handler) unloadHandlers_.push_back(std::move(handler));
}

void Window::popupMenu(Menu& menu) { loop_.popup(menu); }

std::vector<Control*> Window::controls() const
{
    // The window itself is not in the list, and a container comes before its own children. The
    // lambda receives itself as a parameter in order to recurse.
    std::vector<Control*> all;
    // Depth first, in declaration order.
    auto visit = [&all](auto& self, const Container& c) -> void {
        for (const auto& child : c.children()) {
            all.push_back(child.get());
            if (auto* inner = dynamic_cast<const Container*>(child.get())) self(self, *inner);
        }
    };
    visit(visit, *this);
    return all;
}

Control* Window::find(std::string_view name) const
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void Window::addObserver(WindowObserver& observer)
{
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end())
        observers_.push_back(&observer);
}

void Window::removeObserver(WindowObserver& observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void Window::changed(Control& control, const Change& change)
{
    // Observers may come and go while they are told.
    const auto observers = observers_;
    // Looping over a copy survives changes to the list, and the second lookup skips an observer
    // removed by an earlier one. An observer added meanwhile first hears of the next change.
    for (WindowObserver* o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->changed(control, change);
}

void Window::enroll(Control& control)
{
    if (control.name().empty()) throw std::invalid_argument("a control needs a name");
    // emplace leaves an existing entry alone, so the first holder of a name keeps it when a
    // duplicate is refused.
    if (!byName_.emplace(control.name(), &control).second)
        throw std::invalid_argument("control name taken: " + control.name());
}

void Window::forget(Control& control)
{
    if (focused_ == &control) focused_ = nullptr;
    auto it = byName_.find(control.name());
    // The pointer check protects the rightful holder of a name when a different control with the
    // same name is forgotten.
    if (it != byName_.end() && it->second == &control) byName_.erase(it);
}

void Window::moveFocus(Control* to)
{
    Control* from = focused_;
    if (from == to) return;
    // Updated before either control is told, so handlers on both sides see the new focus. The
    // gaining control hears first; null just takes the focus away.
    focused_ = to;
    if (to) to->notify(Aspect::Focus);
    if (from) from->focusLost();
}

ControlArrayBase* Window::arrayBase(std::string_view name) const
{
    auto it = arrays_.find(name);
    return it == arrays_.end() ? nullptr : it->second.get();
}

void Window::keepArray(std::unique_ptr<ControlArrayBase> array)
{
    // Copied first, because the array is moved away in the call that stores it.
    std::string key = array->name();
    if (arrays_.count(key) || byName_.count(key))
        throw std::invalid_argument("control array name taken: " + key);
    arrays_.emplace(std::move(key), std::move(array));
}

}  // namespace rm::ui
