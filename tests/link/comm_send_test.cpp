// Comm_Send and the chip-access commands against the simulated tool, in
// virtual time.
#include <gtest/gtest.h>

#include <array>
#include <deque>

#include "fixtures/sim_serial_port.h"
#include "fixtures/virtual_clock.h"
#include "link/chip_access.h"
#include "link/protocol.h"
#include "link/tool_discovery.h"
#include "link/tool_link.h"
#include "services/notify.h"

namespace {

// Draws taken from a script (repeating the last one), so each test knows
// which send offset goes out.
class ScriptedRandom final : public rm::services::Random {
public:
    explicit ScriptedRandom(std::deque<int> draws = {0}) : draws_(std::move(draws)) {}
    int uniform(int lo, int hi) override
    {
        int v = draws_.front();
        if (draws_.size() > 1) draws_.pop_front();
        return std::clamp(v, lo, hi);
    }

private:
    std::deque<int> draws_;
};

struct Bench {
    rmtest::VirtualClock clock;
    rmtest::SimPortBus bus;
    rmsim::ToolSim& tool = bus.attachTool(3);
    rmtest::SimSerialPort port{bus, clock};
    ScriptedRandom random;
    rm::services::StatusText status;
    rm::link::ToolLink link;

    explicit Bench(rm::board::Edition edition = rm::board::kStandardEdition, std::deque<int> draws = {0})
        : random(std::move(draws)), link(port, clock, random, status, edition)
    {
        rm::link::selectToolPort(port, 3);
    }
    std::size_t frames() const { return tool.commandLog().size(); }
};

TEST(CommSend, AnswersUnderEverySendOffset)
{
    for (int r = 0; r < 4; ++r) {
        Bench b(rm::board::kStandardEdition, {r});
        EXPECT_EQ(b.link.Comm_Send("VER", 400), "RM38V1.04") << "offset index " << r;
        EXPECT_EQ(b.link.Comm_Send("NOSUCH", 400), "Err");
        EXPECT_EQ(b.frames(), 2u);
    }
}

TEST(CommSend, ReplySplitAcrossReads)
{
    Bench b(rm::board::kStandardEdition, {1});
    rmsim::Misbehaviour split;
    split.chunkSize = 2;
    split.chunkGapMs = 3;
    b.tool.misbehave(split);
    EXPECT_EQ(b.link.Comm_Send("VER", 400), "RM38V1.04");
    EXPECT_EQ(b.frames(), 1u);
}

TEST(CommSend, WrongCheckIsErrBWithoutRetry)
{
    for (rmsim::CheckFault fault : {rmsim::CheckFault::LowerCase, rmsim::CheckFault::WrongValue}) {
        Bench b;
        rmsim::Misbehaviour bad;
        bad.check = fault;
        b.tool.misbehave(bad);
        // "Err" carries the check "3E", which has a letter to lower.
        EXPECT_EQ(b.link.Comm_Send("NOSUCH", 400), "Err_B");
        EXPECT_EQ(b.frames(), 1u);
        EXPECT_EQ(b.status.status(), "");
    }
}

TEST(CommSend, SilenceTimesOutAfterPausePlusLimit)
{
    Bench b;
    rmsim::Misbehaviour silent;
    silent.silent = true;
    b.tool.misbehave(silent);
    const std::int64_t t0 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_Send("VER", 400), "Err_C");
    const std::int64_t spent = b.clock.ticks() - t0;
    EXPECT_GT(spent, 35 + 400);
    EXPECT_LE(spent, 35 + 400 + 2);
    EXPECT_EQ(b.status.status(), "指令超时！");
    EXPECT_EQ(b.frames(), 1u);
}

TEST(CommSend, ReplyCompletedAsTheLimitPassesIsAccepted)
{
    // The normal reply arrives 5 ms after the frame, i.e. 30 ms before the
    // pause ends; a late one lands just at the limit or just past it.
    for (auto [late, limit, expected] : std::array<std::tuple<int, int, const char*>, 3>{{
             {100, 70, "RM38V1.04"},   // arrives at 35 + 70: elapsed == limit
             {101, 70, "RM38V1.04"},   // arrives at 35 + 71: the poll that passes the limit reads it first
             {103, 70, "Err_C"},
         }}) {
        Bench b;
        rmsim::Misbehaviour slow;
        slow.lateMs = late;
        b.tool.misbehave(slow);
        EXPECT_EQ(b.link.Comm_Send("VER", limit), expected) << "late " << late;
    }
}

