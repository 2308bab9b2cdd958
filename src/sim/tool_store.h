// The values the debugging tool keeps through power loss: its meters'
// calibration constants and the output range set points, and their text
// form, which is both the answer to a query and the state file format.
//
// State file: one "KEY=value" line per value, the key being the value's query
// command; lines starting with "#", unknown keys and malformed values are
// ignored, missing keys keep their defaults:
//     A_ADL=10126
//     A_ADH=50121
//     A_DSL=4.000
//     ...
//     VJZH=4.500
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"

namespace rmsim {

struct ToolStore {
    MeterConstants ammeter;    // "A_ADL", "A_ADH", "A_DSL", "A_DSH"
    MeterConstants voltmeter;  // "V_ADL", ...
    double ajzl = 4.0, ajzm = 12.0, ajzh = 20.0;  // current set points, mA
    double vjzl = 0.5, vjzm = 2.5, vjzh = 4.5;    // voltage set points, V
};

// Factory values: constants that make both meters read true on `seed`'s
// meters (ammeter at 4 and 20 mA, voltmeter at 1 and 10 V), default set points.
ToolStore factoryStore(std::uint32_t seed);

// Query keys in file order.
const std::vector<std::string>& storeKeys();

// Text of one value as the tool answers its query; nothing for an unknown key.
// Raw points are integers, true values and set points have three decimals.
std::optional<std::string> storeValue(const ToolStore& store, std::string_view key);

// Sets one value from a text; false (store unchanged) for an unknown key or a
// text that is not wholly a number.
bool setStoreValue(ToolStore& store, std::string_view key, std::string_view text);

std::string formatStore(const ToolStore& store);
// Applies the lines of `text` onto `store`.
void parseStore(std::string_view text, ToolStore& store);

// File round trip; load leaves `store` unchanged when the file is missing.
bool saveStore(const ToolStore& store, const std::string& path);
bool loadStore(ToolStore& store, const std::string& path);

// Decimal text with a fixed number of decimals, "." as the decimal point.
std::string fixedText(double value, int decimals);

// A text that is wholly one finite decimal number (blanks around it and a
// leading "+" allowed), "." as the decimal point; nothing otherwise.
std::optional<double> decimalNumber(std::string_view text);

}  // namespace rmsim
