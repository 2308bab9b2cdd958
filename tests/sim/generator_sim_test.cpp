// The simulated 11+ signal generator on its serial line: every command with
// its answer, the state it keeps, its timing, its misbehaviours, and its
// output as the RTD element of a board.
#include <gtest/gtest.h>

#include "board_session.h"
#include "fixtures/sim_serial_port.h"
#include "sim/generator_sim.h"
#include "sim/sensor.h"

namespace {

using rmsim::GeneratorFault;
using rmsim::GeneratorSim;

// Full scale of a signed 24-bit word, 2^23. A ratio multiplied by it gives the count that padc()
// returns, so 0.5 becomes 4194304.
constexpr double k23 = 8388608.0;

// Sends a command with its carriage return and returns everything the
// generator answers within a second.
struct Line {
    std::string ask(const std::string& command)
    {
        const std::string frame = command + "\r";
        generator.receive({frame.begin(), frame.end()}, now);
        // The clock moves before transmit, so the generator's delay and character times have
        // passed and the whole answer is taken in one go. Each ask therefore starts a second after
        // the one before.
        now += 1000;
        const auto bytes = generator.transmit(now);
        return {bytes.begin(), bytes.end()};
    }
    GeneratorSim generator;
    std::int64_t now = 5000;
};

TEST(GeneratorSim, AnswersEveryCommandWithHeaderValueAndTrailer)
{
    Line l;
    struct Step {
        std::string command;
        std::string answer;
    };
    // The order matters, because each step meets the state left by the earlier ones. The refused
    // +00650.0, for example, must leave -00020.0 in place for the query after it.
    const Step steps[] = {
        {"0\x1bR", "0\x1bR=OK\r\n"},
        {"0SF?", "0SF=2\r\n"},
        {"0SR?", "0SR=0\r\n"},
        {"0SD+0138.51", "0SD=+0138.51\r\n"},
        {"0SD?", "0SD=+0138.51\r\n"},
        {"0SO?", "0SO=0\r\n"},
        {"0SO1", "0SO=1\r\n"},
        {"0SO?", "0SO=1\r\n"},
        {"0SR1", "0SR=1\r\n"},  // kilo-ohms: the output goes off
        {"0SO?", "0SO=0\r\n"},
        {"0SD+01.3850", "0SD=+01.3850\r\n"},
        {"0SR3", "0SR=ERR\r\n"},  // no element under the resistance function
        {"0SF4", "0SF=4\r\n"},
        {"0SR?", "0SR=0\r\n"},    // PT100
        {"0SR3", "0SR=3\r\n"},    // PT1000
        {"0SD-00020.0", "0SD=-00020.0\r\n"},
        {"0SD+00650.0", "0SD=ERR\r\n"},  // beyond the PT1000 range
        {"0SD?", "0SD=-00020.0\r\n"},
        {"0SDabc", "0SD=ERR\r\n"},
        {"0MS?", "0MS=ERR\r\n"},  // not measuring yet
        {"0MT1", "0MT=1\r\n"},
        {"0MS?", "0MS=+025.0\r\n"},
        {"0XX9", "0XX=ERR\r\n"},
    };
    for (const Step& s : steps) EXPECT_EQ(l.ask(s.command), s.answer) << s.command;
    EXPECT_EQ(l.generator.function(), 4);
    EXPECT_EQ(l.generator.range(), 3);
    // Refused and unknown commands are logged too, so the log holds all 23 steps.
    EXPECT_EQ(l.generator.commandLog().size(), std::size(steps));
}

TEST(GeneratorSim, KeepsValuesAtTheRangesResolution)
{
    Line l;
    // The third decimal is dropped at a resolution of 0.01, and the answer shows the value kept,
    // with sign and padding, not the text that was sent.
    EXPECT_EQ(l.ask("0SD100.004"), "0SD=+0100.00\r\n");
    EXPECT_EQ(l.ask("0SD4000.01"), "0SD=ERR\r\n");
    EXPECT_EQ(l.ask("0SD-1"), "0SD=ERR\r\n");
    // Neither refusal, above the range or below zero, has touched the value set first.
    EXPECT_EQ(l.ask("0SD?"), "0SD=+0100.00\r\n");
}

TEST(GeneratorSim, TerminalsPresentTheResistanceOfTheFunctionWhileTheOutputIsOn)
{
    struct Case {
        int function;
        int range;
        const char* value;
        double ohms;
    };
    // The value is read in the unit of the function and range: +01.3850 in kilo-ohms is 1385 ohms,
    // while +00100.0 under function 4 is a temperature, for which a PT100 has 100 * (1 + 0.39083 -
    // 0.005775) = 138.5055 ohms.
    const Case cases[] = {
        {2, 0, "+0138.51", 138.51},
        {2, 1, "+01.3850", 1385.0},
        {4, 0, "+00100.0", 138.5055},
        {4, 3, "-00020.0", 921.599},
    };
    for (const Case& c : cases) {
        Line l;
        std::vector<std::optional<double>> seen;
        l.generator.driveElement([&seen](std::optional<double> ohms) { seen.push_back(ohms); });
        // Set before the value is sent, since function and range decide how its digits are read.
        l.generator.setFunction(c.function, c.range);
        l.ask(std::string("0SD") + c.value);
        EXPECT_FALSE(l.generator.terminalOhms()) << c.value << ": output still off";
        l.ask("0SO1");
        ASSERT_TRUE(l.generator.terminalOhms()) << c.value;
        EXPECT_NEAR(*l.generator.terminalOhms(), c.ohms, 1e-3) << c.value;
        ASSERT_FALSE(seen.empty());
        ASSERT_TRUE(seen.back());
        EXPECT_NEAR(*seen.back(), c.ohms, 1e-3) << c.value;
        l.ask("0SO0");
        // The last report is an empty optional, which means no element at all and not one of zero
        // ohms.
        EXPECT_FALSE(seen.back()) << c.value << ": the element is told the output is off";
    }
}

TEST(GeneratorSim, AnswersAtItsLineSpeedAfterItsDelay)
{
    GeneratorSim g(10);
    const std::string frame = "0SF?\r";
    g.receive({frame.begin(), frame.end()}, 0);
    // "0SF=2" CR LF: seven characters at 9600 baud, after 10 ms.
    EXPECT_EQ(g.nextArrival(), 12);  // a character takes 1.04 ms; it is there once whole
    // At 16 ms, 6 ms have passed since the delay ended, and 6 / 1.04 = 5.8 gives five whole
    // characters. At 18 ms, 8 / 1.04 = 7.7 covers all seven.
    EXPECT_EQ(g.pending(16), 5u);
    EXPECT_EQ(g.pending(18), 7u);
    EXPECT_EQ(g.transmit(18).size(), 7u);
    EXPECT_FALSE(g.nextArrival());
}

TEST(GeneratorSim, MisbehavesOnRequest)
{
    {
        Line l;
        // One command passes normally, then two are swallowed. The fourth answer still shows
        // function 2, which proves that the swallowed 0SF4 had no effect.
        l.generator.misbehave(GeneratorFault::Silent, 1, 2);
        EXPECT_EQ(l.ask("0SF?"), "0SF=2\r\n");
        EXPECT_EQ(l.ask("0SF4"), "") << "silent: not carried out either";
        EXPECT_EQ(l.ask("0SF?"), "");
        EXPECT_EQ(l.ask("0SF?"), "0SF=2\r\n");
    }
    {
        Line l;
        l.generator.misbehave(GeneratorFault::RefuseValue);
        EXPECT_EQ(l.ask("0SD+0100.00"), "0SD=ERR\r\n");
        l.generator.behave();
        EXPECT_EQ(l.ask("0SD+0110.00"), "0SD=+0110.00\r\n");
    }
    {
        Line l;
        l.generator.misbehave(GeneratorFault::OtherFunction);
        // The answer claims function 4, and a query is needed to find that function 2 is still
        // set.
        EXPECT_EQ(l.ask("0SF4"), "0SF=4\r\n");
        EXPECT_EQ(l.ask("0SF?"), "0SF=2\r\n");
    }
}

TEST(GeneratorSim, HearsOnlyItsOwnLineSettingsThroughThePortBus)
{
    rmtest::VirtualClock clock;
    rmtest::SimPortBus bus;
    // The bus takes ownership of the generator. The reference gives the test access to its log and
    // holds as long as the bus does.
    auto& g = static_cast<GeneratorSim&>(bus.attachDevice(4, std::make_unique<GeneratorSim>()));
    rmtest::SimSerialPort port(bus, clock);
    port.setCommPort(4);
    ASSERT_TRUE(port.open());  // at the tool's 38400 until set
    const std::string frame = "0SF?\r";
    port.output({frame.begin(), frame.end()});
    EXPECT_FALSE(port.waitForInput(200));
    EXPECT_TRUE(g.commandLog().empty());

    port.close();
    port.setSettings("9600,n,8,1");
    ASSERT_TRUE(port.open());
    port.output({frame.begin(), frame.end()});
    ASSERT_TRUE(port.waitForInput(200));
    // The wait may end with the first characters. Seven of them take about 7.3 ms at 9600 baud, so
    // 20 ms lets the rest arrive.
    clock.advance(20);
    const auto reply = port.input();
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "0SF=2\r\n");
}

