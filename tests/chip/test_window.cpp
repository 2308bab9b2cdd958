/*
 * Turns a table of control rows into a live window in one pass over the rows. A row finds its
 * parent in a map of the containers made so far, is created according to its kind, gets the common
 * properties, and enters the map if it can hold children itself. So a container's row has to come
 * before the rows inside it, and a tab control's row before its pages. Kinds that may form arrays
 * go through place, which decides between a lone control and an array member. The tab selection
 * waits for the end of the loop.
 */
#include "test_window.h"

#include <map>
#include <stdexcept>
#include <string>

namespace rmtest {

namespace {

namespace ui = rm::ui;
namespace forms = rm::forms;

ui::Rect rectOf(const forms::ControlSpec& c) { return {c.left, c.top, c.width, c.height}; }

// Splits a packed 0xRRGGBB value: 0xFF8000 becomes rgb(255, 128, 0). Callers filter out negative
// values first, as those stand for "no colour".
ui::Color tableColor(int rrggbb) { return ui::rgb((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

// A control of kind T, alone or as a member of its array.
template <class T>
T& place(ui::Window& w, ui::Container& in, const forms::ControlSpec& c)
{
    // A negative index marks a lone control. The constexpr branches exist because the add calls
    // differ: a combo box takes no text, a text box takes its text, the others take a caption.
    if (c.index < 0) {
        if constexpr (std::is_same_v<T, ui::ComboBox>)
            return in.add<T>(c.name, rectOf(c));
        else if constexpr (std::is_same_v<T, ui::TextBox>)
            return in.add<T>(c.name, c.text, rectOf(c));
        else
            return in.add<T>(c.name, c.caption, rectOf(c));
    }
    // The array is looked up in the whole window, not in this container, so members of one array
    // may sit in different frames or pages. The first member creates it.
    ui::ControlArray<T>* array = w.findArray<T>(c.name);
    if (!array) array = &in.addArray<T>(c.name);
    if constexpr (std::is_same_v<T, ui::ComboBox>)
        return array->addIn(in, c.index, rectOf(c));
    else if constexpr (std::is_same_v<T, ui::TextBox>)
        return array->addIn(in, c.index, c.text, rectOf(c));
    else
        return array->addIn(in, c.index, c.caption, rectOf(c));
}

}  // namespace

std::unique_ptr<ui::Window> buildTestWindow(const forms::FormSpec& spec, ui::EventLoop& loop)
{
    auto window = std::make_unique<ui::Window>(loop, spec.name, spec.caption, spec.clientWidth, spec.clientHeight);
    ui::Window& w = *window;
    w.setFontSize(spec.fontSize);
    // The empty key stands for the window, so a row without a parent lands directly on it.
    std::map<std::string, ui::Container*> containers{{"", &w}};
    ui::TabControl* tabs = nullptr;
    int selectedTab = 0;

    for (const forms::ControlSpec& c : spec.controls) {
        auto parent = containers.find(c.parent);
        if (parent == containers.end()) throw std::invalid_argument("unknown container " + c.parent);
        ui::Container& in = *parent->second;
        ui::Control* made = nullptr;
        switch (c.kind) {
        case forms::Kind::Window: continue;
        case forms::Kind::TabControl: {
            auto& t = in.add<ui::TabControl>(c.name, rectOf(c));
            for (const std::string& caption : c.items) t.addTab(caption);
            if (c.cols > 0) t.setTabsPerRow(c.cols);
            tabs = &t;
            // Kept for later: the pages have not been attached yet at this row.
            selectedTab = c.value;
            made = &t;
            break;
        }
        case forms::Kind::Page: {
            auto& page = in.add<ui::PictureBox>(c.name, rectOf(c));
            // A page joins the tab control met last, and its visible flag is applied to the tab.
            // Without a tab control or with a negative index it stays a plain picture box.
            if (tabs && c.tabIndex >= 0) {
                tabs->setPage(c.tabIndex, page);
                tabs->setTabVisible(c.tabIndex, c.visible);
            }
            made = &page;
            break;
        }
        case forms::Kind::Frame: made = &in.add<ui::Frame>(c.name, c.caption, rectOf(c)); break;
        case forms::Kind::CommandButton: made = &place<ui::CommandButton>(w, in, c); break;
        case forms::Kind::OptionButton: {
            auto& option = place<ui::OptionButton>(w, in, c);
            option.setValue(c.value);
            made = &option;
            break;
        }
        case forms::Kind::CheckBox: {
            auto& box = place<ui::CheckBox>(w, in, c);
            box.setValue(c.value);
            made = &box;
            break;
        }
        case forms::Kind::ComboBox: made = &place<ui::ComboBox>(w, in, c); break;
        case forms::Kind::TextBox: {
            auto& box = place<ui::TextBox>(w, in, c);
            box.setMultiLine(c.multiLine);
            box.setLocked(c.readOnly);
            made = &box;
            break;
        }
        case forms::Kind::Label: made = &place<ui::Label>(w, in, c); break;
        case forms::Kind::Timer: made = &in.add<ui::Timer>(c.name, c.interval); break;
        case forms::Kind::StatusBar: {
            auto& bar = in.add<ui::StatusBar>(c.name, rectOf(c));
            // An empty item list still gives one panel. Panels count from 1, so item 0 goes to
            // panel 1.
            bar.setPanelCount(static_cast<int>(std::max<std::size_t>(c.items.size(), 1)));
            for (std::size_t i = 0; i < c.items.size(); ++i) bar.setPanelText(static_cast<int>(i) + 1, c.items[i]);
            made = &bar;
            break;
        }
        case forms::Kind::ProgressBar: made = &in.add<ui::ProgressBar>(c.name, rectOf(c)); break;
        case forms::Kind::Grid: made = &in.add<ui::Grid>(c.name, c.rows, c.cols, rectOf(c)); break;
        case forms::Kind::PopupMenu: made = &in.add<ui::Menu>(c.name, c.caption); break;
        case forms::Kind::MenuItem: made = &in.add<ui::MenuItem>(c.name, c.caption); break;
        }
        if (!made) continue;
        if (c.kind != forms::Kind::Page && c.kind != forms::Kind::PopupMenu) made->setVisible(c.visible);
        if (c.kind != forms::Kind::Timer) made->setEnabled(c.enabled);
        made->setToolTip(c.toolTip);
        if (c.fontSize > 0) made->setFontSize(c.fontSize);
        // Zero is a real colour, black, so the test is for negative values, while a font size of 0
        // means that none is given.
        if (c.backColor >= 0) made->setBackColor(tableColor(c.backColor));
        if (auto* container = dynamic_cast<ui::Container*>(made)) containers[forms::controlKey(c)] = container;
    }
    if (tabs) tabs->setSelectedTab(selectedTab);
    return window;
}

}  // namespace rmtest
