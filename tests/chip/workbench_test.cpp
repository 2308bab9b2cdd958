// The register controls (decoding, encoding, clamps, mirrors) and waking the
// chip and reading it whole, driven through the main window against the
// simulated rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

#include "chip/activation.h"
#include "chip/register_options.h"
#include "calibration/output_target.h"
#include "chip/memory_grid.h"
#include "link/numtext.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::chip;
using rm::ui::CheckBox;
using rm::ui::ComboBox;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rmtest::ProgramBench;
using rm::board::Target;
namespace addr = rm::workflow::addr;

struct Bench {
    explicit Bench(rm::board::Edition edition = rm::board::kStandardEdition) : rig(edition) { rig.startUp(); }
    int listIndex(std::string_view name) { return rig.list(name).listIndex(); }
    // Text and index are read separately because a list can show a text that is none of its
    // entries; its index is then -1.
    const std::string& listText(std::string_view name) { return rig.list(name).text(); }
    int check(std::string_view name) { return rig.get<CheckBox>(name).value(); }
    void decode() { rig.button("Command_ram_xuxiang").click(); }
    // Only this target marked (none: no target).
    void markOnly(std::optional<Target> target)
    {
        rig.unmarkTargets();
        if (target) rig.mark(*target);
    }
    // Goes past the buttons to the register work itself, so that a test can check the returned
    // success flag.
    rm::workflow::RegisterWork& registers() { return rig.links().registers(); }

    ProgramBench rig;
};

// ---------------------------------------------------------------------------
// Decoding and encoding

TEST(Options, DecodeShowsTheFieldsAndEncodeWritesThemBack)
{
    Bench b;
    b.rig.image()[0xA1] = 0x6D;  // burount_en, fault_on, two-wire OWI, 10-80 ms, OWI disabled, interrupt
    b.rig.image()[0xA2] = 0x01;  // OUT_MODE 1: the same text as 0, written back as 1
    // High nibble 15 is the index of IEXC1, low nibble 0 that of IEXC2. In the same way 0x79 in
    // the next byte gives gain index 7 and rate index 9.
    b.rig.image()[0xA3] = 0xF0;
    b.rig.image()[0xA4] = 0x79;
    b.rig.image()[0xA5] = 0x87;
    b.rig.image()[0xA6] = 0xF3;  // external, GAIN_T 3, ODR_T 9, RAW_T 1
    // The list steps by 50 ms: 255 * 50 = 12750 mS. Zero has a text of its own, checked in
    // DecodeEdgeBytes.
    b.rig.image()[0x62] = 255;
    b.rig.image()[0xD7] = 0x80;
    b.rig.image()[0x02] = 0x55;
    b.decode();

    EXPECT_EQ(b.listIndex("Combo_OUT_MODE"), 1);
    EXPECT_EQ(b.listText("Combo_OUT_MODE"), "电压输出");
    EXPECT_EQ(b.listIndex("Combo_GAIN_T"), 3);
    EXPECT_EQ(b.listText("Combo_GAIN_T"), "4 X");
    EXPECT_EQ(b.listText("Combo_quit_owi_cnt"), "12750mS");
    EXPECT_EQ(b.listText("Combo_IEXC1"), "750uA");
    EXPECT_EQ(b.listText("Combo_IEXC2"), "禁用");
    EXPECT_EQ(b.listText("Combo_GAIN_P"), "24");
    EXPECT_EQ(b.listText("Combo_odr_p"), "10Hz(50/60Hz陷波器)");
    EXPECT_EQ(b.listText("Combo_DAC_REF"), "1.2V");
    EXPECT_EQ(b.listText("Combo_GIG_GAIN"), "4");
    EXPECT_EQ(b.listText("Combo_OWI_AC_EN"), "双线OWI通信模式");
    EXPECT_EQ(b.check("Check_burount_en"), 1);
    EXPECT_EQ(b.check("Check_OWI_DIS"), 0);
    EXPECT_EQ(b.check("Check_CHOPING"), 1);
    // STATUS 0x55: bits 6, 4, 2 and 0.
    EXPECT_EQ(b.check("Check_ERROR_CODE6"), 1);
    EXPECT_EQ(b.check("Check_ERROR_CODE5"), 0);
    EXPECT_EQ(b.check("Check_ERROR_CODE4"), 1);
    EXPECT_EQ(b.check("Check_CRC_ERROR"), 1);
    EXPECT_EQ(b.check("Check_loading_end"), 0);
    EXPECT_EQ(b.check("Check_drdy"), 1);
    // The twins follow.
    EXPECT_EQ(b.listIndex("Combo_sp_pga"), 7);
    EXPECT_EQ(b.listIndex("Combo_IEXC1_set"), 15);
    EXPECT_EQ(b.listIndex("Combo_GAIN_T_set"), 3);
    EXPECT_EQ(b.listText("Combo_EXT_TEMP_set"), "外部");
    EXPECT_EQ(b.listIndex("Combo_odr_p_shidi"), 9);
    EXPECT_EQ(b.listIndex("Combo_ODR_T_set"), 9);

    ASSERT_TRUE(b.rig.link().Comm_Send("SEND_ACT!", 1000) == "OK");
    // Clearing the image first proves that the bytes found afterwards were rebuilt from the
    // controls and not left over from before the decoding.
    b.rig.image().fill(0);
    b.rig.button("Command_gengxin_ram").click();
    const std::uint8_t kBack[] = {0x6D, 0x01, 0xF0, 0x79, 0x87, 0xF3};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(b.rig.image()[static_cast<std::uint8_t>(0xA1 + k)], kBack[k]) << std::hex << 0xA1 + k;
        EXPECT_EQ(b.rig.tool().chip().peek(0xA1 + k), kBack[k]) << "downloaded";
    }
    // Only the six configuration bytes are rebuilt.
    EXPECT_EQ(b.rig.image()[0x62], 0);
    EXPECT_EQ(b.rig.image()[0xD7], 0);
    // The grid shows the encoded bytes.
    EXPECT_EQ(b.rig.get<rm::ui::Grid>("MSFlexGrid2").textMatrix(11, 2), "6D");
}