TEST(GeneratorSim, ItsOutputIsTheRtdElementTheBoardMeasures)
{
    simtest::BoardSession board;
    rmsim::Bench bench = board.bench();
    bench.setSensorKind(rmsim::SensorKind::Pt100);
    bench.setTemperature(100.0);
    board.neutral(0xC9);
    board.write(0xA2, {0x02});
    board.write(0xA3, {0x55});  // 250 uA
    board.write(0xA4, {0x79});  // gain 24
    const double element = board.padc();
    // 250 uA through 138.5055 ohms is 34.63 mV, times 24 is 0.831, and a quarter of that is 0.2078
    // of full scale, or about 1742803 counts.
    EXPECT_NEAR(element, 250e-6 * 138.5055 * 24 / 4 * k23, 2.0);

    Line l;
    // The lambda holds its own copy of the bench, yet what it sets reaches the board, because both
    // copies work on the same tool.
    l.generator.driveElement([bench](std::optional<double> ohms) mutable { bench.setRtdOhms(ohms); });
    l.ask("0SD+0175.86");
    l.ask("0SO1");
    // The board and the generator line keep separate clocks. The board's must move on too, by one
    // period at 10 Hz, so that a conversion with the new resistance is due.
    board.now += 100;
    EXPECT_NEAR(board.padc(), 250e-6 * 175.86 * 24 / 4 * k23, 2.0);

    // As a PT100 at 100 degC it reads as the element itself.
    l.ask("0SF4");
    l.ask("0SD+00100.0");
    l.ask("0SO1");
    board.now += 100;
    EXPECT_NEAR(board.padc(), element, 2.0);
    l.ask("0SO0");
    EXPECT_FALSE(bench.rtdOhms());
}

}  // namespace
