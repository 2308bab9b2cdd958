// The production-line recipe: one small TOML file that says how a line of
// stations calibrates its boards together on one pressure manifold in one
// temperature chamber. recipes/line-4.toml is a commented example:
//
//   edition = "RM38V104"            # or "RM38V102", the 3 V edition
//
//   [output]
//   target = "电流"                 # as on the target buttons (not PT100/PT1000)
//   low = 4.0                       # output end values, in mA or V
//   high = 20.0
//
//   [points]
//   temperature_count = 2           # rows, 1 to 3
//   pressure_count = 2              # columns, 2 to 4
//   temperatures = [25.0, 60.0]     # degC, one per row
//   standard_values = [4.0, 20.0]   # wanted output, one per column
//   pressures = [0.0, 100.0]        # bench pressure in kPa, one per column, each
//                                   # once; the standard values all rise (or
//                                   # all fall) with the pressure
//
//   [settle]                        # a PADC reading counts as settled when
//   counts = 20                     # the word moves less than 20 counts
//   reads = 5                       # over 5 reads in a row,
//   time_limit = 120                # within 120 s
//
//   [as_left]
//   tolerance = 0.05                # % of the span (high - low); default 0.05
//   check_pressures = [25.0, 50.0]  # optional: kPa, read besides the columns; by
//                                   # default 0, 25, 50, 75 and 100 % of the output
//   check_temperatures = [40.0]     # optional: degC between the rows, each
//                                   # read at every point of a row
//
//   [[stations]]                    # 1 to 8, each port once
//   port = "COM3"                   # or a device path, "/dev/ttyUSB0"
//   label = "工位1"                 # optional
//
// The DAC calibration is always done; there is no key for it.
//
// parseRecipe() gives either the Recipe or every mistake found, each with
// its line and key, for example
//   配方第 31 行 stations[2].port：端口重复
// Keys of arrays count from 1 (stations[2] is the second station). Nothing
// else happens on a mistake. Standard library only in this header.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/history.h"

namespace rm::line {

// The chamber's temperatures (degC) a row may ask for.
inline constexpr double kMinTemperature = -55.0;
inline constexpr double kMaxTemperature = 150.0;
inline constexpr int kMaxStations = 8;
inline constexpr double kDefaultTolerancePercent = records::kDefaultTolerancePercent;
// The manifold's pressures (kPa, gauge) a column may ask for: down to a
// vacuum, up to the highest range of the boards.
inline constexpr double kMinPressureKpa = -100.0;
inline constexpr double kMaxPressureKpa = 100'000.0;
inline constexpr double kMaxSettleSeconds = 3600.0;
inline constexpr double kMaxTolerancePercent = records::kMaxTolerancePercent;
inline constexpr std::size_t kMaxLabelLength = 32;   // characters
inline constexpr std::size_t kMaxCheckPoints = 16;        // as_left.check_pressures
inline constexpr std::size_t kMaxCheckTemperatures = 3;   // as_left.check_temperatures
inline constexpr std::size_t kMaxPortLength = 255;   // characters of a device path

struct Station {
    std::string port;   // "COM3" (upper case) or a device path
    std::string label;  // empty when not given
    int line = 0;       // of its port in the recipe
};

struct Recipe {
    std::string edition;     // "RM38V104" or "RM38V102"
    std::string target;      // "电流", "5V绝对", ... as on the target buttons
    int targetCode = 0;      // the record's code of the target in this edition
    bool currentOutput = false;  // mA (current and RTD targets), else V
    double low = 0.0;        // output end values
    double high = 0.0;

    int temperatureCount = 1;
    int pressureCount = 2;
    std::vector<double> temperatures;    // degC, temperatureCount of them
    std::vector<double> standardValues;  // output at each column, pressureCount of them
    std::vector<double> pressuresKpa;    // bench pressure at each column

    int settleCounts = 0;        // the PADC word moves less than this ...
    int settleReads = 0;         // ... over this many reads in a row ...
    double settleSeconds = 0.0;  // ... within this time, or the reading has not settled

    double tolerancePercent = kDefaultTolerancePercent;  // as-left, % of the span
    std::vector<double> checkPressuresKpa;  // as-left check points; none: 0, 25, 50, 75, 100 % of the output
    std::vector<double> checkTemperatures;  // as-left rows between the calibration's
    static constexpr bool kDacCalibration = true;

    std::vector<Station> stations;

    std::string_view unit() const { return currentOutput ? "mA" : "V"; }
    // The as-left tolerance in the output's unit.
    double tolerance() const { return tolerancePercent / 100.0 * (high - low); }
};

struct RecipeError {
    int line = 0;         // from 1; 0 when the mistake has no place in the file
    std::string key;      // "stations[2].port"; empty for a mistake of form
    std::string message;  // what is wrong, short

    // "配方第 12 行 stations[2].port：端口重复"
    std::string text() const;
};

struct RecipeResult {
    std::optional<Recipe> recipe;     // only when there is no mistake
    std::vector<RecipeError> errors;  // in the order of the file's keys

    bool ok() const { return recipe.has_value(); }
};

RecipeResult parseRecipe(std::string_view text);
// The stations' ports against this computer: a COM number the port map
// (`comMapped`) knows, or a device path that exists. Each that is not is a
// mistake with its line and key.
std::vector<RecipeError> checkStationPorts(const Recipe& recipe, const std::function<bool(int)>& comMapped);
// Reads the file first; a file that cannot be read is one mistake.
RecipeResult loadRecipe(const std::filesystem::path& path);

}  // namespace rm::line