TEST(Options, DecodeEdgeBytes)
{
    Bench b;
    b.rig.image()[0xA3] = 0x0F;
    b.rig.image()[0x62] = 0;
    // The six lower bits are set and the top two clear, yet the gain shown is 1: the lower bits
    // must not reach the list. With 0x80 the list shows 4.
    b.rig.image()[0xD7] = 0x3F;
    // Both words are scaled, the offset as a signed one: 0xFFFFFF is -1, and -1 / 2^23 gives the
    // long decimal below. 0x010000 / 2^16 gives exactly 1.
    b.rig.image().setU24(addr::OFF, 0xFFFFFF);
    b.rig.image().setU24(addr::S, 0x010000);
    b.decode();
    EXPECT_EQ(b.listText("Combo_IEXC1"), "禁用");
    EXPECT_EQ(b.listText("Combo_IEXC2"), "外置电阻产生IEXC1");
    EXPECT_EQ(b.listText("Combo_IEXC2_set"), "外置电阻产生IEXC1");
    EXPECT_EQ(b.listText("Combo_quit_owi_cnt"), "永久退出");
    EXPECT_EQ(b.listText("Combo_GIG_GAIN"), "1");
    EXPECT_EQ(b.rig.box("Text_scale_off").text(), "-0.000000119209289550781");
    EXPECT_EQ(b.rig.box("Text_scale_s").text(), "1");
    // Decoding works on the image alone and must not cause any traffic on the link.
    EXPECT_TRUE(b.rig.newCommands().empty());
}

TEST(Options, EncodingRoundTripsEveryConfigurationByte)
{
    // Bytes whose reserved bits (0xA1 bit 7, 0xA5 bits 5..3) are clear.
    const std::array<std::uint8_t, 6> kCases[] = {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x7F, 0xFF, 0xFF, 0xFF, 0xC7, 0xFF},
        {0x08, 0x02, 0x88, 0xF9, 0x41, 0x12},
        {0x15, 0xAA, 0x5A, 0x0E, 0x86, 0x6D},
    };
    for (const auto& bytes : kCases) {
        Bench b;
        for (int k = 0; k < 6; ++k) b.rig.image()[static_cast<std::uint8_t>(0xA1 + k)] = bytes[static_cast<std::size_t>(k)];
        b.decode();
        // 0xEE replaces the decoded bytes, so a field that the encoder left out would show up as a
        // wrong bit. No target is marked, hence the clamp byte 0xA7 has to keep this filler.
        b.rig.image().fill(0xEE);
        ASSERT_TRUE(b.registers().encodeOptionsAndDownload());
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(b.rig.image()[static_cast<std::uint8_t>(0xA1 + k)], bytes[static_cast<std::size_t>(k)])
                << std::hex << 0xA1 + k;
        EXPECT_EQ(b.rig.image()[0xA7], 0xEE);
    }
}

