// The kinds of control the program's windows are made of (the grid and the
// window have their own headers).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"
#include "services/notify.h"

namespace rm::ui {

class EventLoop;

enum class Alignment { Left, Right, Center };

// What command buttons, option buttons and check boxes share: a caption and
// a click handler.
class CaptionedButton : public Control {
public:
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

    std::function<void()> onClick;

protected:
    // The derived constructor places the control (placing it tells the
    // window, which asks the control's kind).
    explicit CaptionedButton(std::string caption);

private:
    std::string caption_;
};

// Back colour reads back exactly as set: kGreen, kRed and kButtonFace are
// the marks the program uses. A member of a button array hands its index to
// the array's handler (see ControlArray::bind).
class CommandButton final : public CaptionedButton {
public:
    CommandButton(std::string caption = {}, Rect rect = {}) : CaptionedButton(std::move(caption)) { move(rect); }
    Kind kind() const override { return Kind::CommandButton; }

    // Raises the click: what the operator's press does, and what the program
    // does when it presses a button. It does not look at enabled: the program
    // may press a button the operator cannot reach.
    //
    // A button that runs one run at a time drops the clicks that come while
    // its run is going, and those queued meanwhile: as its run ends, the
    // window's loop delivers the input that waited, and the button still
    // counts as running. The second click of a double-click does nothing.
    void click();
    void setOneRunAtATime(bool on) { oneRunAtATime_ = on; }
    bool oneRunAtATime() const { return oneRunAtATime_; }
    bool running() const { return running_; }

private:
    bool oneRunAtATime_ = false;
    bool running_ = false;
};

// A button with a value of 0 or 1 (option button, check box).
class ToggleButton : public CaptionedButton {
public:
    int value() const { return value_; }

protected:
    using CaptionedButton::CaptionedButton;
    // Stores 0 or 1 (anything else counts as 1) and tells the renderer.
    void storeValue(int value);

private:
    int value_ = 0;
};

// Option buttons of one container form a group: setting one to 1 clears the others.
class OptionButton final : public ToggleButton {
public:
    OptionButton(std::string caption = {}, Rect rect = {}) : ToggleButton(std::move(caption)) { move(rect); }
    Kind kind() const override { return Kind::OptionButton; }

    // Sets the value without raising the click (0 or 1; anything else counts as 1).
    void setValue(int value);

    // The operator's click: the button becomes 1, its group's others 0, then the click.
    void click();
};

class CheckBox final : public ToggleButton {
public:
    CheckBox(std::string caption = {}, Rect rect = {}) : ToggleButton(std::move(caption)) { move(rect); }
    Kind kind() const override { return Kind::CheckBox; }

    // Sets the value without raising the click (0 or 1; anything else counts as 1).
    void setValue(int value) { storeValue(value); }

    // The operator's click: the value flips, then the click.
    void click();
};

// A drop-down list. An entry's index is its code; −1 means no selection.
// Setting the index or the text by program raises onChange just as the
// operator's choice does; setting the index that is already selected (or
// the text already shown) raises nothing, so mirrored pairs settle.
class ComboBox final : public Control {
public:
    explicit ComboBox(Rect rect = {});
    Kind kind() const override { return Kind::ComboBox; }

    void addItem(std::string text);
    void removeItem(int index);
    // Empties the list; the selection becomes −1 and the text empty, without onChange.
    void clear();
    int listCount() const { return static_cast<int>(items_.size()); }
    // Entry text; throws std::out_of_range for a bad index.
    const std::string& list(int index) const;
    const std::vector<std::string>& items() const { return items_; }

    int listIndex() const { return index_; }
    // −1 or a valid entry index; anything else throws std::out_of_range.
    void setListIndex(int index);

    const std::string& text() const { return text_; }
    // Selects the first entry with exactly this text; a text that is no
    // entry is shown as it is, with no entry selected.
    void setText(std::string text);

    // An editable list lets the operator type a text of his own.
    bool editable() const { return editable_; }
    void setEditable(bool editable);

    std::function<void()> onChange;

private:
    std::vector<std::string> items_;
    int index_ = -1;
    std::string text_;
    bool editable_ = false;
};

// A text box. Setting the text by program raises onChange when the text
// differs from what is shown. Selection positions count characters.
class TextBox final : public Control {
public:
    TextBox(std::string text = {}, Rect rect = {});
    Kind kind() const override { return Kind::TextBox; }

    const std::string& text() const { return text_; }
    // The selection is emptied at the start of the text.
    void setText(std::string text);

    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    void setSelection(int start, int length);
    void selectAll();
    std::string selectedText() const;

    bool multiLine() const { return multiLine_; }
    void setMultiLine(bool multiLine);
    // A locked box shows its text but takes no typing.
    bool locked() const { return locked_; }
    void setLocked(bool locked);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);
    // A secret box (a password) shows a mark for each character typed.
    bool secret() const { return secret_; }
    void setSecret(bool secret);

    std::function<void()> onChange;
    std::function<void()> onLostFocus;

protected:
    void focusLost() override { fire(onLostFocus); }

private:
    std::string text_;
    int selStart_ = 0;
    int selLength_ = 0;
    bool multiLine_ = false;
    bool locked_ = false;
    bool secret_ = false;
    Alignment alignment_ = Alignment::Left;
};

