/*
 * Links the byte stream to the tool's command handling under the caller's clock. Received bytes
 * pass through decoder_; each completed frame is run at once by answer(), which queues the
 * scrambled reply in outgoing_ with an arrival time per byte, and transmit() later takes what is
 * due. Along the way plan_ can spoil single replies, and two frame counters trigger the lasting
 * failures. Readers of the queue rely on its arrival times never decreasing.
 */
#include "tool_sim.h"

#include <algorithm>
#include <cctype>

namespace rmsim {

ToolSim::ToolSim(ToolConfig config) : tool_(std::move(config)) {}

void ToolSim::receive(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs)
{
    for (std::uint8_t b : bytes) {
        if (auto frame = decoder_.feed(b, nowMs)) answer(*frame, nowMs);
    }
}

std::vector<std::uint8_t> ToolSim::transmit(std::int64_t nowMs)
{
    std::vector<std::uint8_t> out;
    while (!outgoing_.empty() && outgoing_.front().at <= nowMs) {
        out.push_back(outgoing_.front().byte);
        outgoing_.pop_front();
    }
    return out;
}

std::size_t ToolSim::pending(std::int64_t nowMs) const
{
    return static_cast<std::size_t>(std::count_if(outgoing_.begin(), outgoing_.end(),
                                                  [nowMs](const Outgoing& o) { return o.at <= nowMs; }));
}

std::optional<std::int64_t> ToolSim::nextArrival() const
{
    if (outgoing_.empty()) return std::nullopt;
    return outgoing_.front().at;
}

void ToolSim::misbehave(const Misbehaviour& how, int frames)
{
    plan_.clear();
    thenMisbehave(how, frames);
}

void ToolSim::thenMisbehave(const Misbehaviour& how, int frames)
{
    // A step queued with 0 would be counted down to -1, which equals kUntilCleared, and so would
    // never end.
    if (frames == 0) return;
    plan_.push_back({how, frames});
}

std::optional<Misbehaviour> ToolSim::takeMisbehaviour(const std::string& command)
{
    if (plan_.empty()) return std::nullopt;
    Step& step = plan_.front();
    // A prefix test, which an empty onlyFor always passes. A frame that does not match uses
    // nothing up, and the front step keeps later steps waiting.
    if (command.rfind(step.how.onlyFor, 0) != 0) return std::nullopt;
    // Copied first, because pop_front() below destroys the step.
    Misbehaviour how = step.how;
    if (step.frames != kUntilCleared && --step.frames == 0) plan_.pop_front();
    return how;
}

void ToolSim::goMute(int afterFrames)
{
    muteIn_.reset();
    if (afterFrames > 0) {
        muteIn_ = afterFrames;
    } else {
        mute_ = true;
    }
}

void ToolSim::failChip(int afterFrames)
{
    chipFailIn_.reset();
    if (afterFrames > 0) {
        chipFailIn_ = afterFrames;
    } else {
        chip().setFault(ChipFault::NoAnswer);
    }
}

void ToolSim::unmute()
{
    mute_ = false;
    muteIn_.reset();
}

void ToolSim::mendChip()
{
    chipFailIn_.reset();
    chip().setFault(ChipFault::None);
}

void ToolSim::countDownFailures()
{
    // The old value is tested: with 2 planned, two frames see 2 and 1 and are answered, and the
    // third sees 0 and mutes the tool.
    if (muteIn_ && (*muteIn_)-- == 0) {
        mute_ = true;
        muteIn_.reset();
    }
    if (chipFailIn_ && (*chipFailIn_)-- == 0) {
        chip().setFault(ChipFault::NoAnswer);
        chipFailIn_.reset();
    }
}

void ToolSim::answer(const HostFrame& frame, std::int64_t nowMs)
{
    log_.push_back(frame.command);
    // Runs before the mute test, so frames a mute tool receives still count towards a planned chip
    // failure.
    countDownFailures();
    if (mute_) return;
    const Misbehaviour how = takeMisbehaviour(frame.command).value_or(Misbehaviour{});
    // A substituted answer bypasses handle() altogether, whereas a merely silent step still
    // carries the command out.
    const ToolAnswer reply = how.answer ? ToolAnswer{*how.answer, tool_.config().replyDelayMs}
                                        : tool_.handle(frame.command, nowMs);
    if (how.silent) return;

    std::string open(1, how.open);
    std::string text = open + reply.payload;
    std::string check = checkDigits(text);
    if (how.check == CheckFault::LowerCase) {
        for (char& c : check) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (how.check == CheckFault::WrongValue) {
        // An extra 0x01 in the XOR flips the lowest bit, so the check for "OK" becomes 7E instead
        // of 7F.
        check = checkDigits(text + '\x01');
    }
    text += check;
    text += '}';
    const auto bytes = scrambleReply(text, replyOffsetFor(frame.sendOffset));

    // One frame is answered at a time: a reply never overtakes an earlier one.
    std::int64_t at = nowMs + reply.delayMs + how.lateMs;
    // If a chip timeout is due at 100 ms, a "VER" reply due at 15 ms waits until 100.
    if (!outgoing_.empty()) at = std::max(at, outgoing_.back().at);
    // Size 0 means one chunk of the whole reply, which is never empty, so the modulo below has a
    // nonzero divisor. With size 4, ten bytes are delayed further at indexes 4 and 8.
    const std::size_t chunk = how.chunkSize == 0 ? bytes.size() : how.chunkSize;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % chunk == 0) at += how.chunkGapMs;
        outgoing_.push_back({at, bytes[i]});
    }
}

}  // namespace rmsim