TEST(Options, EncodingRefusedWhileAListHasNoSelection)
{
    Bench b;  // lists filled, nothing decoded yet
    b.rig.image().fill(0x5A);
    b.rig.list("Combo_sp_pga").setListIndex(3);  // a twin restored from the record
    // One selected pair is not enough. The check of the lists has to come before the first store,
    // since a refusal must leave the six bytes untouched and send nothing.
    EXPECT_FALSE(b.registers().encodeOptionsAndDownload());
    for (int a = 0xA1; a <= 0xA6; ++a) EXPECT_EQ(b.rig.image()[static_cast<std::uint8_t>(a)], 0x5A);
    EXPECT_EQ(b.rig.status(), kStatusOptionsUnset);
    EXPECT_TRUE(b.rig.newCommands().empty());
}

TEST(Clamps, ShownWithTheMarkedTargetsFactorAndEncodedOnEveryChange)
{
    Bench b;
    auto& high = b.rig.list("Combo_CLAMPH");
    auto& low = b.rig.list("Combo_CLAMPL");
    // The high clamp is (512 - byte) / 512 of the full scale, the low clamp byte / 512. On the 24
    // mA scale 32 gives 480 / 512 * 24 = 22.5, and 75 gives 3.516.
    b.rig.image()[0xA7] = 32;
    b.rig.image()[0xA8] = 75;

    // No target: the texts stay as start-up left them, even for other bytes.
    b.rig.image()[0xA7] = 0;
    b.decode();
    EXPECT_EQ(high.text(), "22.500");
    EXPECT_EQ(b.rig.image()[0xA7], 0);
    high.setListIndex(40);
    EXPECT_EQ(b.rig.image()[0xA7], 0);  // no target, no encoding

    b.rig.image()[0xA7] = 32;
    b.markOnly(Target::Current);  // 电流
    b.decode();
    EXPECT_EQ(high.text(), "22.500");
    EXPECT_EQ(low.text(), "3.516");
    // The factor is now 11: 480 / 512 * 11 = 10.3125 and 75 / 512 * 11 = 1.611. Turned back, the
    // low text gives 74.98, so encoding has to round; cutting off the fraction would change the
    // byte to 74.
    b.markOnly(Target::Volt10);  // 10V
    b.decode();
    EXPECT_EQ(high.text(), "10.312");
    EXPECT_EQ(low.text(), "1.611");
    EXPECT_EQ(high.listIndex(), -1);  // not an entry of the 24 mA list
    EXPECT_EQ(b.rig.image()[0xA7], 32);  // written back unchanged
    EXPECT_EQ(b.rig.image()[0xA8], 75);

    b.markOnly(Target::Current);
    high.setListIndex(40);
    low.setListIndex(12);
    EXPECT_EQ(b.rig.image()[0xA7], 40);
    EXPECT_EQ(b.rig.image()[0xA8], 12);
    // Texts without a byte leave it alone.
    for (const char* text : {"abc", "30", "11.9", ""}) {
        high.setText(text);
        EXPECT_EQ(b.rig.image()[0xA7], 40) << text;
    }
    // 12 mA is half the scale and would need 256, one more than a byte holds, so the earlier 12
    // stays.
    low.setText("12");
    EXPECT_EQ(b.rig.image()[0xA8], 12);
    high.setText("22.5");
    EXPECT_EQ(b.rig.image()[0xA7], 32);
    EXPECT_TRUE(b.rig.newCommands().empty());
}

