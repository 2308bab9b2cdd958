// The line's bench: rigsim's bench terminal driven over a real
// pseudo-terminal (rigsim runs as a child), and the operator's prompt over
// string streams.
#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/rig_process.h"
#include "line/bench_control.h"

namespace {

using rm::line::BoardOutput;
using rm::line::OperatorBench;
using rm::line::SimulatedBench;

// Each case goes through boardOutputOf alone, with no terminal involved. The comparison is of
// whole optionals, so a wrong field and a line wrongly accepted or refused both fail, and the
// streamed line names the case.
TEST(BoardOutputLine, TheBoardItsPortAndItsTrueOutput)
{
    struct Case {
        std::string line;
        std::optional<BoardOutput> want;
    };
    // The first three lines parse. The port stops at the comma before "tool ok", a line without a
    // port gives an empty string, and "(5 V)" after the unit is not part of the value. The others
    // give nullopt: a board that is not a number, a unit other than mA or V, no output at all, an
    // error line, and numbers that are not finite.
    const Case cases[] = {
        {"board 2: pressure 100.000 kPa (100.00 % of 100.0 kPa), temperature 25.00 degC, sensor bridge, faults none, "
         "input 12.3456 mV, PADC 2779098, output 20.0012 mA (current), port /dev/pts/5, tool ok, chip ok",
         BoardOutput{2, "/dev/pts/5", 20.0012, "mA"}},
        {"board 1: pressure 0.000 kPa (0.00 % of 100.0 kPa), temperature 25.00 degC, sensor bridge, faults none, "
         "input -0.1000 mV, PADC -2, output -0.0010 V (5 V), board off, port /dev/pts/7",
         BoardOutput{1, "/dev/pts/7", -0.001, "V"}},
        {"board 3: pressure 0.000 kPa, output 4.0000 mA (current)", BoardOutput{3, "", 4.0, "mA"}},
        {"board x: output 4.0000 mA (current)", std::nullopt},
        {"board 3: pressure 0.000 kPa, output 4.0000 A (current)", std::nullopt},
        {"board 3: pressure 0.000 kPa", std::nullopt},
        {"error: boards are numbered 1 to 2", std::nullopt},
        {"board 3: pressure 0.000 kPa, output nan mA (current)", std::nullopt},
        {"board 3: pressure 0.000 kPa, output inf V (5 V)", std::nullopt},
        {"board 3: pressure 0.000 kPa, output -infinity V (5 V)", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rm::line::boardOutputOf(c.line), c.want) << c.line;
}

TEST(SimulatedBench, SetsEveryBoardAtOnceAndReadsEachTrueOutput)
{
    // Three tools plus the bench terminal make four devices: indices 0 to 2 are the tools' ports
    // and index 3 is the bench. Pressure starts at 40, so the 100 kPa read later can only come
    // from the set call.
    rmtest::RigProcess rig(RIGSIM_PATH, {"--tools", "3", "--bench-pty", "--pressure", "40"}, 4);
    ASSERT_FALSE(rig.device(3).empty());
    SimulatedBench bench(rig.device(3));
    ASSERT_TRUE(bench.isOpen());

    // Standard input narrowed to one board does not narrow the bench terminal.
    EXPECT_EQ(rig.bench("board 2").rfind("board 2: ", 0), 0u);
    // Temperature comes first, then pressure: 60 degC and 100 kPa.
    const auto done = bench.set(60.0, 100.0);
    EXPECT_TRUE(done.ok) << done.message;
    // The state is read through the rig's own channel, not through the object under test, so a set
    // that merely reports success would be caught here.
    for (const char* board : {"board 1", "board 2", "board 3"}) {
        const std::string state = rig.bench(board);
        EXPECT_NE(state.find("pressure 100.000 kPa"), std::string::npos) << state;
        EXPECT_NE(state.find("temperature 60.00 degC"), std::string::npos) << state;
    }

    const std::vector<BoardOutput> outputs = bench.trueOutputs();
    ASSERT_EQ(outputs.size(), 3u);
    // Boards count from 1 and devices from 0, so board 1 must report the port of device 0. This
    // ties each output to the right station.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outputs[static_cast<std::size_t>(i)].board, i + 1);
        EXPECT_EQ(outputs[static_cast<std::size_t>(i)].port, rig.device(static_cast<std::size_t>(i)));
        EXPECT_EQ(outputs[static_cast<std::size_t>(i)].unit, "mA");
    }

    // A point beyond the bench is refused, not taken as its nearest limit.
    struct Refusal {
        double celsius, kPa;
        std::string message;
    };
    const Refusal refusals[] = {
        {200.0, 0.0, "温度 200 ℃ 超出台架范围"},
        {25.0, 1000.0, "压力 1000 kPa 超出台架范围"},
        {NAN, 0.0, "温度或压力不是数值"},
    };
    // Only the message is compared. The first two cases each have one value out of range, so the
    // text must name that quantity and repeat its number.
    for (const Refusal& r : refusals) EXPECT_EQ(bench.set(r.celsius, r.kPa).message, r.message) << r.message;

    // Any line of the bench's vocabulary, with the bench's own refusal.
    const auto mute = bench.ask("tool 2 mute on");
    ASSERT_TRUE(mute.ok);
    ASSERT_EQ(mute.lines.size(), 1u);
    EXPECT_NE(mute.lines[0].find(", tool mute"), std::string::npos);
    // With three tools, 9 is out of range. The bench's error line must come back unchanged behind
    // the prefix.
    const auto wrong = bench.ask("tool 9 mute on");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.message, "台架拒绝：error: tools are numbered 1 to 3");
}

