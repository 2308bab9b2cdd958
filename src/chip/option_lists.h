// The option lists of the register controls as data: every list's entries
// in order (an entry's index is its field code), the main-page twins that
// carry the same codes, and the clamp lists with their encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rm::chip {

// Entries of an engineering-page list (and of Combo_GIG_GAIN and
// Combo_quit_owi_cnt) by control name; empty for a name that is no such list.
std::vector<std::string> engineeringEntries(std::string_view list);

// The engineering lists in the order start-up fills them.
std::span<const std::string_view> engineeringLists();

// Main-page lists with entries of their own.
std::vector<std::string> mainPageOwnEntries(std::string_view list);

// A main-page list that starts as a copy of an engineering list, and
// whether start-up then selects its first entry.
struct ListCopy {
    std::string_view list;
    std::string_view copyOf;
    bool firstSelected;
};
std::span<const ListCopy> mainPageCopies();

// A pair of lists that select the same index whenever either changes.
struct ListMirror {
    std::string_view list;  // engineering page
    std::string_view twin;  // main page
};
std::span<const ListMirror> listMirrors();

// Pressure gains of Combo_GAIN_P entries 0..14 (entry 15, "1禁用BUFFER",
// has no gain of its own in the table).
std::span<const int> pressureGains();

// Clamp lists: entry j of the high list is (65535 − 128·j) / 65535 × F,
// entry j of the low list 128·j / 65535 × F (board/registers.h), written
// "0.000". The entry index is the clamp register byte.
inline constexpr int kClampEntries = 256;
double clampHighValue(int code, double fullScale);
double clampLowValue(int code, double fullScale);
std::string clampText(double value);

// Clamp text → register byte, rounding floor(x + 0.5). Nothing for a text
// that is not a number, or whose value lies outside the list's range (its
// byte would fall outside 0..255).
std::optional<std::uint8_t> clampHighCode(std::string_view text, double fullScale);
std::optional<std::uint8_t> clampLowCode(std::string_view text, double fullScale);

// A plain decimal number with up to 15 significant digits and no exponent,
// as the S and OFF boxes show them ("1", "-0.000000119209289550781").
std::string plainNumber(double value);

}  // namespace rm::chip
