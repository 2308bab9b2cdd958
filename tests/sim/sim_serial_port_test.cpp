// The in-process serial port over simulated tools, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "fixtures/sim_serial_port.h"
#include "host_codec.h"

namespace {

using simtest::encodeFrame;

// A device at 9600 baud that sends back each byte 3 ms after it arrives and
// keeps a carriage return for itself, as a text instrument would.
class EchoDevice final : public rmsim::SerialDevice {
public:
    rmsim::LineSettings line() const override { return {9600, 'n', 8, 1}; }
    std::string kind() const override { return "echo"; }
    void receive(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs) override
    {
        for (std::uint8_t b : bytes) {
            if (b != '\r') out_.push_back({nowMs + 3, b});
        }
    }
    // Hands over the bytes due by nowMs and removes them, so each byte is delivered once. Stopping
    // at the first byte that is not yet due relies on out_ being in time order.
    std::vector<std::uint8_t> transmit(std::int64_t nowMs) override
    {
        std::vector<std::uint8_t> due;
        while (!out_.empty() && out_.front().first <= nowMs) {
            due.push_back(out_.front().second);
            out_.erase(out_.begin());
        }
        return due;
    }
    // Counts the due bytes without taking them, so asking does not change what transmit() returns
    // later.
    std::size_t pending(std::int64_t nowMs) const override
    {
        return static_cast<std::size_t>(
            std::count_if(out_.begin(), out_.end(), [nowMs](const auto& o) { return o.first <= nowMs; }));
    }
    std::optional<std::int64_t> nextArrival() const override
    {
        return out_.empty() ? std::nullopt : std::optional<std::int64_t>(out_.front().first);
    }

private:
    // Due time and value of each byte still to be sent, oldest first. The order holds as long as
    // receive() is called with times that do not go back, because the 3 ms delay is the same for
    // every byte.
    std::vector<std::pair<std::int64_t, std::uint8_t>> out_;
};

class SimSerialPortTest : public ::testing::Test {
protected:
    rmtest::VirtualClock clock;
    rmtest::SimPortBus bus;
    rmtest::SimSerialPort port{bus, clock};

    // Expects a closed port: setCommPort() is ignored while the port is open, so the old number
    // would stay. The line settings last given to setSettings() still apply.
    bool openOn(int number)
    {
        port.setCommPort(number);
        return port.open();
    }
};

TEST_F(SimSerialPortTest, OpensOnlyPresentFreePorts)
{
    bus.attachTool(3);
    bus.attachSilentDevice(4);
    bus.setBusy(5);
    EXPECT_FALSE(openOn(1));
    EXPECT_FALSE(openOn(5));
    EXPECT_TRUE(openOn(4));
    // Without this close the next openOn(3) would keep number 4.
    port.close();
    EXPECT_TRUE(openOn(3));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.commPort(), 3);
    port.setCommPort(4);  // ignored while open
    EXPECT_EQ(port.commPort(), 3);

    rmtest::SimSerialPort second(bus, clock);
    second.setCommPort(3);
    EXPECT_FALSE(second.open()) << "a port is taken while another program holds it";
}

TEST_F(SimSerialPortTest, WaitingJumpsToTheReplyWithoutPassingTheDeadline)
{
    bus.attachTool(2);
    ASSERT_TRUE(openOn(2));
    const auto t0 = clock.ticks();
    port.output(encodeFrame("VER", 1));
    EXPECT_EQ(port.outBufferCount(), 0);
    EXPECT_EQ(port.inBufferCount(), 0);

    // The reply is due 5 ms after the frame. A wait of 3 ms ends at its own deadline, and the wait
    // of 500 ms after it moves the clock by just the 2 ms still missing, to t0 + 5.
    EXPECT_FALSE(port.waitForInput(3));
    EXPECT_EQ(clock.ticks(), t0 + 3);
    EXPECT_TRUE(port.waitForInput(500));
    EXPECT_EQ(clock.ticks(), t0 + 5);
    // One opening brace, nine characters of version, two check characters and the closing brace
    // make 13.
    EXPECT_EQ(port.inBufferCount(), 13);
    EXPECT_TRUE(port.waitForInput(500)) << "input already waiting: returns at once";
    EXPECT_EQ(clock.ticks(), t0 + 5);

    const auto reply = simtest::parseReply(simtest::unscrambleLearning(port.input()));
    EXPECT_EQ(reply.payload, "RM38V1.04");
    EXPECT_TRUE(port.input().empty());
    // With nothing more on its way the wait uses up its whole time: 5 + 200 = 205.
    EXPECT_FALSE(port.waitForInput(200));
    EXPECT_EQ(clock.ticks(), t0 + 205);
}

TEST_F(SimSerialPortTest, SilentDeviceAndWrongSpeedNeverAnswer)
{
    bus.attachSilentDevice(6);
    ASSERT_TRUE(openOn(6));
    port.output(encodeFrame("VER", 1));
    const auto t0 = clock.ticks();
    EXPECT_FALSE(port.waitForInput(400));
    EXPECT_EQ(clock.ticks(), t0 + 400);
    EXPECT_TRUE(port.input().empty());
    port.close();

    rmsim::ToolSim& tool = bus.attachTool(7);
    port.setSettings("9600,n,8,1");
    ASSERT_TRUE(openOn(7));
    port.output(encodeFrame("VER", 1));
    EXPECT_FALSE(port.waitForInput(400));
    // The empty log shows that the frame itself did not get through at the wrong speed, not merely
    // that its reply was lost.
    EXPECT_TRUE(tool.commandLog().empty());
}

