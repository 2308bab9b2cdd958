/*
 * Plays the far end of a serial line on virtual time. output() records a frame and has schedule()
 * turn the matching scripted reply into a queue of timed bytes. The input methods then compare
 * that queue with the clock, and waitForInput() moves the clock forward instead of sleeping.
 */
#include "scripted_port.h"

#include <algorithm>
#include <cstdio>

#include "link/protocol.h"

namespace rmfuzz {

// The opening brace seeds the XOR, so an empty payload gives "7B" and "1" gives 0x7B ^ 0x31 =
// "4A".
std::string toolCheck(const std::string& payload)
{
    unsigned x = static_cast<unsigned char>('{');
    for (char c : payload) x ^= static_cast<unsigned char>(c);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(x >> 4) & 0xF], kDigits[x & 0xF]};
}

bool ScriptedPort::open()
{
    if (behaviour_.openSucceeds) open_ = true;
    return open_;
}

void ScriptedPort::output(const std::vector<std::uint8_t>& bytes)
{
    if (!open_) return;
    frames_.push_back(bytes);
    // Reply delays count from this moment, not from the call to output().
    drainedAt_ = clock_.ticks() + behaviour_.drainMs;
    const std::size_t n = frames_.size() - 1;
    // A frame past the script's end, or an empty one, is still recorded but gets no answer.
    if (n >= script_.size() || bytes.empty()) return;
    // The tool reads the send offset off the frame's first byte ("}" + s).
    const auto s = static_cast<std::uint8_t>(bytes[0] - static_cast<std::uint8_t>(rm::link::kFrameOpen));
    schedule(script_[n], s, drainedAt_);
}

void ScriptedPort::schedule(const ScriptedReply& reply, std::uint8_t sendOffset, std::int64_t leftAt)
{
    // An offset outside the tool's table gets the first entry's answer.
    const unsigned k = sendOffset < rm::link::REPLY_OFFSETS.size() ? rm::link::REPLY_OFFSETS[sendOffset] : rm::link::REPLY_OFFSETS[0];
    bool clean = true;
    std::size_t j = 0;  // counts over the whole reply
    std::int64_t at = leftAt;
    for (std::size_t p = 0; p < reply.pieces.size(); ++p) {
        const ScriptedPiece& piece = reply.pieces[p];
        std::string text = piece.data;
        // The braces and check go in before scrambling, so they take up positions j too. The check
        // covers all pieces joined, however the payload is split.
        if (reply.sealed && !reply.raw) {
            if (p == 0) text.insert(0, 1, '{');
            if (p + 1 == reply.pieces.size()) {
                std::string payload;
                for (const ScriptedPiece& q : reply.pieces) payload += q.data;
                text += toolCheck(payload) + "}";
            }
        }
        at += piece.delayMs;
        for (char c : text) {
            std::uint8_t byte = static_cast<std::uint8_t>(c);
            if (!reply.raw) {
                const unsigned code = static_cast<unsigned char>(c);
                // With k = 10, "{" (123) at j = 0 leaves as 113 and "1" (49) at j = 1 as 38.
                const unsigned sub = (k + j) & 0xFFu;
                if (code < sub) clean = false;
                byte = static_cast<std::uint8_t>(code - sub);
            }
            ++j;
            // One wire: a reply's bytes come after what is still on its way.
            pending_.push_back({pending_.empty() ? at : std::max(at, pending_.back().at), byte});
        }
    }
    // Filling with false also covers earlier frames that were never answered.
    clean_.resize(frames_.size(), false);
    clean_[frames_.size() - 1] = clean && !reply.raw;
}

int ScriptedPort::outBufferCount()
{
    return open_ && clock_.ticks() < drainedAt_ ? 1 : 0;
}

int ScriptedPort::inBufferCount()
{
    if (!open_) return 0;
    const std::int64_t now = clock_.ticks();
    return static_cast<int>(std::count_if(pending_.begin(), pending_.end(), [now](const Pending& p) { return p.at <= now; }));
}

std::vector<std::uint8_t> ScriptedPort::input()
{
    std::vector<std::uint8_t> out;
    // Bytes due while the port is closed stay queued and can be read after reopening.
    if (!open_) return out;
    const std::int64_t now = clock_.ticks();
    auto it = pending_.begin();
    for (; it != pending_.end() && it->at <= now; ++it) out.push_back(it->byte);
    pending_.erase(pending_.begin(), it);
    return out;
}

bool ScriptedPort::waitForInput(int timeoutMs)
{
    if (!open_) return false;
    if (inBufferCount() > 0) return true;
    // At tick 100 with a timeout of 50, a byte due at 120 stops the clock there and returns true;
    // one due at 180 leaves it at 150 and returns false.
    std::int64_t until = clock_.ticks() + std::max(timeoutMs, 0);
    if (!pending_.empty()) until = std::min(until, pending_.front().at);
    clock_.advanceTo(until);
    return inBufferCount() > 0;
}

}  // namespace rmfuzz
