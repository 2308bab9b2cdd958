// Comm_Send and the chip-access commands against a far end that answers
// anything: any bytes, in any pieces, at any time, late or never, under both
// editions, on a port that may be closed or slow to send.
//
// Input, read from the front (see ByteReader; missing bytes read as 0):
//   flags   bit 0 3V edition; bit 1 port closed at start; bit 2 open() fails;
//           bits 3-4 what is sent: 0 a command as typed, 1 a register read,
//           2 the cached-data read, 3 a dash-form command;
//           bits 5-7 time a frame takes to leave, in 200 ms steps
//   limit   reply time limit: 0..4 pick 70, 200, 400, 500, 1000 ms, else 4 ms per unit
//   draws   send-offset draws, two bits each, used in turn
//   command counted text (a register read: start address, then count - 1 in bits 0-1)
//   replies up to the end, the n-th answering the n-th frame, each:
//           head: bit 0 raw wire bytes, bit 1 sealed, bits 2-3 pieces - 1;
//           per piece: delay in 4 ms steps, counted data
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "link/chip_access.h"
#include "link/protocol.h"
#include "link_bench.h"

namespace {

using rmfuzz::ScriptedReply;

enum class Send { Typed, RegisterRead, CacheRead, DashForm };

constexpr std::array<std::int32_t, 5> kLimits{rm::link::kCacheLimitMs, rm::link::kEngineeringLimitMs, rm::link::kOwiWriteLimitMs,
                                               rm::link::kManualLimit3VMs, rm::link::kManualLimitMs};

// A frame as encodeFrame makes it: "}" command 0x01 with a send offset the
// link draws. Returns the command, or nullopt.
std::optional<std::string> frameCommand(const std::vector<std::uint8_t>& wire)
{
    if (wire.size() < 2) return std::nullopt;
    const auto s = static_cast<std::uint8_t>(wire[0] - static_cast<std::uint8_t>(rm::link::kFrameOpen));
    bool drawn = false;
    for (std::size_t r = 0; r < 4; ++r) drawn = drawn || rm::link::SEND_OFFSETS[r] == s;
    if (!drawn) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < wire.size(); ++i) text.push_back(static_cast<char>(wire[i] - i - s));
    if (text.back() != rm::link::kFrameEnd) return std::nullopt;
    return text.substr(1, text.size() - 2);
}

// The bytes a register-read payload stands for, when it is exactly `count`
// decimal bytes 0..255 without leading zeros, separated by single blanks.
std::optional<std::vector<std::uint8_t>> plainBytes(const std::string& payload, int count)
{
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = payload.find(' ', start);
        const std::string piece = payload.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (piece.empty() || piece.size() > 3 || (piece.size() > 1 && piece[0] == '0')) return std::nullopt;
        int v = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v > 255) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(v));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    if (static_cast<int>(bytes.size()) != count) return std::nullopt;
    return bytes;
}

