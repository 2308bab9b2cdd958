// The calibration history as a CSV file for a spreadsheet.
//
// One line per point after a header line that names every column: first
// the entry's own points (数据 "校准"), then the points of each of its
// as-left checks, oldest first (数据 "核验"); the entry's columns repeat
// on each line, an entry without points gives one line with the point
// columns empty; a word (PADC, TADC) not collected from the chip is marked
// "*" after its value, or left empty where there was none (never 0). Rows
// and columns of the grid count from 1, outputs and
// errors have four decimals (the meter's 0.001 and one digit more), and
// the chip identity is written as text (="1A2B3C4D") so that a
// spreadsheet never reads it as a number. UTF-8 with a byte-order mark,
// lines end with CR LF, "." is the decimal point whatever the locale, a
// field holding a comma, a quote or a line break is quoted.
//
//   编号,芯片ID,时间,...,数据,核验次,...,点类型,行,列,温度℃,压力kPa,标准值,PADC,TADC,预测输出,预测误差%FS,实测输出,实测误差%FS
//   7,"=""1A2B3C4D""",2026-12-13T17:30:05,...,校准,,...,校准点,1,1,25,,4.0000,-2500000,1638400,4.0003,0.0019,,
//   7,"=""1A2B3C4D""",2026-12-13T17:30:05,...,核验,1,...,核验点,1,,25,,12.0000,,,,,12.0004,0.0025
#pragma once

#include <span>
#include <string>

#include "history.h"

namespace rm::records {

std::string historyCsv(std::span<const HistoryRecord> records);

// A number with "." as decimal point, shortest text that reads back the same
// ("0.05", "-2500000", "1e-07").
std::string plainNumber(double value);

}  // namespace rm::records
