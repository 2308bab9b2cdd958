/*
 * Implements the concrete controls on top of the shared control state. Setters store the value,
 * notify the window's observers and, for some controls, then fire the program's handler, so a
 * handler reads the new state. Click methods change the value before firing in the same way.
 * Timers and one-run command buttons also work with the window's event loop. Entry, tab and panel
 * numbers are checked by one accessor per control, which throws std::out_of_range, and the setters
 * call it before touching anything.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/event_loop.h"
#include "ui/window.h"

namespace rm::ui {

namespace {

// Number of characters (code points) in a UTF-8 text.
int charCount(const std::string& text)
{
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts as
    // one character.
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

// Byte offset of character `chars` in a UTF-8 text (the end if past it).
std::size_t byteOffset(const std::string& text, int chars)
{
    std::size_t i = 0;
    for (int n = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Tested before counting, so the result is the first byte of the wanted character. In
            // "aéb", character 2 is found at byte 3, after one byte for "a" and two for "é".
            if (n == chars) return i;
            ++n;
        }
    }
    return text.size();
}

}  // namespace

CaptionedButton::CaptionedButton(std::string caption) : Control(kButtonFace, kButtonText), caption_(std::move(caption))
{
}

void CaptionedButton::setCaption(std::string caption)
{
    caption_ = std::move(caption);
    notify(Aspect::Caption);
}

void ToggleButton::storeValue(int value)
{
    value_ = value ? 1 : 0;
    notify(Aspect::Value);
}

void OptionButton::setValue(int value)
{
    // Choosing a button clears the other option buttons directly in the same parent, which makes
    // the container the group. They are cleared through storeValue, so their onClick does not
    // fire. Setting 0 touches this button alone and can leave the group with none chosen.
    if (value && parent()) {
        for (const auto& sibling : parent()->children()) {
            if (sibling.get() == this || sibling->kind() != Kind::OptionButton) continue;
            auto& other = static_cast<OptionButton&>(*sibling);
            if (other.value()) other.storeValue(0);
        }
    }
    storeValue(value);
}

void CommandButton::click()
{
    if (!oneRunAtATime_) return fire(onClick);
    // A click that arrives while the handler is still running is dropped, not queued.
    if (running_) return;
    // Clears the flag on leaving the scope, even when the handler throws; otherwise the button
    // would ignore clicks from then on.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(running_);
    fire(onClick);
    // running_ is still set here, so a click on this button made during the delivery is dropped as
    // well.
    if (Window* w = window()) w->loop().deliverQueued();
}

void OptionButton::click()
{
    setValue(1);
    fire(onClick);
}

void CheckBox::click()
{
    setValue(value() ? 0 : 1);
    fire(onClick);
}

ComboBox::ComboBox(Rect rect) : Control(kWindowBackground, kWindowText) { move(rect); }

void ComboBox::addItem(std::string text)
{
    items_.push_back(std::move(text));
    notify(Aspect::Items);
}

void ComboBox::removeItem(int index)
{
    (void)list(index);
    items_.erase(items_.begin() + index);
    // Keeps the selection on the same entry: with entry 3 selected, removing entry 1 makes it
    // entry 2. Removing the selected entry itself leaves index -1 and an empty text. Neither case
    // fires onChange.
    if (index_ == index) {
        index_ = -1;
        text_.clear();
    } else if (index_ > index) {
        --index_;
    }
    notify(Aspect::Items);
}

void ComboBox::clear()
{
    items_.clear();
    index_ = -1;
    text_.clear();
    notify(Aspect::Items);
}

const std::string& ComboBox::list(int index) const
{
    if (index < 0 || index >= listCount())
        throw std::out_of_range("list " + name() + " has no entry " + std::to_string(index));
    return items_[static_cast<std::size_t>(index)];
}

void ComboBox::setListIndex(int index)
{
    if (index != -1) (void)list(index);
    // Selecting the current entry again is silent, so a handler that sets the same index does not
    // call itself endlessly.
    if (index == index_) return;
    index_ = index;
    text_ = index < 0 ? std::string() : items_[static_cast<std::size_t>(index)];
    notify(Aspect::Selection);
    fire(onChange);
}

void ComboBox::setText(std::string text)
{
    // Text equal to an entry selects the first such entry, and setListIndex does the notifying and
    // firing. Other text is kept as free text with index -1.
    auto it = std::find(items_.begin(), items_.end(), text);
    if (it != items_.end()) {
        setListIndex(static_cast<int>(it - items_.begin()));
        return;
    }
    if (index_ == -1 && text == text_) return;
    index_ = -1;
    text_ = std::move(text);
    notify(Aspect::Selection);
    fire(onChange);
}

void ComboBox::setEditable(bool editable)
{
    editable_ = editable;
    notify(Aspect::Items);
}

TextBox::TextBox(std::string text, Rect rect) : Control(kWindowBackground, kWindowText), text_(std::move(text))
{
    move(rect);
}

void TextBox::setText(std::string text)
{
    // Equal text returns early, which keeps the selection and fires nothing.
    if (text == text_) return;
    text_ = std::move(text);
    // The old positions counted characters of the previous text, so they are reset before anyone
    // is told.
    selStart_ = 0;
    selLength_ = 0;
    notify(Aspect::Text);
    fire(onChange);
}

void TextBox::setSelection(int start, int length)
{
    const int n = charCount(text_);
    // Positions are characters, not bytes. The start is clamped first so that the room left for
    // the length cannot be negative: in a text of 5, start 3 with length 10 becomes 3 and 2.
    selStart_ = std::clamp(start, 0, n);
    selLength_ = std::clamp(length, 0, n - selStart_);
    notify(Aspect::Selection);
}

void TextBox::selectAll() { setSelection(0, charCount(text_)); }

std::string TextBox::selectedText() const
{
    const std::size_t from = byteOffset(text_, selStart_);
    const std::size_t to = byteOffset(text_, selStart_ + selLength_);
    return text_.substr(from, to - from);
}

void TextBox::setMultiLine(bool multiLine)
{
    multiLine_ = multiLine;
    notify(Aspect::Text);
}

void TextBox::setLocked(bool locked)
{
    locked_ = locked;
    notify(Aspect::Text);
}

void TextBox::setSecret(bool secret)
{
    secret_ = secret;
    notify(Aspect::Text);
}

void TextBox::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    notify(Aspect::Text);
}

Label::Label(std::string caption, Rect rect) : Control(kButtonFace, kButtonText), caption_(std::move(caption))
{
    move(rect);
}

void Label::setCaption(std::string caption)
{
    // Unlike the captions of buttons and frames, a label's caption has a change event, which only
    // a different text raises.
    if (caption == caption_) return;
    caption_ = std::move(caption);
    notify(Aspect::Caption);
    fire(onChange);
}

void Label::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    notify(Aspect::Caption);
}

Frame::Frame(std::string caption, Rect rect) : Container(kButtonFace, kButtonText), caption_(std::move(caption))
{
    move(rect);
}

void Frame::setCaption(std::string caption)
{
    caption_ = std::move(caption);
    notify(Aspect::Caption);
}

PictureBox::PictureBox(Rect rect) : Container(kButtonFace, kButtonText) { move(rect); }

Timer::Timer(int intervalMs, bool enabled) : Control(kButtonFace, kButtonText), interval_(std::max(intervalMs, 0))
{
    // This reaches reschedule() through the enabledChanged() hook, but the timer has no loop until
    // it is attached to a window.
    Control::setEnabled(enabled);
}

Timer::~Timer()
{
    // The loop was given this timer by reference, so it is told before the object goes.
    if (loop_) loop_->timerGone(*this);
}

void Timer::setInterval(int ms)
{
    interval_ = std::max(ms, 0);
    reschedule();
}

bool Timer::running() const
{
    // Worked out afresh on each call. Only the timer's own enabled flag counts, so disabling a
    // container around it does not stop it, and an interval of 0 never runs.
    const Window* w = window();
    return loop_ && enabled() && interval_ > 0 && w && w->loaded();
}

void Timer::attached()
{
    loop_ = &window()->loop();
    reschedule();
}

void Timer::enabledChanged() { reschedule(); }

void Timer::reschedule()
{
    if (loop_) loop_->timerChanged(*this);
}

StatusBar::StatusBar(Rect rect) : Control(kButtonFace, kButtonText), panels_(1)
{
    move(rect);
}

void StatusBar::setPanelCount(int count)
{
    // At least one panel remains. Shrinking discards the texts of the panels cut off, and growing
    // adds empty ones.
    panels_.resize(static_cast<std::size_t>(std::max(count, 1)));
    notify(Aspect::Text);
}

const std::string& StatusBar::panelText(int panel) const
{
    if (panel < 1 || panel > panelCount())
        throw std::out_of_range("status bar " + name() + " has no panel " + std::to_string(panel));
    // Panels are numbered from 1, so panel 1 is element 0.
    return panels_[static_cast<std::size_t>(panel - 1)];
}

void StatusBar::setPanelText(int panel, std::string text)
{
    (void)panelText(panel);
    panels_[static_cast<std::size_t>(panel - 1)] = std::move(text);
    notify(Aspect::Text);
}

ProgressBar::ProgressBar(Rect rect) : Control(kButtonFace, kButtonText) { move(rect); }

void ProgressBar::setMax(double max)
{
    max_ = max;
    notify(Aspect::Value);
}

void ProgressBar::setValue(double value)
{
    value_ = value;
    notify(Aspect::Value);
}

TabControl::TabControl(Rect rect) : Container(kButtonFace, kButtonText) { move(rect); }

int TabControl::addTab(std::string caption)
{
    // A new tab starts visible and without a page; the returned number is what the other tab
    // methods take.
    tabs_.push_back(Tab{std::move(caption), true, nullptr});
    notify(Aspect::Tabs);
    return tabCount() - 1;
}

const TabControl::Tab& TabControl::at(int tab) const
{
    if (tab < 0 || tab >= tabCount())
        throw std::out_of_range("tab control " + name() + " has no tab " + std::to_string(tab));
    return tabs_[static_cast<std::size_t>(tab)];
}

const std::string& TabControl::tabCaption(int tab) const { return at(tab).caption; }

void TabControl::setTabCaption(int tab, std::string caption)
{
    (void)at(tab);
    tabs_[static_cast<std::size_t>(tab)].caption = std::move(caption);
    notify(Aspect::Tabs);
}

bool TabControl::tabVisible(int tab) const { return at(tab).visible; }

void TabControl::setTabVisible(int tab, bool visible)
{
    (void)at(tab);
    tabs_[static_cast<std::size_t>(tab)].visible = visible;
    notify(Aspect::Tabs);
}

void TabControl::setTabsPerRow(int count)
{
    tabsPerRow_ = std::max(count, 1);
    notify(Aspect::Tabs);
}

void TabControl::setSelectedTab(int tab)
{
    (void)at(tab);
    if (tab == selected_) return;
    // Saved before the switch because the handler receives the tab being left, while the new one
    // can be read from the control.
    const int previous = selected_;
    selected_ = tab;
    notify(Aspect::Selection);
    fire(onClick, previous);
}

void TabControl::setPage(int tab, Control& page)
{
    (void)at(tab);
    // The tab stores a plain pointer and the page is owned as a child of this control, hence only
    // a direct child is accepted.
    if (page.parent() != this) throw std::invalid_argument("page " + page.name() + " is not in " + name());
    tabs_[static_cast<std::size_t>(tab)].page = &page;
}

Control* TabControl::page(int tab) const { return at(tab).page; }

MenuItem::MenuItem(std::string caption) : Control(kButtonFace, kButtonText), caption_(std::move(caption)) {}

void MenuItem::setCaption(std::string caption)
{
    caption_ = std::move(caption);
    notify(Aspect::Caption);
}

Menu::Menu(std::string caption) : Container(kButtonFace, kButtonText), caption_(std::move(caption))
{
    // A menu starts hidden, unlike other controls.
    setVisible(false);
}

std::vector<MenuItem*> Menu::items() const
{
    std::vector<MenuItem*> found;
    // Children of other kinds are left out, and the kind check is what makes the cast valid. Items
    // come in the order they were added.
    for (const auto& child : children())
        if (child->kind() == Kind::MenuItem) found.push_back(static_cast<MenuItem*>(child.get()));
    return found;
}

MenuItem* Menu::item(const std::string& name) const
{
    for (MenuItem* i : items())
        if (i->name() == name) return i;
    return nullptr;
}

}  // namespace rm::ui
