// The tool's firmware and the chip behind it, command by command: stored
// values, meters and output paths, power, engineering mode, the register
// block, EEPROM and faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/tool.h"

namespace {

using rmsim::Tool;
using rmsim::ToolConfig;

class ToolTest : public ::testing::Test {
protected:
    // Moves the time past the reply and 40 ms further, so commands follow each other as in real
    // use. Tests that need an exact moment, or the delay itself, call tool.handle() directly.
    std::string say(const std::string& command)
    {
        const auto answer = tool.handle(command, now);
        now += answer.delayMs + 40;
        return answer.payload;
    }
    // std::stod throws when the answer is "Err", so a refused command cannot pass as a reading.
    double number(const std::string& command) { return std::stod(say(command)); }
    // Reads count registers starting at address. An "Err" reply holds no number and gives an empty
    // vector, so compare the whole vector or check its size before indexing.
    std::vector<int> bytes(int address, int count)
    {
        std::istringstream in(say("OWIRA=" + std::to_string(address) + "N=" + std::to_string(count - 1)));
        std::vector<int> out;
        for (int v; in >> v;) out.push_back(v);
        return out;
    }
    // Takes one to four values, since there are four field names. write(0x12, {128, 0}) sends
    // "OWIWA=18N=1D=128E=0". A failed ASSERT leaves this helper but not the test that called it.
    void write(int address, std::vector<int> values)
    {
        static const char* names[] = {"D", "E", "F", "G"};
        std::string cmd = "OWIWA=" + std::to_string(address) + "N=" + std::to_string(values.size() - 1);
        // The brackets make "=" join a std::string first. Without them two character pointers
        // would be added, which does not compile.
        for (std::size_t i = 0; i < values.size(); ++i) cmd += names[i] + ("=" + std::to_string(values[i]));
        ASSERT_EQ(say(cmd), "OK") << cmd;
    }
    // Drives the DAC with `code` as the DAC test output does, reads `meter`
    // and wakes the chip again.
    double outputAt(int code, const std::string& meter)
    {
        // High byte first: code 32768 goes out as 128 and 0. Both register writes must come before
        // the 0x5D command, because the chip then leaves OWI mode and refuses further access until
        // it is woken.
        write(0x12, {code >> 8, code & 0xFF});
        write(0x30, {3});
        write(0x61, {0x5D});
        // Read before the wake-up, while the chip is driving its output.
        const double m = number(meter);
        EXPECT_EQ(say("SEND_ACT!"), "OK");
        return m;
    }

