// Known answers of the register map, the option lists, the clamp codec, the
// scale texts and the CRC.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "workflow/memory_image.h"
#include "chip/option_lists.h"
#include "chip/register_options.h"

namespace {

using namespace rm::chip;
using rm::workflow::crcC003;
using rm::workflow::FieldKind;
using rm::workflow::MemoryImage;
using rm::workflow::RegisterField;
using rm::workflow::registerFields;
namespace addr = rm::workflow::addr;

// A field's code is the position of its text in the list, so a missing entry would leave a code
// without text and an extra one would offer a code the field cannot hold.
TEST(RegisterMap, EveryListHasAnEntryForEveryFieldCode)
{
    for (const RegisterField& f : registerFields()) {
        if (f.kind != FieldKind::List) continue;
        EXPECT_EQ(engineeringEntries(f.control).size(), f.codes()) << f.control;
    }
}

// The masks of a byte's fields are merged one by one, so a bit claimed twice and a bit claimed by
// no field both fail. A change to a field must keep its byte's total.
TEST(RegisterMap, EncodedFieldsTileTheirBytesExceptTheReservedBits)
{
    // Bits that no encoded field covers: 0xA1 bit 7 and 0xA5 bits 5..3.
    const std::pair<std::uint8_t, unsigned> kCovered[] = {
        {addr::SYS_CONFIG1, 0x7F}, {addr::SYS_CONFIG2, 0xFF}, {addr::CURRENT_EXC, 0xFF},
        {addr::PCH_CONFIG1, 0xFF}, {addr::PCH_CONFIG2, 0xC7}, {addr::TCH_CONFIG, 0xFF},
    };
    for (auto [address, expected] : kCovered) {
        unsigned covered = 0;
        for (const RegisterField& f : registerFields()) {
            if (!f.encoded || f.address != address) continue;
            // This has to come before the merge below, after which a shared bit could no longer be
            // told from a bit with one owner.
            EXPECT_EQ(covered & f.mask(), 0u) << f.name << " overlaps";
            covered |= f.mask();
        }
        EXPECT_EQ(covered, expected) << std::hex << int(address);
    }
}

TEST(OptionLists, EntriesInOrder)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(engineeringEntries("Combo_OUT_MODE"),
              (V{"电压输出", "电压输出", "电流环输出", "电流环输出", "PDM输出", "PWM输出", "保留", "禁用模拟输出"}));
    // Codes 2 and 3 carry the same text, so the position identifies the code and the text alone
    // does not.
    EXPECT_EQ(engineeringEntries("Combo_GAIN_T"), (V{"1 X", "2 X", "4 X", "4 X"}));
    EXPECT_EQ(engineeringEntries("Combo_DAC_REF"), (V{"5.0V", "3.3V", "1.2V", "VDD比例方式"}));
    EXPECT_EQ(mainPageOwnEntries("Combo_GAIN_T_set"), (V{"1X", "2X", "4X", "4X"}));

    const auto gains = engineeringEntries("Combo_GAIN_P");
    EXPECT_EQ(gains[7], "24");
    EXPECT_EQ(gains[14], "256");
    EXPECT_EQ(gains[15], "1禁用BUFFER");

    const auto rates = engineeringEntries("Combo_odr_p");
    EXPECT_EQ(rates, engineeringEntries("Combo_ODR_T"));
    EXPECT_EQ(rates[9], "10Hz(50/60Hz陷波器)");
    EXPECT_EQ(rates[15], "禁用");

    const auto i1 = engineeringEntries("Combo_IEXC1");
    const auto i2 = engineeringEntries("Combo_IEXC2");
    EXPECT_EQ(i1[0], "禁用");
    // The current is 50 uA times the index, so index 8 gives 400uA. Index 0 switches it off, and
    // the second list has the external resistor at index 15 instead of 750uA.
    EXPECT_EQ(i1[1], "50uA");
    EXPECT_EQ(i1[8], "400uA");
    EXPECT_EQ(i1[15], "750uA");
    EXPECT_EQ(i2[14], "700uA");
    EXPECT_EQ(i2[15], "外置电阻产生IEXC1");

    const auto quit = engineeringEntries("Combo_quit_owi_cnt");
    EXPECT_EQ(quit[0], "永久退出");
    // The time is 50 ms times the index, up to 255 * 50 = 12750; index 0 stands apart as the
    // permanent exit.
    EXPECT_EQ(quit[1], "50mS");
    EXPECT_EQ(quit[255], "12750mS");
}

// A high entry is F * (1 - j / 512) and a low one F * j / 512, so entry 32 of 24 gives 22.5 and
// 1.5. The two texts of an entry add up to F even on a rounding tie: 4.6875 and 0.3125 become
// 4.687 and 0.313.
TEST(ClampLists, EntriesForEachFullScale)
{
    struct Row {
        int j;
        double f;
        const char* high;
        const char* low;
    };
    const Row kRows[] = {
        {0, 24, "24.000", "0.000"},  {1, 24, "23.953", "0.047"},  {32, 24, "22.500", "1.500"},
        {75, 24, "20.484", "3.516"}, {255, 24, "12.047", "11.953"}, {0, 5, "5.000", "0.000"},
        {1, 5, "4.990", "0.010"},    {32, 5, "4.687", "0.313"},   {75, 5, "4.268", "0.732"},
        {255, 5, "2.510", "2.490"},  {0, 11, "11.000", "0.000"},  {1, 11, "10.979", "0.021"},
        {32, 11, "10.312", "0.688"}, {75, 11, "9.389", "1.611"},  {255, 11, "5.521", "5.479"},
    };
    for (const Row& r : kRows) {
        EXPECT_EQ(clampText(clampHighValue(r.j, r.f)), r.high) << "F " << r.f << " entry " << r.j;
        EXPECT_EQ(clampText(clampLowValue(r.j, r.f)), r.low) << "F " << r.f << " entry " << r.j;
    }
}

