// Number texts and the field form on any text: nothing crashes, formatted
// numbers read back within their rounding, hexadecimal and binary texts keep
// their shape, and the field form leaves no dash behind.
//
// Input: a text (also read as a block-read reply); a line break, when there is one, separates a number text
// from a format pattern. Eight or more bytes also give a double bit for bit,
// so NaN, infinities and subnormals reach the formatter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace {

constexpr std::string_view kPatterns[] = {"0", "0.0", "0.00", "0.000", "0.0000", "##0.0000", "#.##", "000", ""};

int patternDecimals(std::string_view pattern)
{
    const std::size_t point = pattern.find('.');
    if (point == std::string_view::npos) return 0;
    int n = 0;
    for (std::size_t i = point + 1; i < pattern.size(); ++i) n += pattern[i] == '0' || pattern[i] == '#';
    return n;
}

void checkFormat(double value, std::string_view pattern)
{
    const std::string shown = rm::link::formatNumber(value, pattern);
    if (!std::isfinite(value) || patternDecimals(pattern) > 40) return;
    FUZZ_CHECK(rm::link::isNumeric(shown));
    const int decimals = patternDecimals(pattern);
    const std::size_t point = shown.find('.');
    FUZZ_CHECK(decimals == 0 ? point == std::string::npos
                             : point != std::string::npos && shown.size() - point - 1 == static_cast<std::size_t>(decimals));
    // A number shown as zero has no sign.
    if (!shown.empty() && shown[0] == '-') FUZZ_CHECK(shown.find_first_not_of("-0.") != std::string::npos);
    // Rounded on its 15-digit decimal form to `decimals` places.
    if (std::fabs(value) < 1e15) {
        const double back = rm::link::readNumber(shown);
        const double tolerance = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(value) * 1e-13 + 1e-300;
        FUZZ_CHECK(std::fabs(back - value) <= tolerance);
    }
}

// The last two hexadecimal digits of a text, as H_To_B8 reads it.
unsigned lowHexByte(std::string_view text)
{
    unsigned v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d >= 0) v = ((v << 4) | static_cast<unsigned>(d)) & 0xFFu;
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = text.find('\n');
    const std::string_view number = text.substr(0, nl);
    const std::string_view pattern = nl == std::string_view::npos ? std::string_view("0.000") : text.substr(nl + 1);

    // Reading.
    const double value = rm::link::readNumber(number);
    const bool numeric = rm::link::isNumeric(number);
    if (!numeric && number.find_first_not_of(" \t") != std::string_view::npos &&
        number.find_first_of("0123456789") == std::string_view::npos)
        FUZZ_CHECK(value == 0.0);
    (void)rm::link::toByte(value);

    // Formatting.
    for (std::string_view p : kPatterns) checkFormat(value, p);
    checkFormat(value, pattern);
    const std::string formatted = rm::link::formatText(number, pattern);
    if (numeric) FUZZ_CHECK(formatted == rm::link::formatNumber(value, pattern));
    else FUZZ_CHECK(formatted == number);
    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        checkFormat(raw, pattern);
        for (std::string_view p : kPatterns) checkFormat(raw, p);
        (void)rm::link::toByte(raw);
    }

    // Hexadecimal text: upper case, padded to the width, reads back.
    const std::uint32_t hex = rm::link::readHexField(number);
    const int width = static_cast<int>(size % 40);
    const std::string hexShown = rm::link::hexText(hex, width);
    FUZZ_CHECK(hexShown.size() >= static_cast<std::size_t>(std::max(width, 1)));
    FUZZ_CHECK(hexShown.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    FUZZ_CHECK(rm::link::readHexField(hexShown) == hex);

    // Binary text of the low byte, and its bits.
    const std::string bits = rm::link::H_To_B8(text);
    FUZZ_CHECK(bits.size() == 8 && bits.find_first_not_of("01") == std::string::npos);
    const unsigned low = lowHexByte(text);
    for (int n = 0; n < 8; ++n) FUZZ_CHECK(rm::link::B_Bit(bits, n) == static_cast<int>((low >> n) & 1u));
    for (int n = -1; n <= 8; ++n) {
        const int bit = rm::link::B_Bit(text, n);
        FUZZ_CHECK(bit == 0 || bit == 1);
    }

    // Field form: part 0 kept, every dash gone.
    const std::string field = rm::link::fieldForm(text);
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) FUZZ_CHECK(field == text);
    else FUZZ_CHECK(field.compare(0, dash, text.substr(0, dash)) == 0 && field.find('-') == std::string::npos);

    // A block-read reply holds the bytes asked, each a whole number 0..255
    // as the reply says it, or is a failed read: nothing is clamped into a
    // byte that could be written back to the chip.
    for (int count = 1; count <= 4; ++count) {
        const auto bytes = rm::link::parseReadReply(text, count);
        if (!bytes) continue;
        FUZZ_CHECK(static_cast<int>(bytes->size()) == count);
        std::size_t start = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t space = text.find(' ', start);
            const double said = rm::link::readNumber(text.substr(start, space == std::string_view::npos ? space : space - start));
            FUZZ_CHECK(said >= 0 && said <= 255 && said == std::floor(said) && (*bytes)[static_cast<std::size_t>(i)] == said);
            start = space + 1;
        }
    }
    FUZZ_CHECK(!rm::link::parseReadReply("Err", 1));
    return 0;
}