    Tool tool;
    std::int64_t now = 5'000;
};

TEST(MeterModel, KnownAnswers)
{
    // Straight line through (1000, 4) and (41000, 20).
    const rmsim::MeterConstants c{1000, 41000, 4.0, 20.0};
    // The slope is 16 / 40000 = 0.0004 per count, so 21000 gives 4 + 20000 * 0.0004 = 12. Counts
    // outside the two points follow the same line: 0 gives 4 - 0.4 = 3.6.
    EXPECT_DOUBLE_EQ(rmsim::meterReading(1000, c), 4.0);
    EXPECT_DOUBLE_EQ(rmsim::meterReading(21000, c), 12.0);
    EXPECT_DOUBLE_EQ(rmsim::meterReading(0, c), 3.6);
    // Two equal counts define no slope and would divide by zero. The low value is returned
    // instead.
    EXPECT_DOUBLE_EQ(rmsim::meterReading(5, {7, 7, 1.5, 9.0}), 1.5);
    // Trims of the worked DAC example: gain -564, offset 104.
    EXPECT_NEAR(rmsim::effectiveCode(10922, 104, -564), (1 - 564 / 65535.0) * (10922 - 65535 * 104 / 32767.0), 1e-9);
    EXPECT_DOUBLE_EQ(rmsim::effectiveCode(32768, 0, 0), 32768.0);
    // Rounding to zero must not leave a minus sign, as in "-0.000".
    EXPECT_EQ(rmsim::fixedText(-0.0004, 3), "0.000");
    EXPECT_EQ(rmsim::fixedText(4.12345, 4), "4.1235");
}

TEST_F(ToolTest, StoredValuesAnswerSetAndReject)
{
    EXPECT_EQ(say("AJZL"), "4.000");
    EXPECT_EQ(say("AJZH"), "20.000");
    EXPECT_EQ(say("VJZM"), "2.500");
    EXPECT_EQ(say("A_DSL"), "4.000");
    EXPECT_EQ(say("V_DSH"), "10.000");

    // A successful set answers with the stored value in the format that a query uses.
    EXPECT_EQ(say("AJZL=3.9"), "3.900");
    EXPECT_EQ(say("AJZL"), "3.900");
    EXPECT_EQ(say("W_A_ADL=12000"), "12000");
    EXPECT_EQ(say("A_ADL"), "12000");
    EXPECT_EQ(say("W_V_DSH=9.5"), "9.500");
    // Not a number, or the wrong form: "Err" and the value is kept.
    EXPECT_EQ(say("AJZL="), "Err");
    EXPECT_EQ(say("AJZL=abc"), "Err");
    // The two groups of values are set in different ways: A_ADL needs the W_ prefix and AJZL must
    // not have it.
    EXPECT_EQ(say("A_ADL=5"), "Err");
    EXPECT_EQ(say("W_AJZL=5"), "Err");
    EXPECT_EQ(say("AJZL"), "3.900");
    EXPECT_EQ(say("A_ADL"), "12000");
}

TEST_F(ToolTest, MetersSeeTheOutputOnTheSelectedPathOnly)
{
    EXPECT_NEAR(number("A_ADP"), 0.0, 0.001) << "no path selected";
    EXPECT_EQ(say("AVS_MA0"), "OK");
    EXPECT_EQ(say("SEND_ACT!"), "OK");
    const double at12 = outputAt(32768, "A_ADP");
    // Code 32768 lies midway between 10922 and 54613, the codes for 4 and 20, so the nominal value
    // is 12. The margin is wide because this board has not been trimmed.
    EXPECT_NEAR(at12, 12.0, 0.5);
    EXPECT_NEAR(number("V_ADP"), 0.0, 0.001);
    EXPECT_EQ(say("AVS_VO3"), "OK");
    // The DAC code is unchanged. Half of the scale on this path is 11 * 12 / 24 = 5.5, and the
    // current meter falls to zero because the output went to the other path.
    EXPECT_NEAR(number("V_ADP"), 5.5, 0.25);
    EXPECT_NEAR(number("A_ADP"), 0.0, 0.001);
    EXPECT_EQ(say("AVS_VO4"), "Err");
    for (const char* c : {"AVS_VO1", "AVS_VO2", "AVS_PT100", "AVS_PT1000"}) EXPECT_EQ(say(c), "OK") << c;

    // The raw count and the calibrated reading follow the stored constants.
    const int raw = std::stoi(say("A_ADC"));
    // Makes the present count the lower calibration point. The meter must then show exactly the
    // value stored for that point, whatever the slope is.
    say("W_A_ADL=" + std::to_string(raw));
    say("W_A_DSL=7.25");
    EXPECT_EQ(say("A_ADP"), "7.2500");
}

TEST_F(ToolTest, DacTrimsBringEveryBoardToItsNominalOutput)
{
    // The trim computation of the DAC calibration, done against the board.
    struct Case {
        std::uint32_t seed;
        const char* path;
        const char* meter;
        double lo, hi;  // nominal output at codes 10922 and 54613
    };
    for (const Case& c : {Case{1, "AVS_MA0", "A_ADP", 4.0, 20.0}, Case{7, "AVS_MA0", "A_ADP", 4.0, 20.0},
                          Case{42, "AVS_VO3", "V_ADP", 11.0 * 4 / 24, 11.0 * 20 / 24},
                          Case{9, "AVS_VO2", "V_ADP", 5.03 * 4 / 24, 5.03 * 20 / 24}}) {
        ToolConfig config;
        config.seed = c.seed;
        // A new tool has no path selected and a sleeping chip, so both commands below are needed
        // for every case.
        tool = Tool(config);
        say(c.path);
        say("SEND_ACT!");
        // Old trims would distort the measurement, so the board is measured with both at zero.
        write(0xC5, {0, 0, 0, 0});
        const double mLow = outputAt(13653, c.meter);
        const double mHigh = outputAt(54613, c.meter);
        // The two codes are 54613 - 13653 = 40960 apart, which gives the slope k and the intercept
        // b of the untrimmed board.
        const double k = (mHigh - mLow) / 40960.0;
        const double b = mLow - k * 13653.3333333333;
        // The codes at which the untrimmed board would give the two nominal outputs. The trims
        // have to map 54613 and 10922 onto them.
        const double codeHi = (c.hi - b) / k;
        const double codeLo = (c.lo - b) / k;
        // The nominal codes are 43691 apart. If the board needs a span of 43315, g is 43315 /
        // 43691 - 1, about -0.0086, which is stored as -564.
        const double g = (codeHi - codeLo) / 43691 - 1;
        // Solves (1 + g) * (10922 - 65535 * o) = codeLo for o, the same relation that
        // effectiveCode() applies.
        const double o = 10922.0 / 65535 - (codeLo / 65535) / (g + 1);
        // The step through int16_t keeps negative trims defined, since converting a negative
        // double straight to an unsigned type is not. -564 becomes 0xFDCC.
        const auto gain = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::nearbyint(65535 * g)));
        const auto offset = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::nearbyint(32767 * o)));
        EXPECT_TRUE(gain != 0 || offset != 0) << "the board should need trimming, seed " << c.seed;
        write(0xC5, {offset >> 8, offset & 0xFF, gain >> 8, gain & 0xFF});
        EXPECT_EQ(bytes(0xC5, 4), (std::vector<int>{offset >> 8, offset & 0xFF, gain >> 8, gain & 0xFF}));
        // One offset step moves the code by about 2, or 0.0007 on the 4 to 20 range, so rounding
        // the trims to whole numbers fits within the tolerance.
        EXPECT_NEAR(outputAt(10922, c.meter), c.lo, 0.004) << "seed " << c.seed;
        EXPECT_NEAR(outputAt(54613, c.meter), c.hi, 0.004) << "seed " << c.seed;
    }
}