TEST(CommSend, MalformedRepliesAreRetriedSixFramesAtMost)
{
    // The standard edition learns the reply offset from the first byte, so
    // every reply it can decode begins with "{". With offset index 0 the
    // reply offset is 0, and "}" as first character arrives as 0x7D: above
    // 0x7B, no valid offset, a malformed reply.
    rmsim::Misbehaviour brace;
    brace.open = '}';
    Bench b(rm::board::kStandardEdition, {0});
    b.tool.misbehave(brace);
    EXPECT_EQ(b.link.Comm_Send("VER", 400), "");
    EXPECT_EQ(b.frames(), 6u);
    EXPECT_EQ(b.status.status(), "接受数据不符合规范。");

    // Two bad replies, then a good one: the third frame's payload.
    Bench c(rm::board::kStandardEdition, {0});
    c.tool.misbehave(brace, 2);
    EXPECT_EQ(c.link.Comm_Send("VER", 400), "RM38V1.04");
    EXPECT_EQ(c.frames(), 3u);

    // The 3V edition takes the offset from its table when the first byte
    // names none, and so sees a well-checked reply opening with "[".
    rmsim::Misbehaviour bracket;
    bracket.open = '[';
    Bench d(rm::board::kThreeVoltEdition, {1});
    d.tool.misbehave(bracket);
    EXPECT_EQ(d.link.Comm_Send("VER", 400), "");
    EXPECT_EQ(d.frames(), 6u);
    EXPECT_EQ(d.status.status(), "接受数据不符合规范。");
}

TEST(CommSend, MalformedReplyInPiecesIsRetriedCleanly)
{
    // The first reply gives no character at its first byte and goes on
    // arriving in pieces; the retry waits for its end, so the second frame's
    // reply decodes on its own and no time limit is spent.
    for (auto [chunk, gap] : std::array<std::pair<std::size_t, int>, 3>{{{2, 3}, {1, 1}, {4, 20}}}) {
        rmsim::Misbehaviour brace;
        brace.open = '}';
        brace.chunkSize = chunk;
        brace.chunkGapMs = gap;
        Bench b(rm::board::kStandardEdition, {0, 1});
        b.tool.misbehave(brace, 1);
        const std::int64_t t0 = b.clock.ticks();
        EXPECT_EQ(b.link.Comm_Send("VER", 400), "RM38V1.04") << "chunks of " << chunk;
        EXPECT_EQ(b.frames(), 2u);
        EXPECT_LT(b.clock.ticks() - t0, 400) << "chunks of " << chunk;
    }
}

TEST(CommSend, ThreeVoltEdition)
{
    Bench b(rm::board::kThreeVoltEdition, {2});
    b.port.close();  // opens the port itself
    const std::int64_t t0 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_Send("VER", 400), "RM38V1.04");
    EXPECT_TRUE(b.port.isOpen());
    EXPECT_GE(b.clock.ticks() - t0, 20);
    EXPECT_LT(b.clock.ticks() - t0, 35);  // 20 ms pause, reply already there

    rmsim::Misbehaviour bad;
    bad.check = rmsim::CheckFault::WrongValue;
    b.tool.misbehave(bad, 1);
    EXPECT_EQ(b.link.Comm_Send("VER", 400), "Err");

    rmsim::Misbehaviour silent;
    silent.silent = true;
    b.tool.misbehave(silent, 1);
    EXPECT_EQ(b.link.Comm_Send("VER", 400), "Err");
    EXPECT_EQ(b.status.status(), "通信超时！");
}

TEST(CommSend, ThreeVoltEditionAnswersErrAtOnceWhenThePortCannotOpen)
{
    Bench b(rm::board::kThreeVoltEdition);
    b.port.close();
    b.bus.setBusy(3);
    const std::int64_t t0 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_Send("VER", 400), "Err");
    EXPECT_EQ(b.clock.ticks(), t0);
    EXPECT_EQ(b.status.status(), "");
    EXPECT_EQ(b.frames(), 0u);
}

TEST(CommSend, VanishedPortAnswersTheTimeoutAtOnceAndIsReportedOnce)
{
    struct Losses final : rm::link::LinkLossListener {
        int count = 0;
        void linkLost() override { ++count; }
    } losses;
    Bench b;
    b.link.setLossListener(&losses);
    EXPECT_EQ(b.link.Comm_Send("VER", 300), "RM38V1.04");
    b.bus.unplug(3);
    const std::int64_t t0 = b.clock.ticks();
    EXPECT_EQ(b.link.Comm_Send("VER", 300), "Err_C");
    EXPECT_LT(b.clock.ticks() - t0, 300);  // nothing can answer: no wait for the limit
    EXPECT_FALSE(b.port.isOpen());
    EXPECT_EQ(b.status.status(), "指令超时！");
    EXPECT_EQ(b.link.Comm_Send("VER", 300), "Err_C");
    EXPECT_EQ(losses.count, 1);
}

