// Control arrays: controls sharing one name, told apart by index, whose
// handlers receive the index of the member that raised the event.
//
//   auto& temps = page.addArray<TextBox>("Text_temp_0");
//   for (int j = 0; j < 4; ++j) temps.add(j, "", {600 + 900 * j, 300, 855, 285});
//   temps.bind(&TextBox::onChange, [&](int j) { ... });
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/control.h"
#include "ui/window.h"

namespace rm::ui {

class ControlArrayBase {
public:
    virtual ~ControlArrayBase() = default;
    const std::string& name() const { return name_; }

protected:
    explicit ControlArrayBase(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

template <class T>
class ControlArray final : public ControlArrayBase {
public:
    ControlArray(Container& home, std::string name) : ControlArrayBase(std::move(name)), home_(home) {}

    // Adds member `index` (named "name(index)") to the array's container, or to `in`.
    T& add(int index, std::string caption, Rect rect)
    {
        return enlist(index, std::make_unique<T>(std::move(caption), rect), home_);
    }
    T& add(int index, Rect rect) { return enlist(index, std::make_unique<T>(rect), home_); }
    template <class... Args>
    T& add(int index, Args&&... args)
    {
        return enlist(index, std::make_unique<T>(std::forward<Args>(args)...), home_);
    }
    T& addIn(Container& in, int index, std::string caption, Rect rect)
    {
        return enlist(index, std::make_unique<T>(std::move(caption), rect), in);
    }
    T& addIn(Container& in, int index, Rect rect) { return enlist(index, std::make_unique<T>(rect), in); }

    // Member by index; throws std::out_of_range for an index not loaded.
    T& operator[](int index) const
    {
        auto it = members_.find(index);
        if (it == members_.end())
            throw std::out_of_range("no member " + std::to_string(index) + " in " + name());
        return *it->second;
    }
    T* find(int index) const
    {
        auto it = members_.find(index);
        return it == members_.end() ? nullptr : it->second;
    }
    int count() const { return static_cast<int>(members_.size()); }
    // Members in index order.
    const std::map<int, T*>& members() const { return members_; }

    // Installs one handler on every member, present and future, that calls
    // `handler` with the member's index and the event's own arguments:
    //   buttons.bind(&CommandButton::onClick, [&](int i) { ... });
    // The event may be declared by a base of T (CommandButton's onClick is
    // CaptionedButton's).
    template <class B, class... A>
        requires std::is_base_of_v<B, T>
    void bind(std::function<void(A...)> B::*event, std::type_identity_t<std::function<void(int, A...)>> handler)
    {
        auto binder = [event, handler](T& member, int index) {
            member.*event = [handler, index](A... args) { handler(index, std::forward<A>(args)...); };
        };
        for (auto& [index, member] : members_) binder(*member, index);
        binders_.push_back(std::move(binder));
    }

private:
    T& enlist(int index, std::unique_ptr<T> control, Container& in)
    {
        if (members_.count(index))
            throw std::invalid_argument("member " + std::to_string(index) + " already in " + name());
        T& member = in.adoptNew(std::move(control), name() + "(" + std::to_string(index) + ")", index);
        members_[index] = &member;
        for (auto& binder : binders_) binder(member, index);
        return member;
    }

    Container& home_;
    std::map<int, T*> members_;
    std::vector<std::function<void(T&, int)>> binders_;
};

template <class T>
ControlArray<T>& Container::addArray(std::string name)
{
    Window* w = window();
    if (!w) throw std::logic_error("control array " + name + " declared outside a window");
    auto array = std::make_unique<ControlArray<T>>(*this, std::move(name));
    auto& ref = *array;
    w->keepArray(std::move(array));
    return ref;
}

template <class T>
ControlArray<T>* Window::findArray(std::string_view name) const
{
    return dynamic_cast<ControlArray<T>*>(arrayBase(name));
}

template <class T>
ControlArray<T>& Window::array(std::string_view name) const
{
    auto* found = findArray<T>(name);
    if (!found) throw std::out_of_range("no such control array: " + std::string(name));
    return *found;
}

}  // namespace rm::ui