TEST(Mirrors, EachPairSettlesAfterOneExchange)
{
    Bench b;
    auto& range = b.rig.get<rm::ui::Label>("Label_input_mv");
    // Fixes the reference before the gain is varied, because the input range depends on both: 4000
    // mV / gain for this entry, 2500 mV / gain for entry 1. Gain 24 therefore shows ±166.67mV.
    b.rig.list("Combo_ref_set").setListIndex(0);

    b.rig.list("Combo_GAIN_P").setListIndex(7);
    EXPECT_EQ(b.listIndex("Combo_sp_pga"), 7);
    EXPECT_EQ(range.caption(), "±" + rm::link::formatNumber(4000.0 / rm::link::readNumber(b.listText("Combo_sp_pga")), "0.00") + "mV");
    b.rig.list("Combo_sp_pga").setListIndex(0);
    EXPECT_EQ(b.listIndex("Combo_GAIN_P"), 0);
    EXPECT_EQ(range.caption(), "±4000.00mV");
    b.rig.list("Combo_ref_set").setListIndex(1);
    EXPECT_EQ(b.listText("Combo_ref_select"), "VREFP输出2.5V");
    EXPECT_EQ(range.caption(), "±2500.00mV");

    auto& tLabel = b.rig.get<rm::ui::Label>("Label_TADC");
    // The label must follow whichever of the two lists was changed, so one direction is tried with
    // 1 and the other with 0.
    b.rig.list("Combo_EXT_TEMP").setListIndex(1);
    EXPECT_EQ(b.listIndex("Combo_EXT_TEMP_set"), 1);
    EXPECT_EQ(tLabel.caption(), "桥压");
    b.rig.list("Combo_EXT_TEMP_set").setListIndex(0);
    EXPECT_EQ(b.listIndex("Combo_EXT_TEMP"), 0);
    EXPECT_EQ(tLabel.caption(), "温度");

    const std::pair<const char*, const char*> kPairs[] = {
        {"Combo_GAIN_T", "Combo_GAIN_T_set"}, {"Combo_IEXC1", "Combo_IEXC1_set"},
        {"Combo_IEXC2", "Combo_IEXC2_set"},   {"Combo_odr_p", "Combo_odr_p_shidi"},
        {"Combo_ODR_T", "Combo_ODR_T_set"},
    };
    for (auto [list, twin] : kPairs) {
        // The two directions use different indices. With the same index twice, the second check
        // would pass on the value left by the first.
        b.rig.list(list).setListIndex(2);
        EXPECT_EQ(b.listIndex(twin), 2) << twin;
        b.rig.list(twin).setListIndex(1);
        EXPECT_EQ(b.listIndex(list), 1) << list;
    }
    // Lists without a twin stay alone.
    b.rig.list("Combo_odr_p_set").setListIndex(5);
    // 1 is what the loop left in Combo_odr_p through its twin; a wrong link to Combo_odr_p_set
    // would have made it 5.
    EXPECT_EQ(b.listIndex("Combo_odr_p"), 1);
}

// ---------------------------------------------------------------------------
// Activation and full read

class Activation : public ::testing::TestWithParam<rm::board::Edition> {
protected:
    // Activation refuses to start without a target, so the fixture marks one; the test of that
    // refusal removes it again.
    Activation() : b(GetParam()) { b.markOnly(Target::Current); }

    // Image and chip prepared so that every byte the read stores is seen to change.
    void prepare()
    {
        b.rig.image().fill(0xEE);
        // Zero instead of the filler, because 0xEE already has bit 3 set. Starting from zero, the
        // write of this byte shows the added bit alone, as D=8.
        b.rig.image()[0xA1] = 0x00;
        auto& chip = b.rig.tool().chip();
        const std::uint8_t kTrims[] = {0x12, 0x34, 0x56, 0x78};
        // Four distinct values, none equal to the filler, so the test can tell whether an edition
        // stores these trim bytes or leaves the image as it was.
        for (int k = 0; k < 4; ++k) chip.eeprom()[static_cast<std::size_t>(0xC5 + k)] = kTrims[k];
        chip.powerOff();  // the wake-up powers the board and loads the EEPROM
    }
    static int blockReads(const std::vector<std::string>& commands)
    {
        // N is the byte count less one, so N=3 is a read of four bytes. Reads below 0x80 are not
        // part of the block sequence and are not counted.
        static const std::regex kBlock("OWIRA=(\\d+)N=3");
        int n = 0;
        for (const auto& c : commands) {
            std::smatch m;
            if (std::regex_match(c, m, kBlock) && std::stoi(m[1]) >= 0x80) ++n;
        }
        return n;
    }
    bool threeVolt() const { return GetParam().threeVolt(); }
    rm::ui::CommandButton& act() { return b.rig.button("Command_WR_ACT"); }
    rm::ui::CommandButton& read() { return b.rig.button("Command_OWI_READ"); }

