// The generator's reply rule, value formats and Comm_xh on a simulated
// serial line in virtual time.
#include <gtest/gtest.h>

#include "fixtures/sim_serial_port.h"
#include "fixtures/virtual_clock.h"
#include "rtd/generator_link.h"
#include "rtd/generator_protocol.h"
#include "sim/generator_sim.h"

namespace {

using rm::rtd::formatValue;
using rm::rtd::generatorReply;
using rm::rtd::ValueFormat;

TEST(GeneratorReply, DropsTheHeaderAndTheTrailer)
{
    struct Case {
        std::string collected;
        std::string reply;
    };
    const Case cases[] = {
        {"0SF=2\r\n", "2"},
        {"0SD=+0138.51\r\n", "+0138.51"},
        {"0SF=\r\n", ""},     // six characters
        {"0SF=2\r", ""},      // six characters: nothing left
        {"", ""},
        {"0MS=+025.0\r\n0SF", "+025.0\r\n0"},  // the rule is positional
    };
    for (const Case& c : cases) EXPECT_EQ(generatorReply(c.collected), c.reply) << c.collected;
}

TEST(GeneratorValueFormat, FormatsEachRoutinesValue)
{
    struct Case {
        std::string value;
        ValueFormat format;
        std::string text;
    };
    const Case cases[] = {
        {"100.5", ValueFormat::Ohms, "+0100.50"},      {"138.51", ValueFormat::Ohms, "+0138.51"},
        {"0", ValueFormat::Ohms, "+0000.00"},          {"12345.678", ValueFormat::Ohms, "+12345.68"},
        {"1.385", ValueFormat::KiloOhms, "+01.3850"},  {"1", ValueFormat::KiloOhms, "+01.0000"},
        {"-20", ValueFormat::Temperature, "-00020.0"}, {"25", ValueFormat::Temperature, "+00025.0"},
        {"630", ValueFormat::Temperature, "+00630.0"}, {"-0.04", ValueFormat::Temperature, "+00000.0"},
        {"-5", ValueFormat::Ohms, "-0005.00"},
        {"abc", ValueFormat::Ohms, "abc"},             {"", ValueFormat::Temperature, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatValue(c.value, c.format), c.text) << c.value;
}

// A port that loses its device while Comm_xh waits for the reply.
class VanishingPort final : public rm::services::SerialPort {
public:
    VanishingPort(rmtest::SimPortBus& bus, rmtest::SimSerialPort& port) : bus_(bus), port_(port) {}
    void setCommPort(int n) override { port_.setCommPort(n); }
    int commPort() const override { return port_.commPort(); }
    void setSettings(std::string_view s) override { port_.setSettings(s); }
    void setInputMode(rm::services::InputMode m) override { port_.setInputMode(m); }
    bool isOpen() const override { return port_.isOpen(); }
    bool open() override { return port_.open(); }
    void close() override { port_.close(); }
    void output(const std::vector<std::uint8_t>& b) override { port_.output(b); }
    int outBufferCount() override { return port_.outBufferCount(); }
    int inBufferCount() override { return port_.inBufferCount(); }
    std::vector<std::uint8_t> input() override { return port_.input(); }
    bool waitForInput(int ms) override
    {
        ++waits;
        if (vanish) bus_.unplug(port_.commPort());
        vanish = false;
        return port_.waitForInput(ms);
    }
    bool vanish = false;
    int waits = 0;

private:
    rmtest::SimPortBus& bus_;
    rmtest::SimSerialPort& port_;
};

struct LinkBench {
    LinkBench()
    {
        generator = &static_cast<rmsim::GeneratorSim&>(bus.attachDevice(5, std::make_unique<rmsim::GeneratorSim>()));
        sim.setCommPort(5);
    }
    rmtest::VirtualClock clock;
    rmtest::SimPortBus bus;
    rmtest::SimSerialPort sim{bus, clock};
    VanishingPort port{bus, sim};
    rm::rtd::GeneratorLink link{port, clock};
    rmsim::GeneratorSim* generator = nullptr;
};

TEST(CommXh, OpensThePortAtTheGeneratorsSpeedAndReturnsTheValue)
{
    LinkBench b;
    EXPECT_EQ(b.link.Comm_xh("0SF?", 200), "2");
    EXPECT_TRUE(b.sim.isOpen());
    EXPECT_EQ(b.sim.settings(), "9600,n,8,1");
    EXPECT_EQ(b.sim.inputMode(), rm::services::InputMode::Text);
    const std::string sent(b.sim.written().begin(), b.sim.written().end());
    EXPECT_EQ(sent, "0SF?\r");
}

TEST(CommXh, ASilentGeneratorCostsTheWaitAndNoMore)
{
    LinkBench b;
    b.generator->misbehave(rmsim::GeneratorFault::Silent);
    const std::int64_t t0 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_xh("0SF?", 200), "");
    EXPECT_EQ(b.clock.ticks() - t0, 200);
    EXPECT_LE(b.port.waits, 2) << "waits for input instead of polling";
}

TEST(CommXh, AGeneratorThatVanishesGivesTheEmptyReplyAndNoMoreWaits)
{
    LinkBench b;
    ASSERT_EQ(b.link.Comm_xh("0SF?", 200), "2");
    b.port.vanish = true;
    const std::int64_t t0 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_xh("0SF?", 200), "");
    EXPECT_LE(b.clock.ticks() - t0, 200);
    EXPECT_FALSE(b.sim.isOpen());
    // Later commands find no port to open.
    const std::int64_t t1 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_xh("0SF?", 200), "");
    EXPECT_EQ(b.clock.ticks(), t1);
}

TEST(CommXh, ABusyOrAbsentPortGivesTheEmptyReply)
{
    LinkBench b;
    b.bus.setBusy(5);
    EXPECT_EQ(b.link.Comm_xh("0SF?", 100), "");
    b.sim.setCommPort(9);
    EXPECT_EQ(b.link.Comm_xh("0SF?", 100), "");
    EXPECT_FALSE(b.sim.isOpen());
}

// A generator that ends its replies with a carriage return alone.
class CarriageReturnOnly final : public rmsim::SerialDevice {
public:
    rmsim::LineSettings line() const override { return rmsim::GeneratorSim::kLine; }
    std::string kind() const override { return "generator"; }
    void receive(const std::vector<std::uint8_t>& bytes, std::int64_t now) override
    {
        for (std::uint8_t c : bytes)
            if (c == '\r') due_ = now + 5;
    }
    std::vector<std::uint8_t> transmit(std::int64_t now) override
    {
        if (!due_ || *due_ > now) return {};
        due_.reset();
        const std::string reply = "0SF=42\r";
        return {reply.begin(), reply.end()};
    }
    std::size_t pending(std::int64_t now) const override { return due_ && *due_ <= now ? 7 : 0; }
    std::optional<std::int64_t> nextArrival() const override { return due_; }

private:
    std::optional<std::int64_t> due_;
};

TEST(CommXh, ALoneCarriageReturnEndsTheReplyShortlyAfter)
{
    LinkBench b;
    b.bus.attachDevice(5, std::make_unique<CarriageReturnOnly>());
    const std::int64_t t0 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_xh("0SF?", 200), "4");  // positional: the last two characters go
    EXPECT_LE(b.clock.ticks() - t0, 5 + rm::rtd::kTrailerGraceMs);
}

}  // namespace
