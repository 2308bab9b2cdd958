// Message boxes for tests: each text is kept, and the operator presses OK
// at once (after onMessage, which runs while the box would be open).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/notify.h"

namespace rm::ui {

class MessageLog final : public rm::services::MessageBoxes {
public:
    void message(const std::string& text) override
    {
        messages_.push_back(text);
        if (onMessage) onMessage(text);
    }
    // A box with Cancel: kept as the others; OK unless `answer` says no.
    bool confirm(const std::string& text) override
    {
        message(text);
        return !answer || answer(text);
    }
    const std::vector<std::string>& messages() const { return messages_; }
    std::string last() const { return messages_.empty() ? std::string() : messages_.back(); }
    void clear() { messages_.clear(); }

    std::function<void(const std::string&)> onMessage;
    std::function<bool(const std::string&)> answer;

private:
    std::vector<std::string> messages_;
};

}  // namespace rm::ui