// The payload of the first reply when a working tool could have sent it and
// it is all there within the limit: sealed, scrambled without wrapping
// around, its last piece no later than `limit` after the frame left.
std::optional<std::string> cleanFirstPayload(const std::vector<ScriptedReply>& script,
                                             const rmfuzz::ScriptedPort& port, std::int32_t limit)
{
    if (script.empty() || !script[0].sealed || !port.sentClean(0)) return std::nullopt;
    std::string payload;
    int delays = 0;
    for (const rmfuzz::ScriptedPiece& piece : script[0].pieces) {
        payload += piece.data;
        delays += piece.delayMs;
    }
    if (delays > limit) return std::nullopt;
    return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rmfuzz::ByteReader in(data, size);
    const std::uint8_t flags = in.byte();
    const bool threeVolt = flags & 1;
    rmfuzz::PortBehaviour behaviour;
    behaviour.openAtStart = !(flags & 2);
    behaviour.openSucceeds = !(flags & 4);
    const auto send = static_cast<Send>((flags >> 3) & 3);
    behaviour.drainMs = 200 * (flags >> 5);

    const std::uint8_t limitByte = in.byte();
    const std::int32_t limit = limitByte < kLimits.size() ? kLimits[limitByte] : 4 * limitByte;
    const std::uint8_t drawByte = in.byte();
    const std::array<int, 4> draws{drawByte & 3, (drawByte >> 2) & 3, (drawByte >> 4) & 3, drawByte >> 6};
    const std::string command = in.counted();

    std::vector<ScriptedReply> script;
    while (!in.atEnd() && script.size() < 16) {
        const std::uint8_t head = in.byte();
        ScriptedReply reply;
        reply.raw = head & 1;
        reply.sealed = head & 2;
        const int pieces = ((head >> 2) & 3) + 1;
        for (int p = 0; p < pieces; ++p) {
            const int delay = 4 * in.byte();
            reply.pieces.push_back({delay, in.counted()});
        }
        script.push_back(std::move(reply));
    }

    rmfuzz::LinkBench bench(script, behaviour, draws, threeVolt);
    // The first frame leaves at once on a port that is (or, in the 3V
    // edition, can be) open.
    const bool portReady =
        behaviour.drainMs == 0 && (behaviour.openAtStart || (threeVolt && behaviour.openSucceeds));
    rm::link::ToolLink& link = *bench.link;
    const std::int64_t t0 = bench.clock.ticks();
    int calls = 1;
    std::string result;
    switch (send) {
    case Send::Typed:
        result = link.Comm_Send(command, limit);
        break;
    case Send::RegisterRead: {
        const auto start = static_cast<std::uint8_t>(command.empty() ? 0 : command[0]);
        const int count = (command.size() > 1 ? command[1] & 3 : 0) + 1;
        const std::optional<std::vector<std::uint8_t>> bytes = rm::link::readRegisters(link, start, count, limit);
        if (bytes) FUZZ_CHECK(static_cast<int>(bytes->size()) == count);
        // A clean reply of exactly the bytes asked, in time, reads as them.
        if (const auto payload = cleanFirstPayload(script, bench.port, limit); payload && portReady)
            if (const auto expected = plainBytes(*payload, count)) FUZZ_CHECK(bytes == expected);
        break;
    }
    case Send::CacheRead:
        calls = 2;
        result = rm::link::RD_CACHE_DAT(link);
        break;
    case Send::DashForm:
        result = rm::link::PC_COMMAND(link, command, limit);
        break;
    }

    // Every frame is a whole, well-encoded frame, at most six per command.
    const auto& frames = bench.port.frames();
    FUZZ_CHECK(frames.size() <= static_cast<std::size_t>(calls * rm::link::kMaxAttempts));
    for (const auto& frame : frames) {
        const std::optional<std::string> sent = frameCommand(frame);
        FUZZ_CHECK(sent.has_value());
        if (send == Send::Typed) FUZZ_CHECK(*sent == command);
    }

    // The link gives up in bounded time: per attempt the send limit, the
    // fixed pause and the reply limit, with room for draining a bad reply.
    const std::int64_t perAttempt = rm::link::kOutputDrainLimitMs + rm::link::kPauseAfterSendMs + limit + 1 + 2000;
    FUZZ_CHECK(bench.clock.ticks() - t0 <= calls * rm::link::kMaxAttempts * perAttempt);

    const std::string status = bench.status.status();
    FUZZ_CHECK(status.empty() || status == rm::link::kStatusMalformed ||
               status == (threeVolt ? rm::link::kStatusTimeout3V : rm::link::kStatusTimeout));

    // A clean first reply that arrives in time is the answer.
    if (send == Send::Typed)
        if (const auto payload = cleanFirstPayload(script, bench.port, limit);
            payload && portReady && payload->find(rm::link::kReplyClose) == std::string::npos)
            FUZZ_CHECK(result == *payload);
    return 0;
}
