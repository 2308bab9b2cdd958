/*
 * Pins down the serial protocol's text and byte forms with fixed examples, without a port or a
 * clock. Commands are scrambled by a send offset plus their position; replies are unscrambled with
 * an offset learned from their first byte, then judged by their opening brace and check digits.
 * Further tests cover the rewriting of chip commands, the strict parsing of read replies, and
 * number conversions that must not depend on the user's locale. Two helpers build well-checked
 * replies and scramble them, so decoder tests need not spell out every byte.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "link/chip_access.h"
#include "link/numtext.h"
#include "link/protocol.h"
#include "comma_locale.h"

namespace {

using rm::link::ReplyVerdict;

std::string frameOf(const std::string& payload)
{
    // The check leaves out the last three characters, so "00}" only holds the place of the real
    // digits and brace. For "129" it covers "{129", giving 41.
    const std::string head = "{" + payload;
    return head + rm::link::PARITY_XORB(head + "00}") + "}";
}

// Scrambles a reply text the way the tool sends it, with reply offset k.
std::vector<std::uint8_t> toolWire(const std::string& text, unsigned k)
{
    // Each character loses k plus its position, modulo 256. With k = 5, "{OK" becomes 0x76, 0x49,
    // 0x44.
    std::vector<std::uint8_t> out;
    for (std::size_t j = 0; j < text.size(); ++j)
        out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(text[j]) - k - j));
    return out;
}

TEST(Frame, WireBytesOfTheWorkedExample)
{
    // With s = 7, V is 0x56 + 1 + 7 = 0x5E, E is 0x45 + 2 + 7 = 0x4E and R is 0x52 + 3 + 7 = 0x5C.
    EXPECT_EQ(rm::link::encodeFrame("VER", 7), (std::vector<std::uint8_t>{0x84, 0x5E, 0x4E, 0x5C, 0x0C}));
    // n characters go out as n + 2 bytes: first 0x7D + s, last 0x01 + (n + 1) + s.
    for (std::uint8_t s : {1, 3, 5, 7}) {
        const std::string cmd = "OWIRA=161N=0";
        const auto wire = rm::link::encodeFrame(cmd, s);
        ASSERT_EQ(wire.size(), cmd.size() + 2);
        EXPECT_EQ(wire.front(), 0x7D + s);
        EXPECT_EQ(wire.back(), 0x01 + (cmd.size() + 1) + s);
    }
}

TEST(Check, KnownAnswers)
{
    // The exclusive-or runs over the characters before the check: 0x7B ^ 0x31 ^ 0x32 ^ 0x39 =
    // 0x41.
    EXPECT_EQ(rm::link::PARITY_XORB("{12941}"), "41");
    EXPECT_EQ(rm::link::PARITY_XORB("{OK7F}"), "7F");
    EXPECT_EQ(rm::link::PARITY_XORB("{7B}"), "7B");
    EXPECT_EQ(rm::link::PARITY_XORB("{RM38V1.0422}"), "22");
    // Shorter than four characters: the first character alone.
    EXPECT_EQ(rm::link::PARITY_XORB("{x}"), "7B");
    EXPECT_EQ(rm::link::PARITY_XORB("\x05"), "05");
    EXPECT_EQ(frameOf("129"), "{12941}");
}

TEST(Decoder, WorkedExampleAcrossReads)
{
    // The first byte must decode to "{", so k = 0x7B - 0x73 = 8. The next is 0x49 + 8 + 1 = 0x52,
    // an R, and the last is 0x69 + 8 + 12 = 0x7D, the closing brace.
    const std::vector<std::uint8_t> wire{0x73, 0x49, 0x43, 0x28, 0x2C, 0x49, 0x23,
                                         0x1F, 0x20, 0x23, 0x20, 0x1F, 0x69};
    rm::link::ReplyDecoder whole;
    ASSERT_TRUE(whole.feed(wire));
    EXPECT_EQ(whole.text(), "{RM38V1.0422}");
    // k is learned from the very first byte only and runs on across reads.
    rm::link::ReplyDecoder pieces;
    // The first byte comes alone, so the next read must use the stored k and go on from position
    // 1; starting again would spoil the text.
    ASSERT_TRUE(pieces.feed({wire.begin(), wire.begin() + 1}));
    ASSERT_TRUE(pieces.feed({wire.begin() + 1, wire.begin() + 6}));
    EXPECT_FALSE(pieces.complete());
    ASSERT_TRUE(pieces.feed({wire.begin() + 6, wire.end()}));
    EXPECT_EQ(pieces.text(), whole.text());
    EXPECT_TRUE(pieces.complete());
}

TEST(Decoder, ThreeVoltEditionStartsFromTheTable)
{
    const std::string reply = frameOf("OK");
    // The first byte names k = 5: corrected from the table value 9.
    rm::link::ReplyDecoder corrected(9);
    ASSERT_TRUE(corrected.feed(toolWire(reply, 5)));
    EXPECT_EQ(corrected.text(), reply);
    // A first byte that fits no k in 0..9 leaves the table value (here right).
    rm::link::ReplyDecoder table(12);
    // The first byte is 0x6F, which would name k = 12. That lies outside 0 to 9, so the starting
    // value stands.
    ASSERT_TRUE(table.feed(toolWire(reply, 12)));
    EXPECT_EQ(table.text(), reply);
}

TEST(Decoder, BytesThatGiveNoCharacterAreFaults)
{
    rm::link::ReplyDecoder high;  // first byte above 0x7B: no valid offset
    EXPECT_FALSE(high.feed({0x7C, 0x10}));
    EXPECT_TRUE(high.faulty());
    rm::link::ReplyDecoder overflow;  // k = 0x7B, then 0x90 + 0x7C > 255
    EXPECT_FALSE(overflow.feed({0x00, 0x90}));
    EXPECT_TRUE(overflow.faulty());
}

TEST(Decoder, AFaultyReplyIsFollowedToItsEndWhenItsOffsetIsKnown)
{
    // A long reply whose scrambled bytes wrap below zero: the decoder breaks
    // off at the first wrapped byte but still sees the reply's "}" go by.
    const std::string reply = "{" + std::string(56, '0') + "XX}";
    // A zero character at position 41 becomes 48 - 8 - 41 = -1, sent as 0xFF, and adding the
    // offset back exceeds 255. The closing brace at position 59 is 125 - 8 - 59 = 58, which does
    // not wrap and can still be recognised.
    const std::vector<std::uint8_t> wire = toolWire(reply, 8);
    rm::link::ReplyDecoder d;
    EXPECT_FALSE(d.feed({wire.begin(), wire.end() - 1}));
    EXPECT_TRUE(d.faulty());
    EXPECT_FALSE(d.faultyReplyEnded());
    // The return value is of no interest here, since the decoder is already faulty. What counts is
    // that it kept its position through the bad bytes.
    d.feed({wire.end() - 1, wire.end()});
    EXPECT_TRUE(d.faultyReplyEnded());

    // Broken at the first byte: no offset, so no end to see.
    rm::link::ReplyDecoder first;
    // The later 0x7D looks like a closing brace but is still scrambled; without an offset it must
    // not be taken for the end.
    EXPECT_FALSE(first.feed({0x7D, 0x00, 0x10, 0x7D, 0x02}));
    EXPECT_FALSE(first.faultyReplyEnded());
}

TEST(Judge, Verdicts)
{
    // The opening character outranks the check: the "[OK" reply carries correct digits and is
    // still malformed, while "{OK00}" opens properly and fails only on its check, which should be
    // 7F.
    struct Case {
        std::string reply;
        ReplyVerdict verdict;
        std::string payload;
    } cases[] = {
        {"{12941}", ReplyVerdict::Payload, "129"},
        {"{OK7F}", ReplyVerdict::Payload, "OK"},
        {"{7B}", ReplyVerdict::Payload, ""},
        {"{OK7f}", ReplyVerdict::BadCheck, ""},   // lower-case check digits
        {"{OK00}", ReplyVerdict::BadCheck, ""},
        {"{x}", ReplyVerdict::BadCheck, ""},      // no room for a check
        {"[OK" + rm::link::PARITY_XORB("[OK00}") + "}", ReplyVerdict::Malformed, ""},
        {"}", ReplyVerdict::Malformed, ""},
        {"x}", ReplyVerdict::Malformed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(rm::link::judgeReply(c.reply), c.verdict);
        // A payload is asked for only when the verdict grants one. It may be empty, as in "{7B}",
        // where the check covers the brace alone.
        if (c.verdict == ReplyVerdict::Payload) {
            EXPECT_EQ(rm::link::replyPayload(c.reply), c.payload);
        }
    }
}

TEST(FieldForm, Examples)
{
    // The parts after the command word are read as hexadecimal and written in decimal behind the
    // letters A, N, D, E, F and G, so C5 becomes 197 and 12 becomes 18.
    EXPECT_EQ(rm::link::fieldForm("OWIR-00-00"), "OWIRA=0N=0");
    EXPECT_EQ(rm::link::fieldForm("OWIR-A1-00"), "OWIRA=161N=0");
    EXPECT_EQ(rm::link::fieldForm("OWIW-30-0-3"), "OWIWA=48N=0D=3");
    EXPECT_EQ(rm::link::fieldForm("OWIW-C5-3-12-0-FF-A"), "OWIWA=197N=3D=18E=0F=255G=10");
    EXPECT_EQ(rm::link::fieldForm("SEND_ACT!"), "SEND_ACT!");
    EXPECT_EQ(rm::link::fieldForm("OWIW-C5-3-1-2-3-4-5"), "OWIWA=197N=3D=1E=2F=3G=4");  // seventh part dropped
    EXPECT_EQ(rm::link::fieldForm("X--1G"), "XA=0N=1");  // empty part 0, hex reading stops at G
    // The count goes out less one: four bytes from A1 are asked for as 03, and a single byte as
    // 00.
    EXPECT_EQ(rm::link::readCommand(0xA1, 4), "OWIR-A1-03");
    EXPECT_EQ(rm::link::readCommand(0x00, 1), "OWIR-00-00");
}

TEST(ReadReply, FewerNumbersThanBytesIsAFailedRead)
{
    EXPECT_EQ(rm::link::parseReadReply("129", 1), (std::vector<std::uint8_t>{129}));
    EXPECT_EQ(rm::link::parseReadReply("1 0 255 16", 4), (std::vector<std::uint8_t>{1, 0, 255, 16}));
    for (const char* bad : {"Err", "Err_C", "Err_B", "", "1 2 3"})
        EXPECT_FALSE(rm::link::parseReadReply(bad, 4)) << bad;
    // Asking for one byte matters here, because a lenient number reader would turn the error word
    // into a single plausible zero.
    EXPECT_FALSE(rm::link::parseReadReply("Err_C", 1));
}

TEST(ReadReply, APieceThatIsNoWholeByteIsAFailedRead)
{
    EXPECT_EQ(rm::link::parseReadReply("0 255 007 9", 4), (std::vector<std::uint8_t>{0, 255, 7, 9}));
    for (const char* piece : {"300", "256", "-1", "1e3", "12.5", "+5", "1a", "0x1F", "99999999999999999999999"}) {
        EXPECT_FALSE(rm::link::parseReadReply(piece, 1)) << piece;
        // The same piece placed last checks that two good numbers before it do not rescue the
        // read.
        EXPECT_FALSE(rm::link::parseReadReply(std::string("1 2 ") + piece, 3)) << piece;
    }
}

TEST(NumText, Conversions)
{
    EXPECT_EQ(rm::link::H_To_B8("0"), "00000000");
    EXPECT_EQ(rm::link::H_To_B8("FF"), "11111111");
    // Only the low eight bits are kept, so the leading 1 of 1FF is lost.
    EXPECT_EQ(rm::link::H_To_B8("1FF"), "11111111");
    EXPECT_EQ(rm::link::H_To_B8("a5"), "10100101");
    EXPECT_EQ(rm::link::B_Bit("10100101", 0), 1);
    EXPECT_EQ(rm::link::B_Bit("10100101", 1), 0);
    EXPECT_EQ(rm::link::B_Bit("10100101", 7), 1);
    // Bit 0 is the rightmost character of the binary text. Running through all 256 bytes and 8
    // bits ties that order to ordinary shifts.
    for (int b = 0; b < 256; ++b)
        for (int n = 0; n < 8; ++n)
            ASSERT_EQ(rm::link::B_Bit(rm::link::H_To_B8(rm::link::hexText(b)), n), (b >> n) & 1);

    EXPECT_EQ(rm::link::readHexField("1G"), 1u);
    EXPECT_EQ(rm::link::readHexField(""), 0u);
    EXPECT_EQ(rm::link::readHexField("fF"), 255u);
    EXPECT_EQ(rm::link::hexText(0), "0");
    EXPECT_EQ(rm::link::hexText(0xA), "A");
    EXPECT_EQ(rm::link::hexText(0xA, 2), "0A");

    EXPECT_DOUBLE_EQ(rm::link::readNumber("Err"), 0.0);
    EXPECT_DOUBLE_EQ(rm::link::readNumber(" 12.5mA"), 12.5);
    EXPECT_DOUBLE_EQ(rm::link::readNumber("-3"), -3.0);
    EXPECT_DOUBLE_EQ(rm::link::readNumber("1 2 9"), 129.0);  // blanks are ignored
    EXPECT_EQ(rm::link::toByte(254.6), 255);
    EXPECT_EQ(rm::link::toByte(300), 255);
    EXPECT_EQ(rm::link::toByte(-1), 0);

    EXPECT_EQ(rm::link::formatNumber(1.23456, "0.000"), "1.235");
    EXPECT_EQ(rm::link::formatNumber(4.0, "##0.0000"), "4.0000");
    // A value that rounds to zero loses its minus sign, so "-0.000" is never shown here.
    EXPECT_EQ(rm::link::formatNumber(-0.0001, "0.000"), "0.000");
    EXPECT_EQ(rm::link::formatText("Err", "0.000"), "Err");
    // Shown readings round half away from zero on their decimal form.
    struct Shown {
        // Rounding works on the decimal digits, so 12.3455 gives 12.346 on whichever side of the
        // half its binary value lies.
        double value;
        const char* pattern;
        const char* text;
    } shown[] = {
        {12.3455, "0.000", "12.346"}, {0.125, "0.00", "0.13"},   {2.5, "0", "3"},
        {-2.5, "0", "-3"},            {9.9996, "0.000", "10.000"}, {0.0004, "0.000", "0.000"},
        {1e-20, "0.000", "0.000"},    {123456.789, "0.0", "123456.8"}, {0.5, "#.##", ".50"},
        {3.987, "##0.0000", "3.9870"}, {-0.0004, "0.000", "0.000"}, {100, "0.000", "100.000"},
    };
    for (const Shown& c : shown) EXPECT_EQ(rm::link::formatNumber(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
    EXPECT_EQ(rm::link::formatText("2.5", "0.000"), "2.500");
}

TEST(NumText, TextWithoutHexDigitsIsTheZeroByte)
{
    for (const char* none : {"", "xyz", " "})
        EXPECT_EQ(rm::link::H_To_B8(none), "00000000") << '"' << none << '"';
}

TEST(NumText, NumbersUseAPointWhateverTheLocale)
{
    const std::string comma = rmtest::commaLocale();
    if (comma.empty()) GTEST_SKIP() << rmtest::kNoCommaLocale;
    rmtest::NumericLocale scoped(comma);
    // Confirms that the comma is really in force; otherwise the checks below would pass without
    // testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_DOUBLE_EQ(rm::link::readNumber("12.345"), 12.345);
    EXPECT_DOUBLE_EQ(rm::link::readNumber("-0.5e1V"), -5.0);
    EXPECT_DOUBLE_EQ(rm::link::readNumber("12,345"), 12.0);  // a comma is never a decimal point
    EXPECT_EQ(rm::link::formatNumber(12.3455, "0.000"), "12.346");
    EXPECT_EQ(rm::link::formatText("12.345", "0.000"), "12.345");
    EXPECT_EQ(rm::link::formatNumber(1.5, "0.00000000000000"), "1.50000000000000");
    EXPECT_EQ(rm::link::fixedText(1.5, 14), "1.50000000000000");
    // This differs from formatNumber, which rounds halves away from zero and shows 0.125 as 0.13.
    EXPECT_EQ(rm::link::fixedText(-0.125, 2), "-0.12");  // the shortest form's halves go to even, as printf
    EXPECT_EQ(rm::link::toByte(rm::link::readNumber("40.4")), 40);
}

TEST(NumText, OutOfRangeTextsReadAsTheNearestDouble)
{
    EXPECT_EQ(rm::link::readNumber("1e999"), HUGE_VAL);
    EXPECT_EQ(rm::link::readNumber("-1e999"), -HUGE_VAL);
    EXPECT_EQ(rm::link::readNumber("1e-999"), 0.0);
    // This is 1e-401 written out in full, too small for a double, and the next text is 1e400, too
    // large for one.
    EXPECT_EQ(rm::link::readNumber("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(rm::link::readNumber("1" + std::string(400, '0')), HUGE_VAL);
    // Infinity has to be limited while it is still a double, since converting it to an integer
    // type is undefined.
    EXPECT_EQ(rm::link::toByte(rm::link::readNumber("1e999")), 255);
}

TEST(NumText, HexTextOfAnyWidth)
{
    EXPECT_EQ(rm::link::hexText(0xFFFFFFFFu), "FFFFFFFF");
    // Sixteen places are more than the eight digits a 32-bit value can fill, so the rest must be
    // padded with zeros.
    EXPECT_EQ(rm::link::hexText(0xABCu, 16), "0000000000000ABC");
    EXPECT_EQ(rm::link::hexText(0x1u, 40), std::string(39, '0') + "1");
    EXPECT_EQ(rm::link::hexText(0x12345u, 3), "12345");  // a width never cuts digits
    EXPECT_EQ(rm::link::hexText(0u, -2), "0");
}

}  // namespace
