/*
 * Turns commands into scrambled wire bytes and scrambled reply bytes back into checked payloads.
 * Commands are validated separately from framing, so checkCommand has to pass before encodeFrame
 * for the bytes to be faithful. Replies pass through the decoder, then judgeReply, and
 * replyPayload only cuts the text without checking it. Only the decoder keeps state, and it serves
 * a single reply.
 */
#include "protocol.h"

#include <cstdio>

namespace rm::link {

std::vector<std::uint8_t> encodeFrame(std::string_view command, std::uint8_t s)
{
    std::string frame;
    frame.reserve(command.size() + 2);
    frame.push_back(kFrameOpen);
    frame.append(command);
    frame.push_back(kFrameEnd);
    std::vector<std::uint8_t> wire;
    wire.reserve(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i)
        wire.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(frame[i]) + i + s));
    return wire;
}

CommandFault checkCommand(std::string_view command)
{
    for (const char c : command)
        if (c < kFirstPrintable || c > kLastPrintable) return CommandFault::Unprintable;
    if (command.size() > kMaxCommandLength) return CommandFault::TooLong;
    return CommandFault::None;
}

std::string PARITY_XORB(std::string_view ckeck_text)
{
    unsigned x = 0;
    if (!ckeck_text.empty()) {
        x = static_cast<unsigned char>(ckeck_text[0]);
        // Stops before the last three characters, the two check digits and the "}"; i + 3 avoids
        // an unsigned wrap.
        if (ckeck_text.size() >= 4)
            for (std::size_t i = 1; i + 3 < ckeck_text.size(); ++i)
                x ^= static_cast<unsigned char>(ckeck_text[i]);
    }
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", x & 0xFFu);
    return buf;
}

bool ReplyDecoder::feed(const std::vector<std::uint8_t>& bytes)
{
    for (std::uint8_t b : bytes) {
        if (faulty_) {
            // What is left of a faulty reply: the tool's arithmetic wraps, so
            // with a known offset its characters still show where it ends.
            if (offsetKnown_ && ((b + k_) & 0xFFu) == static_cast<unsigned char>(kReplyClose)) faultyEnded_ = true;
            k_ = (k_ + 1) & 0xFFu;
            continue;
        }
        if (!started_) {
            started_ = true;
            if (fromTable_) {
                if (b <= 0x7B && 0x7B - b <= 9) k_ = 0x7Bu - b;
            } else if (b > 0x7B) {
                faulty_ = true;  // no offset to follow the rest by
                continue;
            } else {
                k_ = 0x7Bu - b;
            }
        }
        // The offset grows by one per byte: with k = 8 at the first byte, a second byte 0x49 gives
        // 0x49 + 9 = 0x52, "R".
        const unsigned code = b + k_;
        if (code > 255) {
            faulty_ = true;
            offsetKnown_ = true;
            if ((code & 0xFFu) == static_cast<unsigned char>(kReplyClose)) faultyEnded_ = true;
        } else {
            text_.push_back(static_cast<char>(code));
        }
        k_ = (k_ + 1) & 0xFFu;
    }
    return !faulty_;
}

ReplyVerdict judgeReply(std::string_view reply)
{
    if (reply.size() < 3) return ReplyVerdict::Malformed;
    // The check is compared before the braces, so Malformed at the next test means a reply whose
    // check was right.
    if (reply.substr(reply.size() - 3, 2) != PARITY_XORB(reply)) return ReplyVerdict::BadCheck;
    if (reply.front() != kReplyOpen || reply.back() != kReplyClose) return ReplyVerdict::Malformed;
    return ReplyVerdict::Payload;
}

std::string replyPayload(std::string_view reply)
{
    if (reply.size() < 4) return {};
    return std::string(reply.substr(1, reply.size() - 4));
}

}  // namespace rm::link
