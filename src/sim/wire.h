// The debugging tool's side of the serial wire: how it recognises and
// unscrambles a host frame and how it scrambles its reply.
//
// Host -> tool. Frame text "}" + command + "\x01", sent with a send offset s
// (0..8; the host draws one of 3, 7, 1, 5): wire byte i = code(char i) + i + s.
// The first byte is therefore 0x7D + s, which is how the tool finds the start
// of a frame and learns s; anything else while idle is line noise and is
// discarded. The frame ends at the character 0x01. A frame left incomplete
// for more than kFrameIdleMs is dropped.
//
//   "VER" with s = 3:  text  }    V    E    R    \x01
//                      wire  80   5A   4A   58   08
//
// Tool -> host. Reply text "{" + payload + check + "}", check = two upper-case
// hex digits of the XOR of the codes of "{" and every payload character. The
// reply offset is k = kReplyOffsets[s]; wire byte j (over the whole reply) =
// (code(char j) - k - j) mod 256.
//
//   payload "OK" to a frame with s = 3 (k = 0):  text  {   O   K   7   F   }
//                                                wire  7B  4E  49  34  42  78
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rmsim {

inline constexpr std::array<std::uint8_t, 5> kSendOffsets{3, 7, 1, 5, 6};
inline constexpr std::array<std::uint8_t, 9> kReplyOffsets{2, 9, 4, 0, 7, 5, 1, 8, 3};

inline constexpr std::uint8_t kFrameStart = 0x7D;  // "}"
inline constexpr std::uint8_t kFrameEnd = 0x01;
inline constexpr int kMaxSendOffset = 8;
// A frame whose next byte does not come within this time is abandoned.
inline constexpr std::int64_t kFrameIdleMs = 100;
// Longer frames are line noise: no command comes near this length.
inline constexpr std::size_t kMaxFrameLength = 200;

// Two upper-case hex digits of the XOR of the codes of all characters of
// `text` ("{" and the payload, or whatever the reply starts with).
std::string checkDigits(std::string_view text);

// The full reply text: open + payload + checkDigits(open + payload) + "}".
std::string replyText(std::string_view payload, char open = '{');

// Wire bytes of a reply text scrambled with reply offset k.
std::vector<std::uint8_t> scrambleReply(std::string_view text, std::uint8_t k);

// Reply offset for a frame sent with send offset s (0..8).
std::uint8_t replyOffsetFor(int sendOffset);

struct HostFrame {
    std::string command;  // text between "}" and 0x01
    int sendOffset = 0;
};

// Byte-by-byte recogniser of host frames.
class FrameDecoder {
public:
    // Feeds one byte that arrived at nowMs; returns the frame it completes.
    std::optional<HostFrame> feed(std::uint8_t byte, std::int64_t nowMs);
    bool inFrame() const { return inFrame_; }
    // Bytes discarded so far: noise while idle and abandoned frames.
    std::size_t discarded() const { return discarded_; }

private:
    bool inFrame_ = false;
    int offset_ = 0;
    std::string text_;        // decoded characters after "}"
    std::int64_t lastByteMs_ = 0;
    std::size_t discarded_ = 0;
};

}  // namespace rmsim
