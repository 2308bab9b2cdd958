// Where workflow code reports to the operator: panel 1 of a window's status
// bar, the main window's progress bar, and modal message boxes with one OK
// button (or OK and Cancel).
#pragma once

#include <string>

namespace rm::services {

class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void setStatus(const std::string& text) = 0;
    virtual std::string status() const = 0;
};

// How far a long action has come: a value from 0 to the maximum last set.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setMax(double max) = 0;
    virtual void setValue(double value) = 0;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the text with an OK button; returns when the operator presses it.
    virtual void message(const std::string& text) = 0;
    // The same for a step that failed: the box carries the warning icon.
    virtual void warning(const std::string& text) { message(text); }
    // Shows the text with OK and Cancel; true when the operator presses OK.
    // Boxes no one can answer take it as OK.
    virtual bool confirm(const std::string& text)
    {
        message(text);
        return true;
    }
};

// A status panel held in memory (also what the control model's status bar uses).
class StatusText final : public StatusSink {
public:
    void setStatus(const std::string& text) override { text_ = text; }
    std::string status() const override { return text_; }

private:
    std::string text_;
};

}  // namespace rm::services