    Bench b;
};

// Runs each TEST_P once per edition. The edition's name becomes part of the test name, so the
// names must differ and be valid for gtest.
INSTANTIATE_TEST_SUITE_P(Editions, Activation, ::testing::Values(rm::board::kStandardEdition, rm::board::kThreeVoltEdition),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Activation, WakesTheChipAndReadsItsBlockIntoTheImage)
{
    prepare();
    auto& progress = b.rig.get<rm::ui::ProgressBar>("ProgressBar");
    std::vector<double> progressValues;
    // Records the progress bar's values as they change, since after the click just the final 0
    // could be read. The pointers are needed because a local struct cannot capture the test's
    // variables.
    struct Watch final : rm::ui::WindowObserver {
        rm::ui::ProgressBar* bar;
        std::vector<double>* values;
        void changed(rm::ui::Control& c, const rm::ui::Change& change) override
        {
            if (&c == bar && change.aspect == rm::ui::Aspect::Value) values->push_back(bar->value());
        }
    } watch;
    watch.bar = &progress;
    watch.values = &progressValues;
    b.rig.form().addObserver(watch);
    // This mark and the running timer are the opposite of what is expected after the read. Without
    // them the checks on Command_set_ok and Timer_adc would pass even if the activation did
    // nothing about either.
    b.rig.markDone(rm::workflow::Step::ApplySettings);
    b.rig.get<rm::ui::Timer>("Timer_adc").setEnabled(true);

    act().click();
    // The observer is a local object, so it is taken off the form before the test can return.
    b.rig.form().removeObserver(watch);

    const auto commands = b.rig.newCommands();
    ASSERT_GE(commands.size(), 4u);
    // Addresses in commands are decimal: 48 is 0x30 and 161 is 0xA1. The order matters here, so
    // the first four commands are compared one by one.
    EXPECT_EQ(commands[0], "SEND_ACT!");
    EXPECT_EQ(commands[1], "OWIWA=48N=0D=0");
    EXPECT_EQ(commands[2], "OWIWA=161N=0D=8");  // two-wire OWI mode set in the image byte
    EXPECT_EQ(commands[3], "OWIRA=161N=0");
    EXPECT_EQ(commands.back(), "UNEGR");
    EXPECT_EQ(blockReads(commands), 23);

    const auto& chip = b.rig.tool().chip();
    int stored = 0;
    // 23 blocks of four bytes cover 0x80 to 0xDB, 92 addresses. The standard edition leaves out
    // the four trims at 0xC5 to 0xC8 and so stores 88. The neighbours 0x7F and 0xDC are checked
    // below for a read that runs over.
    for (int a = 0x80; a <= 0xDB; ++a) {
        const bool trim = a >= 0xC5 && a <= 0xC8;
        if (trim && !threeVolt()) {
            EXPECT_EQ(b.rig.image()[static_cast<std::uint8_t>(a)], 0xEE) << std::hex << a << " is the program's own";
        } else {
            EXPECT_EQ(b.rig.image()[static_cast<std::uint8_t>(a)], chip.peek(a)) << std::hex << a;
            ++stored;
        }
    }
    EXPECT_EQ(stored, threeVolt() ? 92 : 88);
    EXPECT_EQ(b.rig.image()[0x30], 0);
    EXPECT_EQ(b.rig.image()[0x7F], 0xEE);
    EXPECT_EQ(b.rig.image()[0xDC], 0xEE);

    EXPECT_EQ(act().backColor(), kGreen);
    EXPECT_EQ(read().backColor(), kGreen);
    EXPECT_TRUE(act().enabled());
    EXPECT_TRUE(read().enabled());
    EXPECT_EQ(b.rig.status(), "读取成功！");
    EXPECT_TRUE(b.rig.messages.messages().empty());
    EXPECT_TRUE(b.rig.get<rm::ui::Frame>("Frame_2").enabled());
    EXPECT_TRUE(b.rig.get<rm::ui::Timer>("Timer_amp").enabled());
    EXPECT_FALSE(b.rig.get<rm::ui::Timer>("Timer_adc").enabled());
    EXPECT_EQ(b.rig.button("Command_set_ok").backColor(), kButtonFace);

    EXPECT_EQ(progress.max(), 255);
    // One value per block read, the block's address, then 0.
    ASSERT_GE(progressValues.size(), 24u);
    // Just the last 24 values are compared, so the bar may also move during the wake-up. They run
    // from 0x80 to 0x80 + 4 * 22 = 0xD8, followed by the reset to 0.
    const std::vector<double> tail(progressValues.end() - 24, progressValues.end());
    for (int k = 0; k < 23; ++k) EXPECT_EQ(tail[static_cast<std::size_t>(k)], 0x80 + 4 * k);
    EXPECT_EQ(tail.back(), 0);

    // Grid and options follow the image: the new board's gain 24, current-loop output.
    EXPECT_EQ(b.rig.get<rm::ui::Grid>("MSFlexGrid2").textMatrix(gridRow(0xD1), gridCol(0xD1)),
              rm::link::hexText(chip.peek(0xD1)));
    EXPECT_EQ(b.listText("Combo_sp_pga"), "24");
    EXPECT_EQ(b.listText("Combo_OUT_MODE"), "电流环输出");
    EXPECT_EQ(b.listText("Combo_CLAMPH"), "22.500");
    EXPECT_FALSE(chip.engineering());
}

