// The simulated tool on the byte level: framing, scrambling, chip access and
// misbehaviour, driven with explicit times.
#include <gtest/gtest.h>

#include "host_codec.h"
#include "sim/tool_sim.h"

namespace {

using simtest::encodeFrame;
using simtest::kReplyOffset;
using simtest::parseReply;
using simtest::unscramble;

struct Chunk {
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
};

// Everything the tool sends after `command`, in the chunks in which it arrives.
std::vector<Chunk> collect(rmsim::ToolSim& tool)
{
    // Steps from one due time to the next and reads exactly then, so bytes that fall due together
    // form one chunk and gaps between chunks stay visible. The loop ends when nothing is queued.
    std::vector<Chunk> chunks;
    while (const auto next = tool.nextArrival()) chunks.push_back({*next, tool.transmit(*next)});
    return chunks;
}

std::vector<std::uint8_t> joined(const std::vector<Chunk>& chunks)
{
    std::vector<std::uint8_t> all;
    for (const auto& c : chunks) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
}

class ToolSimTest : public ::testing::Test {
protected:
    // Sends `command` with send offset s at `now_` and returns the decoded reply.
    simtest::Reply ask(const std::string& command, int s = 3)
    {
        // The whole frame arrives at a single moment, so the idle limit between bytes plays no
        // part here.
        tool.receive(encodeFrame(command, s), now_);
        const auto chunks = collect(tool);
        // The next frame is sent 1 ms after the last chunk of this reply. When the tool stays
        // silent the time does not move.
        if (!chunks.empty()) now_ = chunks.back().at + 1;
        lastChunks = chunks;
        // The send offset s decides the reply offset, so the reply can be decoded without learning
        // it from the first byte. Silence gives an empty payload.
        return parseReply(unscramble(joined(chunks), kReplyOffset[s]));
    }
    // For commands that must get a well-formed reply, "Err" included. Tests that expect silence or
    // a damaged reply call ask() instead.
    std::string payload(const std::string& command, int s = 3)
    {
        const auto r = ask(command, s);
        EXPECT_TRUE(r.wellFormed) << command;
        return r.payload;
    }