TEST_F(ToolTest, SaveKeepsValuesThroughARestartOfTheTool)
{
    // Gives each run its own file name, so state saved by another run is not loaded.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto file = std::filesystem::temp_directory_path() / ("rmsim_store_" + std::to_string(stamp) + ".txt");
    std::filesystem::remove(file);
    ToolConfig config;
    config.stateFile = file.string();
    tool = Tool(config);
    say("AJZH=19.5");
    say("W_V_ADH=40001");
    EXPECT_EQ(say("A_V_SAVE!"), "SAVE_OK");
    say("VJZL=0.7");  // changed after the save: lost with the restart

    // Building the tool anew stands for the restart: it reads the state file and loses whatever
    // was not saved.
    tool = Tool(config);
    EXPECT_EQ(say("AJZH"), "19.500");
    EXPECT_EQ(say("V_ADH"), "40001");
    EXPECT_EQ(say("VJZL"), "0.500");

    {
        // Closed before the file goes: Windows refuses to remove an open file.
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("AJZH=19.500\n"), std::string::npos);
    }
    std::filesystem::remove(file);

    // The directory does not exist, so the file cannot be created and the save has to report it.
    config.stateFile = (file.parent_path() / "no_such_dir" / "store.txt").string();
    tool = Tool(config);
    EXPECT_EQ(say("A_V_SAVE!"), "SAVE_ERR");
}

TEST(ToolStoreText, ParsesItsOwnFormatAndSkipsJunk)
{
    rmsim::ToolStore s = rmsim::factoryStore(3);
    s.ajzm = 11.25;
    s.voltmeter.adl = 777;
    // Starts from another seed, so the texts can match only if parsing replaced whatever differed.
    // The bad AJZL line comes after the good one and must not disturb the value already read.
    rmsim::ToolStore back = rmsim::factoryStore(99);
    rmsim::parseStore(rmsim::formatStore(s) + "junk\nAJZL=oops\nNOKEY=1\n", back);
    EXPECT_EQ(rmsim::formatStore(back), rmsim::formatStore(s));
}

TEST_F(ToolTest, EngineeringModeAndOwiStartNeedTheLink)
{
    EXPECT_EQ(say("EGR"), "Err");
    EXPECT_EQ(say("OWISTART"), "Err");
    say("SEND_ACT!");
    EXPECT_EQ(say("EGR"), "OK");
    EXPECT_TRUE(tool.chip().engineering());
    EXPECT_EQ(say("OWISTART"), "OK");
    EXPECT_EQ(say("UNEGR"), "OK");
    EXPECT_FALSE(tool.chip().engineering());
}