TEST(ChipAccess, ReadsAndWritesThroughTheTool)
{
    Bench b;
    EXPECT_EQ(rm::link::PC_COMMAND(b.link, "OWIR-00-00", 500), "Err");  // link to the chip not open yet
    b.link.Comm_Send("SEND_ACT!", 1000);
    EXPECT_EQ(rm::link::PC_COMMAND(b.link, "OWIR-00-00", 500), "129");
    EXPECT_EQ(b.tool.commandLog().back(), "OWIRA=0N=0");

    std::array<std::uint8_t, 256> image{};
    image[0xC5] = 0x12;
    image[0xC6] = 0x00;
    image[0xC7] = 0xFF;
    image[0xC8] = 0x0A;
    rm::link::OWI_WRITE(b.link, image, "C5", 3);
    EXPECT_EQ(b.tool.commandLog().back(), "OWIWA=197N=3D=18E=0F=255G=10");
    EXPECT_EQ(rm::link::readRegisters(b.link, 0xC5, 4, 500), (std::vector<std::uint8_t>{0x12, 0x00, 0xFF, 0x0A}));

    image[0x30] = 3;
    rm::link::OWI_WRITE(b.link, image, "30", 0);
    EXPECT_EQ(b.tool.commandLog().back(), "OWIWA=48N=0D=3");
    EXPECT_EQ(b.tool.chip().peek(0x30), 3);

    // The manual command goes out exactly as typed.
    rm::link::sendManualCommand(b.link, "OWIR-00-00", rm::link::kManualLimitMs, b.status);
    EXPECT_EQ(b.tool.commandLog().back(), "OWIR-00-00");

    rmsim::Misbehaviour silent;
    silent.silent = true;
    b.tool.misbehave(silent);
    EXPECT_FALSE(rm::link::readRegisters(b.link, 0xC5, 4, 200));  // "Err_C" is a failed read
}

TEST(ChipAccess, CachedReadAsksForReadinessFirst)
{
    Bench b;
    EXPECT_EQ(rm::link::RD_CACHE_DAT(b.link), "");  // the tool does not answer "OK"
    EXPECT_EQ(b.tool.commandLog(), (std::vector<std::string>{"RDINDSM=82S=128"}));
}

TEST(Discovery, FirstAnsweringPortWinsAndLaterOnesAreNotAsked)
{
    rmtest::VirtualClock clock;
    rmtest::SimPortBus bus;
    rmsim::ToolSim& com3 = bus.attachTool(3);
    rmsim::ToolSim& com7 = bus.attachTool(7);
    bus.attachSilentDevice(1);
    bus.setBusy(5);
    rmtest::SimSerialPort port(bus, clock);
    ScriptedRandom random;
    rm::services::StatusText status;
    rm::link::ToolLink link(port, clock, random, status, rm::board::kStandardEdition);

    const std::vector<int> ports = rm::link::scanPorts(port);
    EXPECT_EQ(ports, (std::vector<int>{1, 3, 7}));
    const auto found = rm::link::findTool(link, port, clock, ports);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->number, 3);
    EXPECT_EQ(port.commPort(), 3);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(com3.commandLog(), (std::vector<std::string>{"VER"}));
    EXPECT_TRUE(com7.commandLog().empty());
}

TEST(Discovery, AnotherVersionIsNoTool)
{
    rmtest::VirtualClock clock;
    rmtest::SimPortBus bus;
    bus.attachTool(2).tool().setVersion("RM38V1.03");
    rmtest::SimSerialPort port(bus, clock);
    ScriptedRandom random;
    rm::services::StatusText status;
    rm::link::ToolLink link(port, clock, random, status, rm::board::kStandardEdition);
    const std::int64_t t0 = clock.ticks();
    EXPECT_FALSE(rm::link::findTool(link, port, clock, rm::link::scanPorts(port)));
    EXPECT_LT(clock.ticks() - t0, 200);  // answered at once, just not the right tool
    EXPECT_EQ(rm::link::portEntryText(12), "COM012");
    EXPECT_EQ(rm::link::portEntryNumber("COM012"), 12);
    EXPECT_EQ(rm::link::portEntryNumber("COM03"), 3);
}

TEST(ManualCommand, TextThatCannotBeFramedIsRefusedWithAStatusText)
{
    Bench b;
    EXPECT_EQ(rm::link::sendManualCommand(b.link, "VER", rm::link::kManualLimitMs, b.status), "RM38V1.04");
    ASSERT_EQ(b.frames(), 1u);

    const std::string longest(rm::link::kMaxCommandLength, 'Z');
    EXPECT_EQ(rm::link::sendManualCommand(b.link, longest, rm::link::kManualLimitMs, b.status), "Err");  // framed whole: the tool refuses the word
    EXPECT_EQ(b.tool.commandLog().back(), longest);

    struct Refused {
        std::string text;
        const char* status;
    } refused[] = {
        {"VER\x01", rm::link::kStatusUnsendableCommand},    {"V\rER", rm::link::kStatusUnsendableCommand},
        {"VER\n", rm::link::kStatusUnsendableCommand},      {"\x7F", rm::link::kStatusUnsendableCommand},
        {"VER\xC3\xA9", rm::link::kStatusUnsendableCommand}, {longest + "Z", rm::link::kStatusCommandTooLong},
    };
    for (const Refused& r : refused) {
        b.status.setStatus("");
        const std::size_t before = b.port.written().size();
        EXPECT_EQ(rm::link::sendManualCommand(b.link, r.text, rm::link::kManualLimitMs, b.status), "");
        EXPECT_EQ(b.port.written().size(), before) << "sent: " << r.text;
        EXPECT_EQ(b.status.status(), r.status);
    }
    EXPECT_EQ(rm::link::commandRefusal("W_A_ADL=12.5"), "");
    EXPECT_EQ(rm::link::commandRefusal(""), "");
}

}  // namespace
