#include "numtext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rm {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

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
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++expDigits;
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
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

double readNumber(std::string_view text)
{
    const std::string s = withoutBlanks(text);
    const std::size_t n = numericPrefix(s);
    if (n == 0) return 0.0;
    return std::strtod(s.substr(0, n).c_str(), nullptr);
}

bool isNumeric(std::string_view text)
{
    const std::string s = withoutBlanks(text);
    return !s.empty() && numericPrefix(s) == s.size();
}

std::uint8_t toByte(double value)
{
    if (!(value > 0.0)) return 0;  // also NaN
    if (value >= 255.0) return 255;
    return static_cast<std::uint8_t>(std::nearbyint(value));
}

std::string hexText(std::uint32_t value, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", width > 0 ? width : 1, value);
    return buf;
}

std::string decText(long long value)
{
    return std::to_string(value);
}

namespace {

// |value| with `decimals` digits after the point, rounded half away from
// zero on its 15-significant-digit decimal form, as shown readings are
// rounded ("12.3455" shows as 12.346, 0.125 as 0.13).
std::string fixedHalfAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%f", std::fabs(value));
        return buf;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p))) digits.push_back(*p);
    int intDigits = std::atoi(p + 1) + 1;  // digits before the point
    if (intDigits <= 0) {
        digits.insert(0, static_cast<std::size_t>(1 - intDigits), '0');
        intDigits = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(intDigits + decimals);
    if (digits.size() <= keep) digits.append(keep + 1 - digits.size(), '0');
    const bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp) {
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
    bits.insert(0, "00000000");
    return bits.substr(bits.size() - 8);
}

int B_Bit(std::string_view binary, int n)
{
    if (n < 0 || n > 7) return 0;
    std::string last(binary.size() >= 8 ? binary.substr(binary.size() - 8) : binary);
    last.insert(0, 8 - last.size(), '0');
    return last[static_cast<std::size_t>(7 - n)] == '1' ? 1 : 0;
}

}  // namespace rm
