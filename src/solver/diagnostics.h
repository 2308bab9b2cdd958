// The diagnostic lines the library writes to standard output. Numbers use a
// stream's default formatting (six significant digits, fixed or exponent as
// the magnitude demands), whatever formatting the target stream carries.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

namespace zolvek {

// "TagerData[<index>]<value>"
void print_target_line(std::ostream& out, std::size_t index, double value);
// "<label><value>", e.g. "globalbestIni = 0.25"
void print_value_line(std::ostream& out, std::string_view label, double value);

}  // namespace zolvek
