// A serial port whose far end plays a script: the n-th frame the program
// sends is answered by the n-th scripted reply, whose pieces arrive at set
// times on a VirtualClock. Once the script runs out the far end is silent.
//
// A reply is given either as wire bytes, sent as they are, or as reply text
// that the port scrambles the way the tool does for the frame it answers
// (wire byte j = code - k - j, k = REPLY_OFFSETS[s], s read off the frame's
// first byte). A sealed reply gets "{" in front and its check and "}" behind.
//
// Bytes of an earlier reply that are still on their way keep arriving after
// the next frame leaves, as a late tool's do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/virtual_clock.h"
#include "services/serial_port.h"

namespace rmfuzz {

struct ScriptedPiece {
    int delayMs = 0;  // after the previous piece, or after the frame for the first
    std::string data;
};

struct ScriptedReply {
    bool raw = false;     // data are wire bytes
    bool sealed = false;  // text: add "{" before, check and "}" after
    std::vector<ScriptedPiece> pieces;
};

// The check the tool puts behind a payload: XOR of "{" and the payload, two
// upper-case hexadecimal digits.
std::string toolCheck(const std::string& payload);

// How the port behaves besides the replies.
struct PortBehaviour {
    bool openAtStart = true;
    bool openSucceeds = true;  // open() on a closed port
    int drainMs = 0;           // a frame leaves this long after output()
};

class ScriptedPort final : public rm::services::SerialPort {
public:
    ScriptedPort(rmtest::VirtualClock& clock, std::vector<ScriptedReply> script, PortBehaviour behaviour = {})
        : clock_(clock), script_(std::move(script)), behaviour_(behaviour), open_(behaviour.openAtStart)
    {
    }

    void setCommPort(int number) override { number_ = number; }
    int commPort() const override { return number_; }
    void setSettings(std::string_view) override {}
    void setInputMode(rm::services::InputMode) override {}

    bool isOpen() const override { return open_; }
    bool open() override;
    void close() override { open_ = false; }

    void output(const std::vector<std::uint8_t>& bytes) override;
    int outBufferCount() override;
    int inBufferCount() override;
    std::vector<std::uint8_t> input() override;
    bool waitForInput(int timeoutMs) override;

    // Every frame sent, in order.
    const std::vector<std::vector<std::uint8_t>>& frames() const { return frames_; }

    // Whether scripted reply n (0-based) reached the wire without a byte
    // that wrapped around (code < k + j), i.e. as a real tool could send it.
    bool sentClean(std::size_t n) const { return n < clean_.size() && clean_[n]; }

private:
    struct Pending {
        std::int64_t at;
        std::uint8_t byte;
    };
    void schedule(const ScriptedReply& reply, std::uint8_t sendOffset, std::int64_t leftAt);

    rmtest::VirtualClock& clock_;
    std::vector<ScriptedReply> script_;
    PortBehaviour behaviour_;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::vector<bool> clean_;
    std::vector<Pending> pending_;  // in order of arrival
    std::int64_t drainedAt_ = 0;
    int number_ = 1;
    bool open_;
};

}  // namespace rmfuzz
