// The signal generator's reply rule, its value formats and Comm_xh against a
// far end that answers anything: any bytes, in any pieces, at any time,
// late or never, on a port that may be gone.
//
// Input, read from the front (see ByteReader; missing bytes read as 0):
//   flags   bit 0 the port cannot be opened; bit 1 the port closes itself
//           after the first piece; bits 2-3 the value format
//   wait    the command's wait: 0 gives 100 ms, 1 200 ms, else 2 ms per unit
//   command counted text
//   value   counted text, formatted with the chosen format
//   pieces  up to the end, each: delay after the previous one in ms, counted data
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "fixtures/virtual_clock.h"
#include "fuzz_check.h"
#include "link/numtext.h"
#include "rtd/generator_link.h"
#include "rtd/generator_protocol.h"
#include "services/serial_port.h"

namespace {

struct Piece {
    std::int64_t at;
    std::string data;
};

// A far end whose pieces arrive at set times after the command.
class ScriptedGenerator final : public rm::services::SerialPort {
public:
    ScriptedGenerator(rmtest::VirtualClock& clock, std::vector<Piece> pieces, bool opens, bool vanishes)
        : clock_(clock), pieces_(std::move(pieces)), opens_(opens), vanishes_(vanishes)
    {
    }
    void setCommPort(int n) override { number_ = n; }
    int commPort() const override { return number_; }
    void setSettings(std::string_view) override {}
    void setInputMode(rm::services::InputMode) override {}
    bool isOpen() const override { return open_; }
    bool open() override { return open_ = opens_ && !gone_; }
    void close() override { open_ = false; }
    void output(const std::vector<std::uint8_t>& bytes) override
    {
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        const std::int64_t t0 = clock_.ticks();
        for (Piece& p : pieces_) p.at += t0;
    }
    int outBufferCount() override { return 0; }
    int inBufferCount() override
    {
        deliver();
        return static_cast<int>(waiting_.size());
    }
    std::vector<std::uint8_t> input() override
    {
        deliver();
        std::vector<std::uint8_t> out(waiting_.begin(), waiting_.end());
        waiting_.clear();
        return out;
    }
    bool waitForInput(int timeoutMs) override
    {
        ++waits;
        deliver();
        if (!waiting_.empty()) return true;
        const std::int64_t deadline = clock_.ticks() + std::max(timeoutMs, 0);
        if (!open_ || next_ >= pieces_.size() || pieces_[next_].at > deadline) {
            clock_.advanceTo(deadline);
            return false;
        }
        clock_.advanceTo(pieces_[next_].at);
        deliver();
        return !waiting_.empty();
    }

    std::vector<std::uint8_t> sent;
    std::string delivered;  // every byte handed over, in order
    int waits = 0;

private:
    void deliver()
    {
        while (open_ && next_ < pieces_.size() && pieces_[next_].at <= clock_.ticks()) {
            waiting_ += pieces_[next_].data;
            delivered += pieces_[next_].data;
            ++next_;
            if (vanishes_) {
                open_ = false;
                gone_ = true;
            }
        }
    }

    rmtest::VirtualClock& clock_;
    std::vector<Piece> pieces_;
    std::size_t next_ = 0;
    std::string waiting_;
    bool opens_;
    bool vanishes_;
    bool open_ = false;
    bool gone_ = false;
    int number_ = 1;
};

void checkFormat(const std::string& value, rm::rtd::ValueFormat format)
{
    const std::string text = rm::rtd::formatValue(value, format);
    if (!rm::link::isNumeric(value)) {
        FUZZ_CHECK(text == value);
        return;
    }
    const double v = rm::link::readNumber(value);
    if (!std::isfinite(v) || std::fabs(v) > 1e12) return;
    const int decimals = format == rm::rtd::ValueFormat::Ohms ? 2 : format == rm::rtd::ValueFormat::KiloOhms ? 4 : 1;
    const std::size_t whole = format == rm::rtd::ValueFormat::Ohms ? 4 : format == rm::rtd::ValueFormat::KiloOhms ? 2 : 5;
    // A sign, the zero-padded whole digits, a point and the decimals.
    FUZZ_CHECK(!text.empty());
    const std::size_t point = text.find('.');
    FUZZ_CHECK(point != std::string::npos && text.size() - point - 1 == static_cast<std::size_t>(decimals));
    const std::size_t digits = text.find_first_of("0123456789");
    FUZZ_CHECK(digits != std::string::npos && point - digits >= whole);
    FUZZ_CHECK(digits == 1 && (text[0] == '+' || text[0] == '-'));
    if (v >= 0) FUZZ_CHECK(text[0] == '+');
    // The value read back is the value at the format's resolution.
    FUZZ_CHECK(std::fabs(rm::link::readNumber(text) - v) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(v) * 1e-15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rmfuzz::ByteReader in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t waitByte = in.byte();
    const int wait = waitByte == 0 ? 100 : waitByte == 1 ? 200 : 2 * waitByte;
    const std::string command = in.counted();
    const std::string value = in.counted();
    const auto format = static_cast<rm::rtd::ValueFormat>(std::min((flags >> 2) & 3, 2));

    std::vector<Piece> pieces;
    std::int64_t at = 0;
    while (!in.atEnd() && pieces.size() < 16) {
        at += in.byte();
        pieces.push_back({at, in.counted()});
    }

    // The reply rule on every text the far end could send.
    std::string all;
    for (const Piece& p : pieces) all += p.data;
    const std::string reply = rm::rtd::generatorReply(all);
    if (all.size() <= 6) {
        FUZZ_CHECK(reply.empty());
    } else {
        FUZZ_CHECK(reply == all.substr(4, all.size() - 6));
    }
    checkFormat(value, format);

    rmtest::VirtualClock clock;
    ScriptedGenerator port(clock, pieces, !(flags & 1), flags & 2);
    rm::rtd::GeneratorLink link(port, clock);
    const std::int64_t t0 = clock.ticks();
    const std::string result = link.Comm_xh(command, wait);

    // Nothing leaves a port that does not open; else exactly the command and CR.
    if (flags & 1) {
        FUZZ_CHECK(port.sent.empty() && result.empty());
    } else {
        FUZZ_CHECK(std::string(port.sent.begin(), port.sent.end()) == command + "\r");
    }
    // Bounded: the wait, and no polling while nothing comes.
    FUZZ_CHECK(clock.ticks() - t0 <= wait);
    FUZZ_CHECK(port.waits <= static_cast<int>(pieces.size()) + 2);
    // The result is what the rule makes of the bytes collected; a port that
    // went away before the reply ended gives nothing.
    if (flags & 2) {
        FUZZ_CHECK(result.empty() || result == rm::rtd::generatorReply(port.delivered));
    } else {
        FUZZ_CHECK(result == rm::rtd::generatorReply(port.delivered));
    }
    return 0;
}
