// The debugging tool as seen from the serial line, driven by a clock that the
// caller supplies (virtual time in tests, the steady clock in rigsim).
//
// Bytes from the host go in with receive(); the tool decodes frames, runs
// each completed command at once and schedules its scrambled reply to arrive
// a few milliseconds later. transmit() hands over what has arrived by a given
// time. On request the tool misbehaves: stays silent, spoils the check, opens
// the reply with a character other than "{", splits the reply into chunks
// that arrive apart, answers late, or refuses the command with an answer of
// the test's choosing ("Err", a short block, any text).
//
// Apart from those per-frame misbehaviours a tool can fail for good, as one
// station of a line does: it goes mute (a hung tool or a pulled cable: it
// neither carries out nor answers what it receives) or its chip stops
// answering (every chip request "Err" after the tool's own timeout), at once
// or after a number of further frames:
//
//   tool.goMute(40);        // answers the next 40 frames, then nothing
//   tool.failChip();        // the chip is silent from the next frame on
//   tool.unmute();          // answers again (mendChip(): the chip too)
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "bench.h"
#include "serial_device.h"
#include "tool.h"
#include "wire.h"

namespace rmsim {

enum class CheckFault {
    None,
    LowerCase,   // check digits in lower case (same as None when they hold no letter)
    WrongValue,  // check off by one in its low bit
};

struct Misbehaviour {
    bool silent = false;              // no reply at all
    CheckFault check = CheckFault::None;
    // First reply character; the check covers it. A receiver that learns the
    // reply offset from the first byte cannot tell such a reply from noise;
    // one that starts from the reply offset table sees a well-checked but
    // malformed reply.
    char open = '{';
    int lateMs = 0;                   // added to the normal reply delay
    std::size_t chunkSize = 0;        // > 0: reply leaves in chunks of this many bytes
    int chunkGapMs = 0;               // time between two chunks
    std::string onlyFor;              // command prefix it applies to; empty: every command
    // Answered instead of the tool's own reply, after the tool's normal
    // delay; the command is then not carried out (nothing switched, read or
    // written).
    std::optional<std::string> answer;
};

class ToolSim final : public SerialDevice {
public:
    static constexpr int kUntilCleared = -1;
    static constexpr LineSettings kLine{38400, 'n', 8, 1};

    explicit ToolSim(ToolConfig config = {});

    LineSettings line() const override { return kLine; }
    std::string kind() const override { return "tool"; }

    // Host -> tool: bytes that arrived at nowMs.
    void receive(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs) override;
    // Tool -> host: removes and returns the reply bytes that have arrived by nowMs.
    std::vector<std::uint8_t> transmit(std::int64_t nowMs) override;
    // Reply bytes that have arrived by nowMs and not been taken yet.
    std::size_t pending(std::int64_t nowMs) const override;
    // Arrival time of the next reply byte not yet taken (arrived or not).
    std::optional<std::int64_t> nextArrival() const override;
    // Forgets every reply byte not yet taken.
    void flush() { outgoing_.clear(); }

    // Misbehaves for the next `frames` matching frames (kUntilCleared: until
    // behave()), replacing any plan. thenMisbehave() queues a further step
    // that starts when the previous one is used up.
    void misbehave(const Misbehaviour& how, int frames = kUntilCleared);
    void thenMisbehave(const Misbehaviour& how, int frames = kUntilCleared);
    void behave() { plan_.clear(); }

    // The tool goes mute, or its chip stops answering, once `afterFrames`
    // more frames have been answered (0: at once). A mute tool still logs
    // what it receives.
    void goMute(int afterFrames = 0);
    void failChip(int afterFrames = 0);
    // Answers again, or the chip does; a pending failure is called off.
    void unmute();
    void mendChip();
    bool mute() const { return mute_; }
    // Frames still answered before the tool goes mute (nothing: none planned).
    std::optional<int> framesBeforeMute() const { return muteIn_; }
    std::optional<int> framesBeforeChipFails() const { return chipFailIn_; }

    // Commands decoded so far, in order of arrival.
    const std::vector<std::string>& commandLog() const { return log_; }
    void clearLog() { log_.clear(); }
    // Bytes discarded as noise or as abandoned frames.
    std::size_t discardedBytes() const { return decoder_.discarded(); }

    Tool& tool() { return tool_; }
    Chip& chip() { return tool_.chip(); }
    // The bench around the tool's board: pressure, temperature, true output.
    Bench bench() { return Bench(tool_); }

private:
    struct Step {
        Misbehaviour how;
        int frames;
    };
    struct Outgoing {
        std::int64_t at;
        std::uint8_t byte;
    };

    void answer(const HostFrame& frame, std::int64_t nowMs);
    std::optional<Misbehaviour> takeMisbehaviour(const std::string& command);
    void countDownFailures();

    Tool tool_;
    FrameDecoder decoder_;
    std::deque<Step> plan_;
    std::deque<Outgoing> outgoing_;  // in order of arrival time
    std::vector<std::string> log_;
    bool mute_ = false;
    std::optional<int> muteIn_;
    std::optional<int> chipFailIn_;
};

}  // namespace rmsim