TEST_F(SimSerialPortTest, UnpluggedDeviceClosesThePort)
{
    bus.attachTool(3);
    ASSERT_TRUE(openOn(3));
    port.output(encodeFrame("VER", 1));
    // The reply is still outstanding here, and it must not turn up in the reads below.
    bus.unplug(3);
    EXPECT_FALSE(port.isOpen());
    const auto t0 = clock.ticks();
    // A wait on a lost port still takes its full 250 ms of virtual time, so a caller that polls
    // until a deadline reaches it instead of looping with the clock standing still.
    EXPECT_FALSE(port.waitForInput(250));
    EXPECT_EQ(clock.ticks(), t0 + 250);
    EXPECT_TRUE(port.input().empty());
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_FALSE(port.open());

    bus.attachTool(3);  // plugged in again: a fresh open works
    EXPECT_TRUE(port.open());

    // The same when the program only asked isOpen() before opening again.
    bus.unplug(3);
    EXPECT_FALSE(port.isOpen());
    bus.attachTool(3);
    EXPECT_TRUE(port.open());
}

TEST_F(SimSerialPortTest, StaleReplyIsGoneAfterReopening)
{
    bus.attachTool(3);
    ASSERT_TRUE(openOn(3));
    port.output(encodeFrame("VER", 1));
    port.close();
    // Far beyond the 5 ms reply delay, so the reply would be waiting by now if closing the port
    // had not dropped it.
    clock.advance(50);
    ASSERT_TRUE(port.open());
    EXPECT_EQ(port.inBufferCount(), 0);
}

TEST_F(SimSerialPortTest, ToolsOnSeveralPortsShareOneClock)
{
    rmsim::ToolSim& a = bus.attachTool(1);
    rmsim::ToolConfig older;
    older.version = "RM38V1.02";
    rmsim::ToolSim& b = bus.attachTool(2, older);
    rmtest::SimSerialPort other(bus, clock);
    ASSERT_TRUE(openOn(1));
    other.setCommPort(2);
    ASSERT_TRUE(other.open());
    port.output(encodeFrame("VER", 3));
    other.output(encodeFrame("VER", 3));
    // Waiting on one port moves the clock for both. The reply on the first port falls due at the
    // same moment, so it can be read below without a wait of its own.
    ASSERT_TRUE(other.waitForInput(100));
    EXPECT_EQ(simtest::parseReply(simtest::unscrambleLearning(other.input())).payload, "RM38V1.02");
    EXPECT_EQ(simtest::parseReply(simtest::unscrambleLearning(port.input())).payload, "RM38V1.04");
    EXPECT_EQ(a.commandLog().size(), 1u);
    EXPECT_EQ(b.commandLog().size(), 1u);
    EXPECT_EQ(bus.tool(2), &b);
    EXPECT_EQ(port.written(), encodeFrame("VER", 3));
}

TEST_F(SimSerialPortTest, AnyDeviceAnswersAtItsOwnLineSettingsOnly)
{
    bus.attachDevice(9, std::make_unique<EchoDevice>());
    // tool() gives null for a device that is not a ToolSim, while peer() finds whatever is
    // attached.
    EXPECT_EQ(bus.tool(9), nullptr);
    ASSERT_NE(bus.peer(9), nullptr);
    struct Case {
        const char* settings;
        bool heard;
    };
    // The parity letter may be in either case, and fields left out count as n, 8 and 1, so "9600"
    // alone is heard. A single differing field, or text that is no speed, makes the device deaf,
    // yet the port still opens.
    for (const Case& c : {Case{"38400,n,8,1", false}, Case{"9600,n,8,1", true}, Case{"9600,N,8,1", true},
                          Case{"9600", true}, Case{"9600,e,8,1", false}, Case{"9600,n,7,1", false},
                          Case{"fast", false}}) {
        port.setSettings(c.settings);
        ASSERT_TRUE(openOn(9));
        const auto t0 = clock.ticks();
        port.output({'I', 'D', '?', '\r'});
        EXPECT_EQ(port.waitForInput(100), c.heard) << c.settings;
        if (c.heard) {
            EXPECT_EQ(clock.ticks(), t0 + 3);
            // Four bytes went out and three come back, as the device keeps the carriage return.
            EXPECT_EQ(port.input(), (std::vector<std::uint8_t>{'I', 'D', '?'}));
        }
        port.close();
    }

    bus.attachTool(3);
    port.setSettings("38400,N,8,1");
    ASSERT_TRUE(openOn(3));
    port.output(encodeFrame("VER", 1));
    EXPECT_TRUE(port.waitForInput(100)) << "the tool at its own 38400 baud";
}

TEST_F(SimSerialPortTest, TheBenchOfAToolIsReachableFromTheBus)
{
    bus.attachTool(3);
    bus.attachSilentDevice(4);
    bus.bench(3).setPressureKpa(40.0);
    EXPECT_EQ(bus.tool(3)->bench().pressureKpa(), 40.0);
    // A device without a bench and a port with nothing attached end in the same exception.
    EXPECT_THROW(bus.bench(4), std::out_of_range);
    EXPECT_THROW(bus.bench(5), std::out_of_range);
}

}  // namespace
