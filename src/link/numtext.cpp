/*
 * Converts between numbers and the texts that commands, replies and controls carry, independent of
 * the locale. Numeric reading first strips blanks, then measures the longest valid prefix, and
 * only that prefix is converted. Pattern formatting counts the digits a pattern asks for, rounds
 * on the decimal digits of the value and then adds padding and sign. The functions share no state,
 * and unreadable input gives zero or comes back unchanged instead of raising an error.
 */
#include "numtext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace rm::link {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Drops blanks inside the text as well as around it, so "1 2" becomes "12" and counts as one
// number.
std::string withoutBlanks(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t') s.push_back(c);
    return s;
}

// Length of the longest numeric prefix of s (sign, digits, one point,
// optional exponent); 0 when there is none.
std::size_t numericPrefix(const std::string& s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // A lone sign or point, such as "-" or "+.", is no number.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++expDigits;
        // The exponent counts only when it has digits: "12e+" has the prefix "12", length 2.
        if (expDigits > 0) i = j;
    }
    return i;
}

}  // namespace

std::uint32_t readHexField(std::string_view text)
{
    std::uint32_t v = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0) break;
        // Each digit pushes the earlier ones up four bits, so past eight digits the leading ones
        // fall out: "123456789" reads as 0x23456789.
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

namespace {

// Where the value of a numeric text that no double holds lies: beyond the
// largest (true) or below the smallest (false). The decimal exponent of its
// first significant digit decides.
bool beyondLargest(std::string_view number)
{
    std::size_t i = number.find_first_of("0123456789");
    long long exponent = 0;  // of the first significant digit
    bool seenPoint = false;
    bool found = false;
    long long intDigits = 0;
    long long leadingFractionZeros = 0;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.') {
            seenPoint = true;
        } else if (c == 'e' || c == 'E') {
            break;
        } else if (!found && c == '0') {
            if (seenPoint) ++leadingFractionZeros;
        } else {
            found = true;
            if (!seenPoint) ++intDigits;
        }
    }
    if (!found) return false;
    // "123" gives 2; "0.00123" has two zeros after the point and gives -3.
    exponent = intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1);
    if (i < number.size()) {
        // The exponent's digits; a run too long for any type only grows more extreme.
        std::size_t j = i + 1;
        const bool negative = j < number.size() && number[j] == '-';
        if (j < number.size() && (number[j] == '+' || number[j] == '-')) ++j;
        long long e = 0;
        // The cap keeps e * 10 from overflowing however many digits follow, and is far beyond the
        // exponent range of a double.
        for (; j < number.size(); ++j) e = std::min<long long>(e * 10 + (number[j] - '0'), 1'000'000'000);
        exponent += negative ? -e : e;
    }
    return exponent >= 0;
}

}  // namespace

double readNumber(std::string_view text)
{
    const std::string s = withoutBlanks(text);
    const std::size_t n = numericPrefix(s);
    if (n == 0) return 0.0;
    // Always "." as the decimal point, whatever the locale.
    std::string_view number(s.data(), n);
    const bool negative = number.front() == '-';
    // The sign is taken off here because from_chars accepts no leading "+"; a minus is put back on
    // the result, so "-1e400" reads as minus infinity.
    if (number.front() == '+' || negative) number.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) value = beyondLargest(number) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

bool isNumeric(std::string_view text)
{
    const std::string s = withoutBlanks(text);
    return !s.empty() && numericPrefix(s) == s.size();
}

std::uint8_t toByte(double value)
{
    if (!(value > 0.0)) return 0;  // also NaN
    // Settles large values and infinity before the cast, which is defined only for results that
    // fit the byte.
    if (value >= 255.0) return 255;
    // In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::uint8_t>(std::nearbyint(value));
}

