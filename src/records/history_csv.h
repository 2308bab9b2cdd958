// The calibration history as a CSV file for a spreadsheet.
//
// One line per point after a header line; the entry's own columns repeat on
// each of its points (an entry without points gives one line with the point
// columns empty). UTF-8 with a byte-order mark, so that a spreadsheet shows
// the Chinese texts; lines end with CR LF; "." is the decimal point whatever
// the locale; a field holding a comma, a quote or a line break is quoted.
//
//   编号,芯片ID,时间,版本,类型,输出目标,量程低,量程高,单位,满度,行,列,温度,标准值,PADC,TADC,预测输出,预测误差%FS,结果,容差%FS,预测合格
//   7,1A2B3C4D,2026-12-13T17:30:05,RM38V104,校准,电流,4,20,mA,24,0,0,25,4,-2500000,1638400,4.0003,0.001875,已写入,0.05,是
#pragma once

#include <span>
#include <string>

#include "history.h"

namespace rm::records {

std::string historyCsv(std::span<const CalibrationEntry> entries);

// A number with "." as decimal point, shortest text that reads back the same
// ("0.05", "-2500000", "1e-07").
std::string plainNumber(double value);

}  // namespace rm::records