TEST(SimulatedBench, ABenchThatCannotBeOpenedOrDoesNotAnswerSaysSo)
{
    // Construction with a bad path does not throw. The failure shows in isOpen, in the message of
    // a later set, and as an empty list from trueOutputs.
    SimulatedBench missing("/nonexistent/bench");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.set(25, 0).message.rfind("无法打开台架端口 /nonexistent/bench", 0), 0u);
    EXPECT_TRUE(missing.trueOutputs().empty());

    // A terminal with nobody behind it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt, so both come before the bench
    // is constructed. The master stays open until the end, otherwise the terminal would be hung up
    // instead of silent.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    SimulatedBench silent(ptsname(master), 200);
    ASSERT_TRUE(silent.isOpen());
    const auto outcome = silent.set(25, 0);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "台架无应答");
    close(master);
}

// A bench whose read-back is not a finite number holds no setting.
TEST(SimulatedBench, AReadBackThatIsNotAFiniteNumberIsRefused)
{
    // Standard number parsing accepts all three spellings, and comparisons with NaN are false, so
    // a plain difference check could let one through. An explicit test for finite values is
    // needed.
    for (const char* value : {"nan", "inf", "-inf"}) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        SimulatedBench bench(ptsname(master), 2000);
        ASSERT_TRUE(bench.isOpen());
        // Answers "board all" and the temperature, the two lines sent before
        // the read-back is judged.
        std::thread answer([master, value] {
            char c;
            // Reads byte by byte and counts a line only at its newline. After two replies, or when
            // a read yields nothing, the loop ends and the thread can be joined.
            for (int lines = 0; lines < 2 && read(master, &c, 1) == 1;) {
                if (c != '\n') continue;
                ++lines;
                // Both lines get the same reply: one board line with the bad value as pressure and
                // as temperature, then "ok" to close it. The output stays a valid 4.0000 mA, so
                // only the read-back is at fault.
                const std::string reply = std::string("board 1: pressure ") + value + " kPa (x), temperature " + value +
                                          " degC, output 4.0000 mA (current)\nok\n";
                if (write(master, reply.data(), reply.size()) < 0) break;
            }
        });
        const auto outcome = bench.set(25, 0);
        // These checks must not return early: destroying a thread that has not been joined ends
        // the whole program.
        EXPECT_FALSE(outcome.ok) << value;
        EXPECT_EQ(outcome.message.rfind("台架答复无法识别：", 0), 0u) << value << ": " << outcome.message;
        close(master);
        answer.join();
    }
}

TEST(OperatorBench, AsksForEachPointAndTheTemperatureOnlyWhenItChanges)
{
    // Four lines for five steps: two empty ones and one of spaces confirm, "q" gives up, and the
    // fifth step meets the end of input.
    std::istringstream in("\n\n  \nq\n");
    std::ostringstream out;
    OperatorBench bench(in, out);
    struct Step {
        double celsius, kPa;
        std::string prompt;
        std::string refusal;  // empty: the point is set
    };
    // The second step keeps 25 degC, so its prompt names the pressure only. The fourth is refused
    // at 60 degC, and the fifth still asks for 60: a refused temperature does not count as set.
    const Step steps[] = {
        {25, 0, "请将温箱设为 25 ℃、压力设为 0 kPa，稳定后按回车（输入 q 放弃）：", ""},
        {25, 100, "请将压力设为 100 kPa，稳定后按回车（输入 q 放弃）：", ""},
        {-20.5, 12.5, "请将温箱设为 -20.5 ℃、压力设为 12.5 kPa，稳定后按回车（输入 q 放弃）：", ""},
        {60, 0, "请将温箱设为 60 ℃、压力设为 0 kPa，稳定后按回车（输入 q 放弃）：", "操作员已放弃"},
        {60, 100, "请将温箱设为 60 ℃、压力设为 100 kPa，稳定后按回车（输入 q 放弃）：", "未得到操作员确认"},
    };
    for (const Step& s : steps) {
        // Emptied before each step so that the exact comparison below sees this step's prompt
        // alone.
        out.str("");
        const auto outcome = bench.set(s.celsius, s.kPa);
        EXPECT_EQ(outcome.ok, s.refusal.empty()) << s.prompt;
        EXPECT_EQ(outcome.message, s.refusal) << s.prompt;
        EXPECT_EQ(out.str(), s.prompt);
    }
    EXPECT_TRUE(bench.trueOutputs().empty());
}

}  // namespace