TEST_F(ToolTest, NewBoardBlockHasOptionCodesNeutralCompensationAndAnIdentity)
{
    say("SEND_ACT!");
    std::vector<int> block;
    // Four registers at a time from 0x80 to 0xDB, 23 reads and 92 bytes in all.
    for (int a = 0x80; a <= 0xD8; a += 4) {
        const auto b = bytes(a, 4);
        // A refused read would shift all later bytes, and at() looks them up by position without a
        // range check.
        ASSERT_EQ(b.size(), 4u) << a;
        block.insert(block.end(), b.begin(), b.end());
    }
    auto at = [&](int address) { return block[static_cast<std::size_t>(address - 0x80)]; };
    EXPECT_EQ(at(0xA2) & 0x07, 2) << "current-loop output";
    EXPECT_EQ(at(0xA7), 32);
    EXPECT_EQ(at(0xA8), 75);
    EXPECT_EQ(at(0xAF) << 8 | at(0xB0), 0x8000) << "SENS 1.0";
    for (int a : {0xA9, 0xAB, 0xAD, 0xB1, 0xB3, 0xB5, 0xB7}) EXPECT_EQ(at(a) << 8 | at(a + 1), 0) << a;
    EXPECT_EQ(at(0xB9) << 16 | at(0xBA) << 8 | at(0xBB), 0) << "OFF 0";
    // Three bytes with 16 binary places, so 0x10000 stands for 1.0. SENS above is a 16-bit word in
    // which 0x8000 is 1.0.
    EXPECT_EQ(at(0xBC) << 16 | at(0xBD) << 8 | at(0xBE), 0x10000) << "S 1.0";
    for (int a = 0xC5; a <= 0xC8; ++a) EXPECT_EQ(at(a), 0);

    ToolConfig other;
    other.seed = 2;
    Tool second(other);
    EXPECT_NE(tool.chip().identity(), second.chip().identity());
    // The identity follows from the configuration: equal seeds give equal chips, so results can be
    // repeated.
    EXPECT_EQ(Tool().chip().identity(), tool.chip().identity());
    EXPECT_NE(tool.chip().identity(), 0u);
}

TEST_F(ToolTest, PressureWordFollowsBridgeGainAndSwap)
{
    say("SEND_ACT!");
    tool.chip().setBridgeMillivolts(10.0);
    write(0xA4, {0x09});  // gain 1, 10 Hz: the filter starts afresh
    // At 10 Hz a new value takes 100 ms, so the read below sees the 10 mV input.
    now += 100;
    // 10 mV at gain 1: 0.01 / 4 * 2^23 = 20971.52 -> 20972 = 0x00 0x51 0xEC
    EXPECT_EQ(bytes(0x06, 3), (std::vector<int>{0x00, 0x51, 0xEC}));
    // The word is 24-bit two's complement: 0x1000000 - 0x0051EC = 0xFFAE14.
    write(0xA5, {0x02});  // inputs swapped: -20972 = 0xFF 0xAE 0x14
    now += 100;
    EXPECT_EQ(bytes(0x06, 3), (std::vector<int>{0xFF, 0xAE, 0x14}));
    // Conversion stops before the input changes, so the new -5 mV must not show even after 500 ms.
    write(0x30, {0});
    tool.chip().setBridgeMillivolts(-5.0);
    now += 500;
    EXPECT_EQ(bytes(0x02, 1), (std::vector<int>{0x02})) << "no new data while not converting";
    EXPECT_EQ(bytes(0x06, 3), (std::vector<int>{0xFF, 0xAE, 0x14})) << "held while not converting";
    tool.chip().setStatusFaults(0x40);
    // Fault bits are added to the normal status: 0x40 | 0x02 = 0x42.
    EXPECT_EQ(bytes(0x02, 1), (std::vector<int>{0x42}));
    // Internal temperature 50 degrees: 50 * 65536 = 3276800 = 0x32 0x00 0x00.
    write(0x30, {3});
    tool.chip().setTemperature(50.0);
    EXPECT_EQ(bytes(0x09, 3), (std::vector<int>{0x32, 0x00, 0x00}));
}