// A label; onChange is raised whenever its caption changes.
class Label final : public Control {
public:
    Label(std::string caption = {}, Rect rect = {});
    Kind kind() const override { return Kind::Label; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);

    std::function<void()> onChange;

private:
    std::string caption_;
    Alignment alignment_ = Alignment::Left;
};

// A frame with a caption; disabling it disables everything in it.
class Frame final : public Container {
public:
    Frame(std::string caption = {}, Rect rect = {});
    Kind kind() const override { return Kind::Frame; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

private:
    std::string caption_;
};

// A plain container (the page containers of a tab control).
class PictureBox final : public Container {
public:
    explicit PictureBox(Rect rect = {});
    Kind kind() const override { return Kind::PictureBox; }
};

// A timer ticks every interval milliseconds while enabled, on the
// user-interface thread, only when the program is idle or yields, and never
// inside another tick. An interval of 0 never ticks. Timers are declared
// stopped; enabling one or setting its interval starts a fresh interval.
class Timer final : public Control {
public:
    explicit Timer(int intervalMs = 0, bool enabled = false);
    ~Timer() override;
    Kind kind() const override { return Kind::Timer; }
    bool hasPosition() const override { return false; }
    bool hasFont() const override { return false; }

    int interval() const { return interval_; }
    void setInterval(int ms);
    // Enabled, with a positive interval, in a loaded window.
    bool running() const;

    // One tick: what the event loop calls when the interval has passed.
    void tick() { fire(onTick); }

    std::function<void()> onTick;

protected:
    void attached() override;
    void enabledChanged() override;

private:
    friend class Window;
    void reschedule();

    int interval_ = 0;
    EventLoop* loop_ = nullptr;
};

// The status bar; panel 1 is what the program calls the status bar.
// A text stays until the next one is set; the panel redraws at once.
class StatusBar final : public Control, public rm::services::StatusSink {
public:
    explicit StatusBar(Rect rect = {});
    Kind kind() const override { return Kind::StatusBar; }

    void setStatus(const std::string& text) override { setPanelText(1, text); }
    std::string status() const override { return panelText(1); }

    int panelCount() const { return static_cast<int>(panels_.size()); }
    void setPanelCount(int count);
    // Panels are numbered from 1.
    const std::string& panelText(int panel) const;
    void setPanelText(int panel, std::string text);

private:
    std::vector<std::string> panels_;
};

// A progress bar from 0 to max; the value is read back as set and the bar
// redraws at once.
class ProgressBar final : public Control, public rm::services::ProgressSink {
public:
    explicit ProgressBar(Rect rect = {});
    Kind kind() const override { return Kind::ProgressBar; }
    bool hasFont() const override { return false; }

    double max() const { return max_; }
    void setMax(double max) override;
    double value() const { return value_; }
    void setValue(double value) override;

private:
    double max_ = 100.0;
    double value_ = 0.0;
};

// A tab control. Each tab may have a page container (a control inside the
// tab control); the program moves unselected pages off screen. Selecting a
// different tab, by program or by the operator, raises onClick with the tab
// that was selected before.
class TabControl final : public Container {
public:
    explicit TabControl(Rect rect = {});
    Kind kind() const override { return Kind::TabControl; }

    int addTab(std::string caption);
    int tabCount() const { return static_cast<int>(tabs_.size()); }
    const std::string& tabCaption(int tab) const;
    void setTabCaption(int tab, std::string caption);
    bool tabVisible(int tab) const;
    void setTabVisible(int tab, bool visible);
    int tabsPerRow() const { return tabsPerRow_; }
    void setTabsPerRow(int count);

    int selectedTab() const { return selected_; }
    void setSelectedTab(int tab);

    // The page container shown by a tab (a child of this control), or null.
    void setPage(int tab, Control& page);
    Control* page(int tab) const;

    std::function<void(int previousTab)> onClick;

private:
    struct Tab {
        std::string caption;
        bool visible = true;
        Control* page = nullptr;
    };
    const Tab& at(int tab) const;
    std::vector<Tab> tabs_;
    int selected_ = 0;
    int tabsPerRow_ = 3;
};

class MenuItem final : public Control {
public:
    explicit MenuItem(std::string caption = {});
    Kind kind() const override { return Kind::MenuItem; }
    bool hasPosition() const override { return false; }
    bool hasFont() const override { return false; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    void click() { fire(onClick); }

    std::function<void()> onClick;

private:
    std::string caption_;
};

// A pop-up menu: its entries are the MenuItems added to it. Show it with
// Window::popupMenu.
class Menu final : public Container {
public:
    explicit Menu(std::string caption = {});
    Kind kind() const override { return Kind::Menu; }
    bool hasPosition() const override { return false; }
    bool hasFont() const override { return false; }

    const std::string& caption() const { return caption_; }
    std::vector<MenuItem*> items() const;
    MenuItem* item(const std::string& name) const;

private:
    std::string caption_;
};

}  // namespace rm::ui
