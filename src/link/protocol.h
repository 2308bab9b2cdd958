// Wire format of the debugging tool's command protocol: pure functions, no I/O.
//
// Request (program -> tool)
//   frame text:  "}" command 0x01            no length field, no check
//   wire byte i: code(frame[i]) + i + s      s = SEND_OFFSETS[r], r drawn 0..3 per attempt
//
// Reply (tool -> program)
//   frame text:  "{" payload CC "}"          CC = PARITY_XORB: XOR of the codes of "{" and
//                                            the payload, two upper-case hexadecimal digits
//   wire byte j: code(char j) - k - j        k = REPLY_OFFSETS[s]; j counts over the whole
//                                            reply, across any number of serial reads. The
//                                            receiver learns k from the first byte, which
//                                            always carries "{": k = 0x7B - byte 0.
//
// Worked example, "VER" sent with offset index 1 (s = 7, so k = REPLY_OFFSETS[7] = 8):
//   frame  "}VER\x01"          7D 56 45 52 01
//   wire                       84 5E 4E 5C 0C
//   reply  "{RM38V1.0422}"     7B 52 4D 33 38 56 31 2E 30 34 32 32 7D
//   wire                       73 49 43 28 2C 49 23 1F 20 23 20 1F 69
//   payload "RM38V1.04", check "22" = 7B^52^4D^33^38^56^31^2E^30^34.
//
// Timing, by name (milliseconds):
//   kPauseAfterSendMs        35  fixed pause after the frame has left, before the reply
//                                time limit starts: the tool needs it to relay to the chip
//   kPauseAfterSend3VMs      20  the same pause in the 3V edition
//   kOutputDrainLimitMs    1000  longest wait for the output buffer to empty; a port that
//                                cannot send within it is treated as silent
//   commdelay (per command)      reply time limit, counted after the pause; each command
//                                brings its own (70..1000)
//   kMaxAttempts              6  well-checked replies that do not begin with "{" are retried
//                                with a fresh offset, at most six frames in all
//   kQuietAfterFaultMs       50  after a reply byte that gives no character, the rest of that
//                                reply is read and dropped until its "}" or until the line has
//                                been quiet this long (longer than any pause inside one reply;
//                                USB serial adapters deliver in 16 ms slices), so that the next
//                                attempt starts clean
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rm::link {

// The scrambler tables agreed with the tool's firmware. Only indexes 0..3 of
// SEND_OFFSETS are drawn; REPLY_OFFSETS is indexed by a send offset value.
inline constexpr std::array<std::uint8_t, 5> SEND_OFFSETS{3, 7, 1, 5, 6};
inline constexpr std::array<std::uint8_t, 9> REPLY_OFFSETS{2, 9, 4, 0, 7, 5, 1, 8, 3};

inline constexpr int kPauseAfterSendMs = 35;
inline constexpr int kPauseAfterSend3VMs = 20;
inline constexpr int kOutputDrainLimitMs = 1000;
inline constexpr int kMaxAttempts = 6;
inline constexpr int kQuietAfterFaultMs = 50;

// Command texts are printable ASCII (0x20..0x7E). The longest command whose
// every wire byte still fits a byte: the highest printable code at frame
// position n plus the largest send offset that is drawn stays at most 255
// (0x7E + 122 + 7 = 255). Longer or other texts cannot be framed faithfully.
inline constexpr char kFirstPrintable = 0x20;
inline constexpr char kLastPrintable = 0x7E;
inline constexpr std::size_t kMaxCommandLength = 255 - kLastPrintable - 7;
static_assert(SEND_OFFSETS[0] <= 7 && SEND_OFFSETS[1] <= 7 && SEND_OFFSETS[2] <= 7 && SEND_OFFSETS[3] <= 7);

enum class CommandFault {
    None,
    Unprintable,  // a character outside printable ASCII (a control character ends the frame early)
    TooLong,      // more than kMaxCommandLength characters
};

CommandFault checkCommand(std::string_view command);

inline constexpr char kReplyOpen = '{';
inline constexpr char kReplyClose = '}';
inline constexpr char kFrameOpen = '}';
inline constexpr char kFrameEnd = 0x01;

// The wire bytes of a command sent with send offset s.
std::vector<std::uint8_t> encodeFrame(std::string_view command, std::uint8_t s);

// The check of a whole reply text ("{" payload CC "}"): XOR over "{" and the
// payload (every character before the two check characters and the "}"), as
// two upper-case hexadecimal digits. For a text shorter than four characters only the
// first character counts.
std::string PARITY_XORB(std::string_view ckeck_text);

// Unscrambles a reply as its bytes arrive, in any number of pieces.
class ReplyDecoder {
public:
    // Standard edition: k is learned from the first byte.
    ReplyDecoder() = default;
    // 3V edition: k starts at the table value and is corrected from the first
    // byte only when 0x7B - byte lies in 0..9.
    explicit ReplyDecoder(std::uint8_t tableOffset) : k_(tableOffset), fromTable_(true) {}

    // Appends the characters of the bytes. Returns false, and stops decoding,
    // at a byte that yields no character (a first byte above 0x7B, or a byte
    // plus offset above 255). Bytes fed after that are only watched for the
    // end of the faulty reply.
    bool feed(const std::vector<std::uint8_t>& bytes);

    const std::string& text() const { return text_; }
    bool faulty() const { return faulty_; }
    bool complete() const { return !text_.empty() && text_.back() == kReplyClose; }
    // A faulty reply whose "}" has gone by. Known only when the offset was
    // learned (the fault came after the first byte); a reply that broke at
    // its first byte ends only by the line falling quiet.
    bool faultyReplyEnded() const { return faultyEnded_; }

private:
    std::string text_;
    unsigned k_ = 0;
    bool fromTable_ = false;
    bool started_ = false;
    bool faulty_ = false;
    bool offsetKnown_ = false;  // after a fault: whether k still follows the reply
    bool faultyEnded_ = false;
};

// What a complete reply text (ending in "}") amounts to.
enum class ReplyVerdict {
    Payload,      // well framed and checked
    BadCheck,     // check characters differ
    Malformed,    // checked, but not "{"...; or too short to carry a check
};

ReplyVerdict judgeReply(std::string_view reply);

// The payload of a reply judged Payload: without "{" and without the check and "}".
std::string replyPayload(std::string_view reply);

}  // namespace rm::link