TEST_F(ToolTest, DacOutputCommandLeavesOwiModeForTheChosenTime)
{
    say("SEND_ACT!");
    // The time has to be set before the 0x5D command, as the chip accepts no writes once it has
    // left OWI mode.
    write(0x62, {2});  // 100 ms
    write(0x61, {0x5D});
    EXPECT_EQ(say("OWIRA=0N=0"), "Err");
    now += 100;
    EXPECT_EQ(say("OWIRA=0N=0"), "129");
    // The command register has gone back to 0 by itself.
    EXPECT_EQ(bytes(0x61, 1), (std::vector<int>{0}));

    write(0x62, {0});  // leave for good: only a wake-up brings it back
    write(0x61, {0x5D});
    now += 60'000;
    EXPECT_EQ(say("OWIRA=0N=0"), "Err");
    EXPECT_EQ(say("SEND_ACT!"), "OK");
    EXPECT_EQ(say("OWIRA=0N=0"), "129");
}

TEST_F(ToolTest, BurnKeepsRegistersThroughRestartAndPowerCycle)
{
    say("AVS_MA0");
    say("SEND_ACT!");
    // Offset 104 is 0x0068 and gain -564 is 0xFDCC, high bytes first.
    write(0xC5, {0x00, 0x68, 0xFD, 0xCC});
    write(0xA4, {0x35});
    // Taken before the command is sent, because the write moves now on while the burn is timed
    // from this moment.
    const std::int64_t start = now;
    write(0x6A, {0x2E});
    // Register 106 is 0x6A. It holds the command 0x2E = 46 while the burn runs and turns 0 once
    // kBurnMs has passed.
    EXPECT_EQ(tool.handle("OWIRA=106N=0", start + rmsim::Chip::kBurnMs - 1).payload, "46") << "still burning";
    EXPECT_EQ(tool.handle("OWIRA=106N=0", start + rmsim::Chip::kBurnMs).payload, "0");

    write(0xA4, {0x11});  // not burned
    write(0x00, {0x24});  // restart: reload from EEPROM, out of OWI mode
    EXPECT_EQ(say("OWIRA=164N=0"), "Err");
    say("SEND_ACT!");
    EXPECT_EQ(bytes(0xA4, 1), (std::vector<int>{0x35}));
    EXPECT_EQ(bytes(0xC5, 4), (std::vector<int>{0x00, 0x68, 0xFD, 0xCC}));

    EXPECT_EQ(say("POWER_OFF!"), "OK");
    EXPECT_EQ(say("OWIRA=0N=0"), "Err");
    EXPECT_EQ(say("EGR"), "Err");
    EXPECT_NEAR(number("A_ADP"), 0.0, 0.001) << "no supply, no output";
    // The wake-up also switches the supply back on. The output path chosen at the start is still
    // selected, so the meter reads a current again.
    EXPECT_EQ(say("SEND_ACT!"), "OK");
    EXPECT_EQ(bytes(0xA4, 1), (std::vector<int>{0x35}));
    EXPECT_GT(number("A_ADP"), 3.0) << "supplied again";
}

TEST_F(ToolTest, ChipFaults)
{
    say("SEND_ACT!");
    // The two faults differ in time: here "Err" comes at once, while with NoAnswer the tool first
    // waits its full timeout.
    tool.chip().setFault(rmsim::ChipFault::AnswersErr);
    auto answer = tool.handle("OWIRA=0N=0", now);
    EXPECT_EQ(answer.payload, "Err");
    EXPECT_LT(answer.delayMs, 50);
    EXPECT_EQ(tool.handle("SEND_ACT!", now).payload, "Err");
    EXPECT_EQ(tool.handle("VER", now).payload, "RM38V1.04") << "the tool itself still answers";

    tool.chip().setFault(rmsim::ChipFault::NoAnswer);
    answer = tool.handle("OWIWA=48N=0D=3", now);
    EXPECT_EQ(answer.payload, "Err");
    EXPECT_EQ(answer.delayMs, Tool::kOwiTimeoutMs);

    tool.chip().setFault(rmsim::ChipFault::None);
    EXPECT_EQ(say("SEND_ACT!"), "OK");
    // Writes to a frozen register are still answered "OK", which write() insists on, so the fault
    // shows only when the register is read back.
    tool.chip().freeze(0x30);
    write(0x30, {3});
    write(0x30, {0});
    EXPECT_EQ(bytes(0x30, 1), (std::vector<int>{3})) << "a frozen register keeps its value";
    tool.chip().setChipStateValue(128);
    EXPECT_EQ(say("OWIRA=0N=0"), "128");
}

}  // namespace
