// The reply decoder and the reply verdicts on any bytes: a reply unscrambles
// the same however its bytes are split into reads, stops for good at a byte
// that yields no character, and a reply judged well framed is exactly
// "{" payload check "}". The request encoder round-trips.
//
// Input: flags (bit 0: the 3V edition's decoder, which starts from a table
// offset), the table offset, the read size (1 + value % 16), then the bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "link/protocol.h"
#include "scripted_port.h"

namespace {

rm::link::ReplyDecoder makeDecoder(bool threeVolt, std::uint8_t tableOffset)
{
    return threeVolt ? rm::link::ReplyDecoder(tableOffset) : rm::link::ReplyDecoder();
}

void checkVerdict(const std::string& text)
{
    const rm::link::ReplyVerdict verdict = rm::link::judgeReply(text);
    const std::string check = rm::link::PARITY_XORB(text);
    FUZZ_CHECK(check.size() == 2);
    for (char c : check) FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (verdict != rm::link::ReplyVerdict::Payload) return;
    const std::string payload = rm::link::replyPayload(text);
    FUZZ_CHECK(text == "{" + payload + rmfuzz::toolCheck(payload) + "}");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rmfuzz::ByteReader in(data, size);
    const bool threeVolt = in.byte() & 1;
    const std::uint8_t tableOffset = in.byte();
    const std::size_t readSize = 1 + in.byte() % 16;
    const std::string rest = in.rest();
    const std::vector<std::uint8_t> bytes(rest.begin(), rest.end());

    // All at once, and in reads of readSize bytes.
    rm::link::ReplyDecoder whole = makeDecoder(threeVolt, tableOffset);
    const bool wholeOk = whole.feed(bytes);
    FUZZ_CHECK(wholeOk == !whole.faulty());
    FUZZ_CHECK(whole.text().size() <= bytes.size());

    rm::link::ReplyDecoder pieces = makeDecoder(threeVolt, tableOffset);
    for (std::size_t i = 0; i < bytes.size(); i += readSize) {
        const std::vector<std::uint8_t> read(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), i + readSize)));
        const std::string before = pieces.text();
        const bool wasFaulty = pieces.faulty();
        const bool ok = pieces.feed(read);
        FUZZ_CHECK(ok == !pieces.faulty());
        if (wasFaulty) FUZZ_CHECK(!ok && pieces.text() == before);
    }
    FUZZ_CHECK(pieces.text() == whole.text());
    FUZZ_CHECK(pieces.faulty() == whole.faulty());

    checkVerdict(whole.text());
    checkVerdict(rest);

    // "{" and the bytes as reply text, scrambled as the tool does for each
    // table offset, decode back unless a character wraps around.
    const std::string reply = "{" + rest;
    for (std::uint8_t k : rm::link::REPLY_OFFSETS) {
        std::vector<std::uint8_t> wire;
        bool clean = true;
        for (std::size_t j = 0; j < reply.size(); ++j) {
            const unsigned code = static_cast<unsigned char>(reply[j]);
            const unsigned sub = (k + j) & 0xFFu;
            clean = clean && code >= sub;
            wire.push_back(static_cast<std::uint8_t>(code - sub));
        }
        if (!clean) continue;
        rm::link::ReplyDecoder decoder = makeDecoder(threeVolt, k);
        FUZZ_CHECK(decoder.feed(wire));
        FUZZ_CHECK(decoder.text() == reply);
    }

    // A request frame carries the text as it is.
    for (std::size_t r = 0; r < 4; ++r) {
        const std::uint8_t s = rm::link::SEND_OFFSETS[r];
        const std::vector<std::uint8_t> frame = rm::link::encodeFrame(rest, s);
        FUZZ_CHECK(frame.size() == rest.size() + 2);
        std::string text;
        for (std::size_t i = 0; i < frame.size(); ++i) text.push_back(static_cast<char>(frame[i] - i - s));
        FUZZ_CHECK(text == std::string(1, rm::link::kFrameOpen) + rest + rm::link::kFrameEnd);
    }
    return 0;
}