    rmsim::ToolSim tool;
    std::int64_t now_ = 10'000;
    std::vector<Chunk> lastChunks;
};

TEST_F(ToolSimTest, DecodesFramesUnderEverySendOffsetAndAnswersWithTheMatchingReplyOffset)
{
    for (int s = 0; s <= 8; ++s) {
        const auto bytes = encodeFrame("VER", s);
        tool.receive(bytes, now_);
        const auto chunks = collect(tool);
        ASSERT_EQ(chunks.size(), 1u) << "s=" << s;
        // The program learns k from the first byte, which must be "{" - k.
        EXPECT_EQ(chunks[0].bytes[0], 0x7B - kReplyOffset[s]) << "s=" << s;
        // Decodes a second way, from the bytes alone, as a program must that does not know the
        // reply offset beforehand.
        const auto learned = parseReply(simtest::unscrambleLearning(chunks[0].bytes));
        EXPECT_TRUE(learned.wellFormed) << "s=" << s;
        EXPECT_EQ(learned.payload, "RM38V1.04");
        now_ = chunks[0].at + 1;
    }
    EXPECT_EQ(tool.commandLog(), std::vector<std::string>(9, "VER"));
}

TEST_F(ToolSimTest, KnownReplyBytes)
{
    // "OK" to a frame with s = 3 (k = 0): { O K 7 F } scrambled by position.
    tool.receive(encodeFrame("SEND_ACT!", 3), now_);
    // With k = 0 each byte is lowered by its position: "O" at position 1 goes from 0x4F to 0x4E,
    // "K" at 2 from 0x4B to 0x49, and "}" at 5 from 0x7D to 0x78.
    EXPECT_EQ(joined(collect(tool)), (std::vector<std::uint8_t>{0x7B, 0x4E, 0x49, 0x34, 0x42, 0x78}));
}

TEST_F(ToolSimTest, ReplyArrivesAfterTheConfiguredDelay)
{
    tool.receive(encodeFrame("VER", 1), now_);
    EXPECT_EQ(tool.pending(now_), 0u);
    ASSERT_TRUE(tool.nextArrival());
    EXPECT_EQ(*tool.nextArrival(), now_ + 5);
    // Reading 1 ms too early returns nothing and leaves the reply queued, as the next check shows.
    EXPECT_TRUE(tool.transmit(now_ + 4).empty());
    EXPECT_EQ(tool.pending(now_ + 5), 13u);  // "{RM38V1.04" + 2 check + "}"
}

TEST_F(ToolSimTest, UnknownCommandsAndTheVersionAnswer)
{
    EXPECT_EQ(payload("HELLO"), "Err");
    EXPECT_EQ(payload(""), "Err");
    tool.tool().setVersion("RM38V1.02");
    EXPECT_EQ(payload("VER"), "RM38V1.02");
}

TEST_F(ToolSimTest, NoiseAndAbandonedFramesAreDiscarded)
{
    // Noise while idle, then a frame cut short and left idle, then a good frame.
    tool.receive({0x00, 0x41, 0xFF}, now_);
    auto partial = encodeFrame("VER", 5);
    partial.resize(3);
    tool.receive(partial, now_);
    // A gap of 101 ms is past the idle limit, so the three bytes of the cut frame are dropped and
    // cannot merge with the next frame.
    now_ += 101;
    tool.receive(encodeFrame("VER", 7), now_);
    const auto chunks = collect(tool);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(parseReply(unscramble(chunks[0].bytes, kReplyOffset[7])).payload, "RM38V1.04");
    EXPECT_EQ(tool.commandLog(), std::vector<std::string>{"VER"});
    // Three bytes of noise and three of the cut frame.
    EXPECT_EQ(tool.discardedBytes(), 6u);
}

TEST_F(ToolSimTest, AFrameMaySpreadOverSeveralWritesWithinTheIdleLimit)
{
    const auto bytes = encodeFrame("VER", 1);
    // The limit applies to the gap between bytes and not to the whole frame: each byte comes 90 ms
    // after the one before, and the frame is still accepted.
    for (std::size_t i = 0; i < bytes.size(); ++i) tool.receive({bytes[i]}, now_ + 90 * static_cast<int>(i));
    EXPECT_EQ(tool.commandLog(), std::vector<std::string>{"VER"});
}

TEST_F(ToolSimTest, ChipIsReachableOnlyAfterSendAct)
{
    EXPECT_EQ(payload("OWIRA=0N=0"), "Err");
    EXPECT_EQ(payload("OWIWA=48N=0D=3"), "Err");
    EXPECT_EQ(payload("SEND_ACT!"), "OK");
    EXPECT_EQ(payload("OWIRA=0N=0"), "129");
}

TEST_F(ToolSimTest, FieldFormReadsAndWrites)
{
    payload("SEND_ACT!");
    EXPECT_NE(payload("OWIWA=48N=0D=3"), "Err");
    EXPECT_EQ(tool.chip().peek(0x30), 3);
    // N is the number of bytes less one, and the values follow as D, E, F and G. This fills the
    // four registers 197 to 200, which the next read returns in decimal with spaces between.
    EXPECT_NE(payload("OWIWA=197N=3D=18E=0F=255G=10"), "Err");
    EXPECT_EQ(payload("OWIRA=197N=3"), "18 0 255 10");
    EXPECT_EQ(payload("OWIRA=48N=0"), "3");
    tool.chip().poke(0xA1, 0x81);
    EXPECT_EQ(payload("OWIRA=161N=0"), "129");
    // Malformed requests: missing data, a value beyond a byte, past the end.
    for (const char* bad : {"OWIWA=48N=1D=3", "OWIWA=48N=0D=256", "OWIRA=255N=1", "OWIRN=0", "OWIRA=x"}) {
        // The first request announces two bytes and brings one, and the third would need address
        // 256. The last two have no usable address.
        EXPECT_EQ(payload(bad), "Err") << bad;
    }
    // The short write covered 0x30 and 0x31. It is refused as a whole, so the second register is
    // untouched.
    EXPECT_EQ(tool.chip().peek(0x31), 0);
}

TEST_F(ToolSimTest, CommandLogKeepsEveryDecodedCommandInOrder)
{
    payload("VER");
    payload("SEND_ACT!");
    payload("OWIRA=0N=0");
    EXPECT_EQ(tool.commandLog(), (std::vector<std::string>{"VER", "SEND_ACT!", "OWIRA=0N=0"}));
    tool.clearLog();
    EXPECT_TRUE(tool.commandLog().empty());
}

TEST_F(ToolSimTest, SilentForTheNextFramesOnly)
{
    rmsim::Misbehaviour mute;
    mute.silent = true;
    tool.misbehave(mute, 2);
    // ask() is used because payload() would report the missing reply as a failure.
    EXPECT_TRUE(ask("VER").payload.empty());
    EXPECT_TRUE(lastChunks.empty());
    ask("VER");
    EXPECT_TRUE(lastChunks.empty());
    EXPECT_EQ(payload("VER"), "RM38V1.04");
    // Frames that got no answer are logged as well.
    EXPECT_EQ(tool.commandLog().size(), 3u);
}

TEST_F(ToolSimTest, WrongCheckInUpperAndLowerCase)
{
    rmsim::Misbehaviour how;
    how.check = rmsim::CheckFault::LowerCase;
    tool.misbehave(how, 1);
    tool.receive(encodeFrame("SEND_ACT!", 3), now_);
    // The check digits 7F come back as 7f. Offset 0 belongs to s = 3.
    EXPECT_EQ(unscramble(joined(collect(tool)), 0), "{OK7f}");

    how.check = rmsim::CheckFault::WrongValue;
    tool.misbehave(how, 1);
    const auto r = ask("VER");
    EXPECT_FALSE(r.checkOk);
    // A wrong check does not spoil the payload, so a caller has to look at checkOk and not just at
    // the text.
    EXPECT_EQ(r.payload, "RM38V1.04");
    EXPECT_TRUE(ask("VER").wellFormed);
}

TEST_F(ToolSimTest, WellCheckedReplyWithAnotherOpeningCharacter)
{
    rmsim::Misbehaviour how;
    how.open = '[';
    tool.misbehave(how, 2);
    for (int i = 0; i < 2; ++i) {
        const auto r = ask("VER", 5);
        // The check passes although the opening character is wrong, which is why wellFormed has to
        // be tested separately.
        EXPECT_TRUE(r.checkOk);
        EXPECT_EQ(r.open, '[');
        EXPECT_FALSE(r.wellFormed);
    }
    EXPECT_TRUE(ask("VER", 5).wellFormed);
}

TEST_F(ToolSimTest, SplitReplyArrivesInChunksThatDecodeAsOne)
{
    rmsim::Misbehaviour how;
    how.chunkSize = 4;
    how.chunkGapMs = 30;
    tool.misbehave(how);
    const std::int64_t sent = now_;
    const auto r = ask("VER", 7);
    EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(r.payload, "RM38V1.04");
    ASSERT_EQ(lastChunks.size(), 4u);  // 13 bytes: 4 + 4 + 4 + 1
    for (std::size_t i = 0; i < lastChunks.size(); ++i) {
        // The first chunk keeps the normal delay and the others follow at the gap: 5, 35, 65 and
        // 95 ms after the frame.
        EXPECT_EQ(lastChunks[i].at, sent + 5 + 30 * static_cast<int>(i));
    }
}

TEST_F(ToolSimTest, LateReplyAndOnlyForSomeCommands)
{
    rmsim::Misbehaviour how;
    how.lateMs = 400;
    // Matches the start of the command, so "OWIRA=0N=0" is affected. Commands that do not match
    // leave the count of one unused, which is why VER and SEND_ACT! may come first.
    how.onlyFor = "OWIR";
    tool.misbehave(how, 1);
    std::int64_t sent = now_;
    payload("VER");  // not matched: on time, and the plan stays
    EXPECT_EQ(lastChunks.front().at, sent + 5);
    payload("SEND_ACT!");
    sent = now_;
    payload("OWIRA=0N=0");
    EXPECT_GE(lastChunks.front().at, sent + 400);
    sent = now_;
    payload("OWIRA=0N=0");
    EXPECT_LT(lastChunks.front().at, sent + 100);
}

TEST_F(ToolSimTest, QueuedMisbehaviourStepsRunInTurn)
{
    rmsim::Misbehaviour malformed;
    malformed.open = '(';
    rmsim::Misbehaviour mute;
    mute.silent = true;
    // Two frames use up the first step, the third meets the silent one, and the fourth is answered
    // normally.
    tool.misbehave(malformed, 2);
    tool.thenMisbehave(mute, 1);
    EXPECT_FALSE(ask("VER").wellFormed);
    EXPECT_FALSE(ask("VER").wellFormed);
    ask("VER");
    EXPECT_TRUE(lastChunks.empty());
    EXPECT_TRUE(ask("VER").wellFormed);
}

TEST_F(ToolSimTest, ALateReplyIsNotOvertakenByTheNextOne)
{
    rmsim::Misbehaviour how;
    how.lateMs = 300;
    tool.misbehave(how, 1);
    tool.receive(encodeFrame("VER", 3), now_);
    // On its own this reply would be due 15 ms after the first frame, long before the late one. It
    // has to queue behind it, or the two would arrive in the wrong order.
    tool.receive(encodeFrame("HELLO", 3), now_ + 10);
    const auto chunks = collect(tool);
    ASSERT_FALSE(chunks.empty());
    const std::string text = unscramble(joined(chunks), 0);
    // Unscrambling counts positions from the start of the joined bytes, so it fits the first reply
    // alone. The comparison therefore stops after its ten leading characters.
    EXPECT_EQ(text.substr(0, 10), "{RM38V1.04");
}

TEST_F(ToolSimTest, AToolThatGoesMuteAfterSomeFramesNeitherAnswersNorCarriesOut)
{
    tool.goMute(2);
    EXPECT_EQ(payload("VER"), "RM38V1.04");
    EXPECT_EQ(tool.framesBeforeMute(), 1);
    EXPECT_EQ(payload("AVS_MA0"), "OK");
    // Both permitted frames have been answered, but the tool turns mute when the next frame
    // arrives, not with the last reply.
    EXPECT_FALSE(tool.mute());
    ask("SEND_ACT!");
    EXPECT_TRUE(lastChunks.empty());
    EXPECT_TRUE(tool.mute());
    ask("VER");
    EXPECT_TRUE(lastChunks.empty()) << "mute for good, not for one frame";
    EXPECT_EQ(tool.commandLog().size(), 4u) << "what a mute tool receives is still logged";

    tool.unmute();
    EXPECT_EQ(payload("OWIRA=0N=0"), "Err") << "the wake-up sent while mute was not carried out";
    EXPECT_EQ(payload("SEND_ACT!"), "OK");
    EXPECT_EQ(payload("OWIRA=0N=0"), "129");
}

TEST_F(ToolSimTest, AChipThatFailsAfterSomeFramesAnswersErrAfterTheToolsTimeout)
{
    payload("SEND_ACT!");
    tool.failChip(1);
    EXPECT_EQ(payload("OWIRA=0N=0"), "129");
    const std::int64_t sent = now_;
    EXPECT_EQ(payload("OWIRA=0N=0"), "Err");
    // The tool waits its full time for the chip before it gives up, so "Err" comes late here.
    EXPECT_GE(lastChunks.front().at, sent + rmsim::Tool::kOwiTimeoutMs);
    EXPECT_EQ(payload("VER"), "RM38V1.04") << "the tool itself still answers";
    EXPECT_EQ(payload("SEND_ACT!"), "Err");

    tool.mendChip();
    EXPECT_EQ(payload("SEND_ACT!"), "OK");
    EXPECT_EQ(payload("OWIRA=0N=0"), "129");
    // A failure planned and then called off never comes.
    tool.goMute(1);
    tool.unmute();
    // The plan allowed one more answer, so the second and third frames would go unanswered if it
    // were still in force.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(payload("VER"), "RM38V1.04");
}

}  // namespace