TEST_P(Activation, NeedsAMarkedTarget)
{
    b.markOnly(std::nullopt);
    act().click();
    EXPECT_EQ(b.rig.messages.last(), "请选择校准模式");
    // The target is checked before the link is touched, so the chip sees no command at all.
    EXPECT_TRUE(b.rig.newCommands().empty());
}

TEST_P(Activation, DoesNotReadAgainWhenTheReadIsMarkedDone)
{
    // With the read already marked done, the click still wakes the chip and turns its button
    // green, but the block sequence is skipped.
    b.rig.markDone(rm::workflow::Step::ReadAll);
    act().click();
    EXPECT_EQ(act().backColor(), kGreen);
    EXPECT_EQ(blockReads(b.rig.newCommands()), 0);
}

TEST_P(Activation, ChipThatAnswersErrOrNothingEndsSilently)
{
    for (rmsim::ChipFault fault : {rmsim::ChipFault::AnswersErr, rmsim::ChipFault::NoAnswer}) {
        // Each fault gets a bench of its own, so marks, colours and recorded commands of one round
        // cannot influence the next.
        Bench fresh(GetParam());
        fresh.markOnly(Target::Current);
        fresh.rig.tool().chip().setFault(fault);
        fresh.rig.button("Command_WR_ACT").click();

        std::vector<std::string> expected = {"SEND_ACT!", "OWIWA=0N=0D=36"};
        // The standard edition makes one more attempt to wake the chip before giving up; the
        // three-volt edition stops after the write.
        if (!threeVolt()) expected.push_back("SEND_ACT!");
        EXPECT_EQ(fresh.rig.newCommands(), expected);
        EXPECT_EQ(fresh.rig.button("Command_WR_ACT").backColor(), kButtonFace);
        EXPECT_TRUE(fresh.rig.button("Command_WR_ACT").enabled());
        EXPECT_NE(fresh.rig.button("Command_OWI_READ").backColor(), kGreen);
        EXPECT_TRUE(fresh.rig.messages.messages().empty());
        // Timer_amp has to be running after a failed wake-up too, or the window would stay without
        // it.
        EXPECT_TRUE(fresh.rig.get<rm::ui::Timer>("Timer_amp").enabled());
    }
}

TEST_P(Activation, ChipStateOtherThan129IsReported)
{
    b.rig.tool().chip().setChipStateValue(0x24);
    act().click();
    EXPECT_EQ(act().backColor(), kButtonFace);
    EXPECT_TRUE(act().enabled());
    // rfind with position 0 matches at the start alone, so this is a prefix test and the rest of
    // the message may vary.
    EXPECT_EQ(b.rig.messages.last().rfind("无法激活连接。", 0), 0u);
    EXPECT_EQ(blockReads(b.rig.newCommands()), 0);
}

