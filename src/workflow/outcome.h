// How a step's action ended: done, or failed with the reason the operator
// was shown (a message box or the status bar). A caller that chains steps
// stops at the first failure and passes its message on.
//
//   if (auto r = ctx.links.activation().activate(); !r) return r;
#pragma once

#include <string>
#include <utility>

namespace rm::workflow {

class [[nodiscard]] Outcome {
public:
    static Outcome done() { return Outcome(true, {}, true); }
    // Failed, and the operator has been told `message`.
    static Outcome failed(std::string message) { return Outcome(false, std::move(message), true); }
    // Failed without a word to the operator (the step's own rule); the
    // caller that chains it shows `message`.
    static Outcome failedSilently(std::string message) { return Outcome(false, std::move(message), false); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // What the operator was told; empty when the step was done.
    const std::string& message() const { return message_; }
    bool shown() const { return shown_; }

private:
    Outcome(bool ok, std::string message, bool shown) : ok_(ok), message_(std::move(message)), shown_(shown) {}
    bool ok_;
    std::string message_;
    bool shown_;
};

}  // namespace rm::workflow
