/*
 * Turns each control of a window into a closure that can put back what the control showed. The
 * constructor walks the window's controls once and keeps one closure per control in restorers_;
 * restore() runs them in that same order. A closure holds the control's address and its own copies
 * of the values, so later changes to the control do not touch the snapshot.
 */
#include "ui/design_state.h"

#include <string>
#include <utility>

#include "ui/controls.h"
#include "ui/window.h"

namespace rm::ui {

namespace {

// Runs `set` with the handler taken off, so that nothing is raised.
template <class H, class F>
void quietly(H& handler, F&& set)
{
    // The handler goes back in the destructor, so it returns even when set() throws. A handler
    // assigned to the slot while set() runs is overwritten by the saved one.
    struct Put {
        H& slot;
        H saved;
        ~Put() { slot = std::move(saved); }
    } put{handler, std::exchange(handler, nullptr)};
    set();
}

// Picks the closure by the control's type. OptionButton and CheckBox are tried before their base
// CaptionedButton; the other way round the base would match first and their value would be lost. A
// type with no branch here, such as a grid, gets the common part only.
std::function<void()> restorerOf(Control& c)
{
    const Color back = c.backColor();
    const Color fore = c.foreColor();
    const bool enabled = c.enabled();
    const bool visible = c.visible();
    auto common = [control = &c, back, fore, enabled, visible] {
        control->setBackColor(back);
        control->setForeColor(fore);
        control->setEnabled(enabled);
        control->setVisible(visible);
    };

    if (auto* box = dynamic_cast<TextBox*>(&c))
        return [common, box, text = box->text()] {
            common();
            quietly(box->onChange, [&] { box->setText(text); });
        };
    if (auto* label = dynamic_cast<Label*>(&c))
        return [common, label, caption = label->caption()] {
            common();
            quietly(label->onChange, [&] { label->setCaption(caption); });
        };
    if (auto* option = dynamic_cast<OptionButton*>(&c))
        return [common, option, caption = option->caption(), value = option->value()] {
            common();
            option->setCaption(caption);
            option->setValue(value);
        };
    if (auto* check = dynamic_cast<CheckBox*>(&c))
        return [common, check, caption = check->caption(), value = check->value()] {
            common();
            check->setCaption(caption);
            check->setValue(value);
        };
    if (auto* button = dynamic_cast<CaptionedButton*>(&c))
        return [common, button, caption = button->caption()] {
            common();
            button->setCaption(caption);
        };
    if (auto* frame = dynamic_cast<Frame*>(&c))
        return [common, frame, caption = frame->caption()] {
            common();
            frame->setCaption(caption);
        };
    if (auto* list = dynamic_cast<ComboBox*>(&c))
        return [common, list, items = list->items(), index = list->listIndex(), text = list->text(),
                editable = list->editable()] {
            common();
            // Rebuilds the entries only when they differ. clear() also drops the selection, which
            // is why the selection is set after this and not before.
            if (list->items() != items) {
                list->clear();
                for (const std::string& item : items) list->addItem(item);
            }
            if (list->editable() != editable) list->setEditable(editable);
            quietly(list->onChange, [&] {
                // The index is preferred to the text because setText picks the first match: with
                // entries A, A and index 1, setText would select entry 0. At −1 the text is all
                // there is to put back.
                if (index >= 0)
                    list->setListIndex(index);
                else
                    list->setText(text);
            });
        };
    if (auto* bar = dynamic_cast<StatusBar*>(&c)) {
        std::vector<std::string> panels;
        for (int p = 1; p <= bar->panelCount(); ++p) panels.push_back(bar->panelText(p));
        return [common, bar, panels] {
            common();
            // The count is set first so that each panel exists before its text is written. Panels
            // count from 1 and the vector from 0, hence the + 1.
            bar->setPanelCount(static_cast<int>(panels.size()));
            for (std::size_t p = 0; p < panels.size(); ++p) bar->setPanelText(static_cast<int>(p) + 1, panels[p]);
        };
    }
    if (auto* progress = dynamic_cast<ProgressBar*>(&c))
        return [common, progress, max = progress->max(), value = progress->value()] {
            common();
            progress->setMax(max);
            progress->setValue(value);
        };
    if (auto* timer = dynamic_cast<Timer*>(&c))
        return [common, timer, interval = timer->interval()] {
            common();  // enabled first: a stopped timer takes its interval without starting
            timer->setInterval(interval);
        };
    return common;
}

}  // namespace

DesignState::DesignState(const Window& window)
{
    // Controls added to the window after this walk have no closure, and restore() leaves them as
    // they are.
    for (Control* c : window.controls()) restorers_.push_back(restorerOf(*c));
}

void DesignState::restore() const
{
    // The closures only read their copies, so restore() may run any number of times, once for each
    // closing of the window.
    for (const auto& restore : restorers_) restore();
}

}  // namespace rm::ui
