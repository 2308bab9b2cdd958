/*
 * Recognises host frames byte by byte and builds the scrambled replies. The decoder learns the
 * send offset from the first byte and returns it with the command, because the same offset selects
 * the one used for the reply.
 */
#include "wire.h"

namespace rmsim {

std::string checkDigits(std::string_view text)
{
    std::uint8_t x = 0;
    for (char c : text) x ^= static_cast<std::uint8_t>(c);
    static constexpr char hex[] = "0123456789ABCDEF";
    return {hex[x >> 4], hex[x & 0x0F]};
}

std::string replyText(std::string_view payload, char open)
{
    std::string text(1, open);
    text += payload;
    text += checkDigits(text);
    text += '}';
    return text;
}

std::vector<std::uint8_t> scrambleReply(std::string_view text, std::uint8_t k)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t j = 0; j < text.size(); ++j) {
        const auto code = static_cast<std::uint8_t>(text[j]);
        out.push_back(static_cast<std::uint8_t>(code - k - j));
    }
    return out;
}

std::uint8_t replyOffsetFor(int sendOffset)
{
    // at() throws for an offset outside the table; the decoder only yields 0 to 8.
    return kReplyOffsets.at(static_cast<std::size_t>(sendOffset));
}

std::optional<HostFrame> FrameDecoder::feed(std::uint8_t byte, std::int64_t nowMs)
{
    // Tested before the byte is used, so a late byte can itself start a new frame. A gap of
    // exactly 100 ms still continues the old one. The extra 1 counts the start byte, which text_
    // does not hold.
    if (inFrame_ && nowMs - lastByteMs_ > kFrameIdleMs) {
        discarded_ += text_.size() + 1;
        inFrame_ = false;
    }
    lastByteMs_ = nowMs;
    if (!inFrame_) {
        if (byte >= kFrameStart && byte <= kFrameStart + kMaxSendOffset) {
            inFrame_ = true;
            offset_ = byte - kFrameStart;
            text_.clear();
        } else {
            ++discarded_;
        }
        return std::nullopt;
    }
    const std::size_t i = text_.size() + 1;  // position in the frame
    // With s = 3 the first byte after the start, 0x5A, gives 0x5A - 1 - 3 = 0x56, "V".
    const auto c = static_cast<std::uint8_t>(byte - i - static_cast<std::size_t>(offset_));
    if (c == kFrameEnd) {
        inFrame_ = false;
        return HostFrame{std::move(text_), offset_};
    }
    text_.push_back(static_cast<char>(c));
    // The 201st character drops the frame, and the decoder looks for a start byte again from the
    // next byte on.
    if (text_.size() > kMaxFrameLength) {
        discarded_ += text_.size() + 1;
        inFrame_ = false;
    }
    return std::nullopt;
}

}  // namespace rmsim
