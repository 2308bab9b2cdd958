/*
 * Builds a window in one pass over a table: each entry finds its parent by key, is created
 * according to its kind, gets the common properties and, if it can hold others, is registered
 * under its own key. A container must therefore stand in the table before the controls inside it.
 * Array members are matched by name across the whole window, so one array can span several
 * containers.
 */
#include "shell/window_builder.h"

#include <map>
#include <stdexcept>
#include <string>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/grid.h"

namespace rm::shell {

namespace {

ui::Rect rectOf(const ControlSpec& s) { return {s.left, s.top, s.width, s.height}; }

// Adds a control that is built from a caption (or text) and a rectangle,
// as a member of its array when the table gives it an index.
template <class T>
T& addCaptioned(ui::Window& window, ui::Container& parent, const ControlSpec& s, const std::string& caption)
{
    // A negative index marks a single control; 0 and above is the position within the array of
    // that name.
    if (s.index < 0) return parent.add<T>(s.name, caption, rectOf(s));
    // The first member creates the array in its own parent. Later members find it through the
    // window and are still placed in their own parent by addIn().
    ui::ControlArray<T>* array = window.findArray<T>(s.name);
    if (!array) array = &parent.addArray<T>(s.name);
    return array->addIn(parent, s.index, caption, rectOf(s));
}

// The same for a control built from its rectangle alone.
template <class T>
T& addPlain(ui::Window& window, ui::Container& parent, const ControlSpec& s)
{
    if (s.index < 0) return parent.add<T>(s.name, rectOf(s));
    ui::ControlArray<T>* array = window.findArray<T>(s.name);
    if (!array) array = &parent.addArray<T>(s.name);
    return array->addIn(parent, s.index, rectOf(s));
}

ui::TabControl& tabControlOf(ui::Container& parent, const ControlSpec& s)
{
    // Only a tab control can attach a page to a tab, so any other parent is refused before the
    // page is created.
    auto* tabs = dynamic_cast<ui::TabControl*>(&parent);
    if (!tabs) throw std::invalid_argument("page " + s.name + " is not inside a tab control");
    return *tabs;
}

// Creates the control; properties common to every kind are applied afterwards.
ui::Control& create(ui::Window& window, ui::Container& parent, const ControlSpec& s)
{
    switch (s.kind) {
    // A window cannot be an entry inside another one, so this case falls out to the throw at the
    // end.
    case Kind::Window: break;
    case Kind::TabControl: {
        auto& tabs = parent.add<ui::TabControl>(s.name, rectOf(s));
        // The captions go in first because the selection below is checked against the tab count:
        // with three captions, values 0 to 2 are selected and 3 or -1 leaves the selection
        // untouched.
        for (const std::string& caption : s.items) tabs.addTab(caption);
        if (s.cols > 0) tabs.setTabsPerRow(s.cols);
        if (s.value >= 0 && s.value < tabs.tabCount()) tabs.setSelectedTab(s.value);
        return tabs;
    }
    case Kind::Page: {
        ui::TabControl& tabs = tabControlOf(parent, s);
        auto& page = tabs.add<ui::PictureBox>(s.name, rectOf(s));
        // With an index outside the existing tabs the page is still created and returned, but it
        // is bound to no tab.
        if (s.tabIndex >= 0 && s.tabIndex < tabs.tabCount()) {
            tabs.setPage(s.tabIndex, page);
            // A page's visibility in the table is that of its tab.
            tabs.setTabVisible(s.tabIndex, s.visible);
        }
        return page;
    }
    case Kind::Frame: return addCaptioned<ui::Frame>(window, parent, s, s.caption);
    case Kind::CommandButton: return addCaptioned<ui::CommandButton>(window, parent, s, s.caption);
    case Kind::OptionButton: {
        auto& option = addCaptioned<ui::OptionButton>(window, parent, s, s.caption);
        option.setValue(s.value);
        return option;
    }
    case Kind::CheckBox: {
        auto& check = addCaptioned<ui::CheckBox>(window, parent, s, s.caption);
        check.setValue(s.value);
        return check;
    }
    case Kind::ComboBox: return addPlain<ui::ComboBox>(window, parent, s);
    case Kind::TextBox: {
        auto& box = addCaptioned<ui::TextBox>(window, parent, s, s.text);
        box.setMultiLine(s.multiLine);
        box.setLocked(s.readOnly);
        box.setSecret(s.secret);
        return box;
    }
    case Kind::Label: return addCaptioned<ui::Label>(window, parent, s, s.caption);
    case Kind::Timer: return parent.add<ui::Timer>(s.name, s.interval, false);
    case Kind::StatusBar: {
        auto& bar = parent.add<ui::StatusBar>(s.name, rectOf(s));
        // A bar without items still gets one panel. Panels are numbered from 1, hence the p + 1
        // when the texts are set.
        bar.setPanelCount(s.items.empty() ? 1 : static_cast<int>(s.items.size()));
        for (std::size_t p = 0; p < s.items.size(); ++p) bar.setPanelText(static_cast<int>(p) + 1, s.items[p]);
        return bar;
    }
    case Kind::ProgressBar: return parent.add<ui::ProgressBar>(s.name, rectOf(s));
    case Kind::Grid: return parent.add<ui::Grid>(s.name, s.rows, s.cols, rectOf(s));
    case Kind::PopupMenu: return parent.add<ui::Menu>(s.name, s.caption);
    case Kind::MenuItem: {
        // The parent's kind is checked before anything is added, so a misplaced entry leaves
        // nothing behind in the parent.
        if (parent.kind() != ui::Kind::Menu) throw std::invalid_argument("menu entry " + s.name + " outside a menu");
        return parent.add<ui::MenuItem>(s.name, s.caption);
    }
    }
    throw std::invalid_argument("cannot build control " + s.name + " of kind " + std::string(kindName(s.kind)));
}

}  // namespace

std::unique_ptr<ui::Window> buildWindow(const FormSpec& table, ui::EventLoop& loop)
{
    // The unique_ptr owns the window from the start, so an exception thrown halfway through the
    // table destroys what has been built.
    auto window = std::make_unique<ui::Window>(loop, table.name, table.caption, table.clientWidth, table.clientHeight);
    if (table.fontSize > 0) window->setFontSize(table.fontSize);
    if (table.fixedBorder) window->setBorderStyle(ui::BorderStyle::FixedSingle);

    // The empty key stands for the window itself, so an entry with an empty parent lands directly
    // on it. The map only borrows the containers.
    std::map<std::string, ui::Container*, std::less<>> containers{{"", window.get()}};
    for (const ControlSpec& s : table.controls) {
        auto parent = containers.find(s.parent);
        if (parent == containers.end())
            throw std::invalid_argument("control " + controlKey(s) + " names unknown container " + s.parent);
        ui::Control& c = create(*window, *parent->second, s);

        if (s.fontSize > 0 && c.hasFont()) c.setFontSize(s.fontSize);
        if (!s.toolTip.empty()) c.setToolTip(s.toolTip);
        // A negative colour means none is given; 0 is black and is applied.
        if (s.backColor >= 0) c.setBackColor(tableColor(s.backColor));
        c.setEnabled(s.enabled);
        // create() has already passed a page's flag to its tab, so it must not act on the page
        // control as well.
        if (s.kind != Kind::Page) c.setVisible(s.visible);

        // Registered under controlKey(), which later entries must use as their parent. If two
        // containers share a key, the later one receives the entries that follow.
        if (auto* container = dynamic_cast<ui::Container*>(&c)) containers[controlKey(s)] = container;
    }
    return window;
}

}  // namespace rm::shell