std::string hexText(std::uint32_t value, int width)
{
    char digits[8];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
    (void)error;  // eight digits hold every 32-bit value
    std::string text(digits, end);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

std::string decText(long long value)
{
    return std::to_string(value);
}

std::string fixedText(double value, int decimals)
{
    std::string text(64, '\0');
    // A buffer that is too small is doubled until the text fits; 1e300 with no decimals needs 301
    // characters and so gets 512.
    for (;;) {
        const auto [end, error] =
            std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, std::max(decimals, 0));
        if (error == std::errc()) {
            text.resize(static_cast<std::size_t>(end - text.data()));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

namespace {

// |value| with `decimals` digits after the point, rounded half away from
// zero on its 15-significant-digit decimal form, as shown readings are
// rounded ("12.3455" shows as 12.346, 0.125 as 0.13).
std::string fixedHalfAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value)) return fixedText(std::fabs(value), 6);
    char buf[64];
    // One digit before the point and 14 after it make the 15 significant digits; 12.3455 becomes
    // "1.23455000000000e+01".
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    (void)error;  // 64 characters hold every double at 15 digits
    std::string digits;
    const char* p = buf;
    for (; p != end && *p != 'e'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p))) digits.push_back(*p);
    int exponent = 0;
    if (p != end) {
        const char* e = p + 1;
        // from_chars would stop at a "+" and leave the exponent at 0.
        if (e != end && *e == '+') ++e;
        std::from_chars(e, end, exponent);
    }
    int intDigits = exponent + 1;  // digits before the point
    if (intDigits <= 0) {
        // Values below 1 get zeros in front so that one digit stands before the point: 0.125 has
        // exponent -1, and "125..." becomes "0125...".
        digits.insert(0, static_cast<std::size_t>(1 - intDigits), '0');
        intDigits = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(intDigits + decimals);
    // Makes sure the digit that decides the rounding, digits[keep], exists.
    if (digits.size() <= keep) digits.append(keep + 1 - digits.size(), '0');
    const bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp) {
        // Carries through trailing nines. For 9.996 with two decimals "999" turns into "000", the
        // carry runs off the front, and "1000" with two integer digits gives "10.00".
        std::size_t i = keep;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(0, 1, '1');
            ++intDigits;
        } else {
            ++digits[i - 1];
        }
    }
    std::string integer = digits.substr(0, static_cast<std::size_t>(intDigits));
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    return decimals > 0 ? integer + "." + digits.substr(static_cast<std::size_t>(intDigits)) : integer;
}

}  // namespace

std::string formatNumber(double value, std::string_view pattern)
{
    const std::size_t point = pattern.find('.');
    int decimals = 0;
    int minInt = 0;
    // "##0.0000" gives four decimals and at least one integer digit; a "#" before the point asks
    // for nothing.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (point != std::string_view::npos && i > point) {
            if (pattern[i] == '0' || pattern[i] == '#') ++decimals;
        } else if (pattern[i] == '0') {
            ++minInt;
        }
    }
    std::string body = fixedHalfAwayFromZero(value, decimals);
    std::size_t intLen = body.find('.');
    if (intLen == std::string::npos) intLen = body.size();
    // Without a "0" before the point the lone integer zero is dropped, so 0.5 with "#.00" shows as
    // ".50".
    if (minInt == 0 && intLen == 1 && body[0] == '0' && decimals > 0) body.erase(0, 1);
    else if (static_cast<int>(intLen) < minInt) body.insert(0, std::string(minInt - intLen, '0'));
    // A negative number that shows as zero is shown without the sign.
    if (value < 0 && body.find_first_not_of("0.") != std::string::npos) return "-" + body;
    return body;
}

std::string formatText(std::string_view text, std::string_view pattern)
{
    if (!isNumeric(text)) return std::string(text);
    return formatNumber(readNumber(text), pattern);
}

std::string H_To_B8(std::string_view hex)
{
    std::string bits;
    for (char c : hex) {
        int d = hexDigit(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (d < 0) continue;
        for (int b = 3; b >= 0; --b) bits.push_back(((d >> b) & 1) ? '1' : '0');
    }
    // The zeros in front guarantee eight characters to cut from: "5" gives "00000101", while "1A3"
    // keeps only A3, "10100011".
    bits.insert(0, "00000000");
    return bits.substr(bits.size() - 8);
}

int B_Bit(std::string_view binary, int n)
{
    if (n < 0 || n > 7) return 0;
    std::string last(binary.size() >= 8 ? binary.substr(binary.size() - 8) : binary);
    // Short texts are padded on the left so that bit 0 is the last character: in "101", bit 2 is
    // read at index 5 of "00000101" and gives 1.
    last.insert(0, 8 - last.size(), '0');
    return last[static_cast<std::size_t>(7 - n)] == '1' ? 1 : 0;
}

}  // namespace rm::link