TEST(ClampCodec, ListEntriesEncodeToTheirOwnIndex)
{
    EXPECT_EQ(clampHighCode("22.5", 24), 32);
    EXPECT_EQ(clampLowCode("3.516", 24), 75);
    // The texts keep three decimals. The smallest step here, 3.3 / 512 or about 0.0064, is far
    // wider than that rounding, so an entry cannot slip to its neighbour.
    for (double f : {24.0, 5.0, 11.0, 3.3}) {
        for (int j = 0; j < kClampEntries; ++j) {
            ASSERT_EQ(clampHighCode(clampText(clampHighValue(j, f)), f), j) << "F " << f;
            ASSERT_EQ(clampLowCode(clampText(clampLowValue(j, f)), f), j) << "F " << f;
        }
    }
}

TEST(ClampCodec, TextsWithoutAByteAreRefused)
{
    // 11.9 works out at (24 - 11.9) * 512 / 24 = 258, beyond the last index 255, and 30 comes out
    // negative. A trailing unit also refuses the text.
    for (const char* text : {"", "abc", "22.5mA", "30", "11.9"})
        EXPECT_FALSE(clampHighCode(text, 24)) << text;
    // 12 would be index 256, one more than a byte holds.
    for (const char* text : {"", "Err", "-0.5", "12"})
        EXPECT_FALSE(clampLowCode(text, 24)) << text;
    // Within half a step of the end entries still names them.
    EXPECT_EQ(clampHighCode("24.01", 24), 0);
    // Blanks around the number are accepted.
    EXPECT_EQ(clampLowCode(" 11.953 ", 24), 255);
}

TEST(ScaleTexts, PlainDecimalsWithFifteenSignificantDigits)
{
    MemoryImage image;
    // Three 0xFF bytes are -1 as a signed 24-bit value, and -1 / 2^23 has to be written out
    // without an exponent.
    image[addr::OFF] = 0xFF;
    image[addr::OFF + 1] = 0xFF;
    image[addr::OFF + 2] = 0xFF;
    image[addr::S] = 0x01;
    EXPECT_EQ(plainNumber(image.offValue()), "-0.000000119209289550781");
    EXPECT_EQ(plainNumber(image.scaleValue()), "1");

    image.setU24(addr::OFF, 0x400000);
    // The scale is the 24-bit value over 0x10000, so 0x018000 is 1.5. The offset is signed and
    // divided by 0x800000, so 0xC00000 further down is -0.5.
    image.setU24(addr::S, 0x018000);
    EXPECT_EQ(plainNumber(image.offValue()), "0.5");
    EXPECT_EQ(plainNumber(image.scaleValue()), "1.5");
    image.setU24(addr::OFF, 0xC00000);
    EXPECT_EQ(plainNumber(image.offValue()), "-0.5");
    EXPECT_EQ(plainNumber(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(plainNumber(0.0), "0");
}

TEST(Crc, KnownAnswers)
{
    const std::string digits = "123456789";
    EXPECT_EQ(crcC003({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}), 0xD5F8);

    MemoryImage image;
    EXPECT_EQ(image.crc(), 0x0000);
    image[0xA1] = 0x01;
    EXPECT_EQ(image.crc(), 0xCEC6);
    // Clearing the byte keeps one non-zero byte at a time. The same 0x01 gives another CRC at
    // 0x84, so the position counts as well as the value.
    image[0xA1] = 0x00;
    image[0x84] = 0x01;
    EXPECT_EQ(image.crc(), 0xC003);
    // Bytes outside the area do not count.
    image[0x84] = 0x00;
    image[0x85] = 0xFF;
    image[0xDA] = 0xFF;
    image[0x7F] = 0xFF;
    EXPECT_EQ(image.crc(), 0x0000);
}

}  // namespace

TEST(SignalRange, ReferenceOverGainInMillivolts)
{
    // The range is the reference in millivolts over the gain: reference 0 is 4000 mV and 1 is 2500
    // mV, so 2500 / 256 gives 9.77. The leading number of the gain text counts, which makes
    // "1禁用BUFFER" a gain of 1.
    struct Case {
        int reference;
        const char* gain;
        std::optional<std::string> text;
    };
    const Case kCases[] = {
        {0, "1", "±4000.00mV"},
        {1, "256", "±9.77mV"},
        {0, "1禁用BUFFER", "±4000.00mV"},
        {1, "12", "±208.33mV"},
        {0, "", std::nullopt},  // no selection yet
    };
    for (const Case& c : kCases) EXPECT_EQ(rm::chip::signalRangeText(c.reference, c.gain), c.text) << c.gain;
}
