// Numbers as text, the way tool commands, replies, the memory-image grid and
// the register controls carry them.
//
//   hexadecimal text  upper case, no prefix, no leading zeros ("0" for 0)
//   binary text       "0"/"1", most significant digit first
//   8-bit binary text exactly eight binary digits: character 1 is bit 7
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rm::link {

// Reads a hexadecimal field: digits 0-9, A-F, a-f from the start up to the
// first other character; empty or non-hexadecimal text reads 0.
std::uint32_t readHexField(std::string_view text);

// Lenient number reading: blanks are ignored; an optional sign, digits and
// one decimal point "." (and an exponent) are read up to the first other
// character; a text with no numeric prefix reads 0 (so "Err" reads 0). The
// locale plays no part. A value beyond the doubles reads as infinity, one
// too small for them as 0.
double readNumber(std::string_view text);

// True when the whole text (blanks aside) is a number.
bool isNumeric(std::string_view text);

// A read value as a byte: nearest whole number, limited to 0..255.
std::uint8_t toByte(double value);

// Upper-case hexadecimal text without leading zeros; width > 0 pads with
// leading zeros to at least that many digits (any width; digits are never cut).
std::string hexText(std::uint32_t value, int width = 0);

// Decimal text of a whole number.
std::string decText(long long value);

// A number with exactly `decimals` digits after a "." (no point for 0), rounded
// to the nearest (ties to even on the binary value, as printf's "%.*f"),
// whatever the locale.
std::string fixedText(double value, int decimals);

// Formats a number with a pattern such as "0", "0.000" or "##0.0000":
// the number of digits after the point is the number of 0/# after '.',
// and at least as many integer digits as there are 0s before it.
std::string formatNumber(double value, std::string_view pattern);

// Formats a numeric text with a pattern; a text that is not a number is
// returned unchanged.
std::string formatText(std::string_view text, std::string_view pattern);

// Hexadecimal text -> 8-bit binary text; only the low eight bits count,
// characters that are not hexadecimal digits are skipped.
std::string H_To_B8(std::string_view hex);

// Bit n (0..7) of a binary text: the digit at position 8 - n of its last
// eight characters. Returns 0 when that position holds no "1".
int B_Bit(std::string_view binary, int n);

}  // namespace rm::link
