// The calibration grid's contents as numbers: the point counts, each
// column's standard output value, each row's set temperature and
// temperature word, each cell's pressure word, and per cell whether its
// word was collected ("采集") or typed. The grid's boxes show the table;
// what the operator types into a box comes back into it.
//
// An entry is what a box holds: nothing, a number, or a text that is no
// number. Its value is the text's leading number, as the program has
// always read a box ("12abc" gives 12, "abc" 0).
//
//   "4.000"  -> Number     4
//   ""       -> Empty      0
//   "12abc"  -> NotNumber 12
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace rm::workflow {

struct GridEntry {
    enum class Kind { Empty, Number, NotNumber };
    Kind kind = Kind::Empty;
    double value = 0.0;

    static GridEntry of(std::string_view text);
    static GridEntry number(double v) { return {Kind::Number, v}; }
    bool empty() const { return kind == Kind::Empty; }
    bool isNumber() const { return kind == Kind::Number; }
    bool operator==(const GridEntry&) const = default;
};

inline constexpr int kGridRows = 3;     // temperature points
inline constexpr int kGridColumns = 4;  // pressure points

struct PointTable {
    int rows = 0;     // temperature points; 0 when the count's list shows no number
    int columns = 0;  // pressure points; likewise
    std::array<GridEntry, kGridColumns> standard;
    std::array<GridEntry, kGridRows> temperature;      // set temperatures (℃)
    std::array<GridEntry, kGridRows> temperatureWord;  // the chip's temperature words
    std::array<std::array<GridEntry, kGridColumns>, kGridRows> readings;  // pressure words
    // The word came from the chip ("采集"), not from the keyboard or a
    // stored record.
    std::array<std::array<bool, kGridColumns>, kGridRows> collected{};
    std::array<bool, kGridRows> temperatureCollected{};
};

}  // namespace rm::workflow