TEST_P(Activation, ABlockThatKeepsFailingEndsTheReadAfterThreeAttempts)
{
    // "Err", a short reply and no reply at all are the same failure.
    for (int how = 0; how < 3; ++how) {
        Bench fresh(GetParam());
        fresh.markOnly(Target::Current);
        fresh.rig.image().fill(0xEE);
        rmsim::Misbehaviour bad;
        bad.onlyFor = "OWIRA=176N=3";  // the block at 0xB0
        if (how == 0) bad.answer = "Err";
        // Two bytes where the block needs four: a reply that parses but is too short must count as
        // a failure.
        if (how == 1) bad.answer = "12 34";
        if (how == 2) bad.silent = true;
        fresh.rig.tool().misbehave(bad);
        fresh.rig.button("Command_WR_ACT").click();

        const auto commands = fresh.rig.newCommands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "OWIRA=176N=3"), 3) << how;
        // (0xB0 - 0x80) / 4 = 12 blocks succeed first, then come the three attempts at the
        // thirteenth, 15 reads in all. Nothing after 0xB0 is asked for.
        EXPECT_EQ(blockReads(commands), 12 + 3) << how;
        EXPECT_NE(commands.back(), "UNEGR");
        EXPECT_EQ(fresh.rig.status(), "读取失败，不能连接变送器！");
        EXPECT_EQ(fresh.rig.button("Command_WR_ACT").backColor(), kButtonFace);
        EXPECT_EQ(fresh.rig.button("Command_OWI_READ").backColor(), kButtonFace);
        EXPECT_TRUE(fresh.rig.button("Command_OWI_READ").enabled());
        EXPECT_EQ(fresh.rig.get<rm::ui::ProgressBar>("ProgressBar").value(), 0);
        // The read stores block by block and does not roll back: 0xAC, in the last good block,
        // holds the chip's value, while the failed block and those after it keep the filler.
        EXPECT_EQ(fresh.rig.image()[0xAC], fresh.rig.tool().chip().peek(0xAC));
        EXPECT_EQ(fresh.rig.image()[0xB0], 0xEE);
        EXPECT_EQ(fresh.rig.image()[0xD1], 0xEE);
    }
}

TEST_P(Activation, ABlockThatFailsTwiceIsReadOnTheThirdAttempt)
{
    rmsim::Misbehaviour bad;
    bad.onlyFor = "OWIRA=176N=3";
    bad.answer = "Err";
    // The 2 limits the fault to two replies, so the third attempt gets the real bytes. That makes
    // 23 + 2 = 25 block reads.
    b.rig.tool().misbehave(bad, 2);
    act().click();
    const auto commands = b.rig.newCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "OWIRA=176N=3"), 3);
    EXPECT_EQ(blockReads(commands), 25);
    EXPECT_EQ(read().backColor(), kGreen);
    EXPECT_EQ(b.rig.status(), "读取成功！");
    EXPECT_EQ(b.rig.image()[0xB0], b.rig.tool().chip().peek(0xB0));
}

TEST_P(Activation, FullReadOnADeadLinkOnlyResetsTheMarks)
{
    act().click();
    ASSERT_EQ(read().backColor(), kGreen);
    // Taking the commands also empties the record; what is compared below then comes from the
    // second click alone.
    b.rig.newCommands();
    b.rig.tool().chip().setFault(rmsim::ChipFault::AnswersErr);
    read().click();
    // A single one-byte read probes the link. When it fails, no block is tried and both buttons
    // lose the green that the first run gave them.
    EXPECT_EQ(b.rig.newCommands(), (std::vector<std::string>{"OWIRA=0N=0"}));
    EXPECT_EQ(act().backColor(), kButtonFace);
    EXPECT_EQ(read().backColor(), kButtonFace);
}

TEST_P(Activation, EngineeringPageButtons)
{
    b.rig.link().Comm_Send("SEND_ACT!", 1000);
    // Drops the wake-up command from the record, so the comparison below sees just what the two
    // buttons send.
    b.rig.newCommands();
    b.rig.button("Command_eng").click();
    b.rig.button("Command_uneng").click();
    EXPECT_EQ(b.rig.newCommands(), (std::vector<std::string>{"EGR", "UNEGR"}));
    // The same button depends on the edition: with three volts it sends one OWISTART, otherwise it
    // runs the full read of 23 blocks.
    b.rig.button("Command2").click();
    const auto commands = b.rig.newCommands();
    if (threeVolt()) {
        EXPECT_EQ(commands, (std::vector<std::string>{"OWISTART"}));
    } else {
        EXPECT_EQ(blockReads(commands), 23);
        EXPECT_EQ(b.rig.status(), "读取成功！");
    }
}

}  // namespace
