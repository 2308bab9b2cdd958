// The calibration report: one calibration entry with its as-left results
// on one or two A4 pages, written with Qt's own PDF writer.
//
// Page 1: the identity, time, edition, kind, output target, range, full
// scale and tolerance; the verdicts (predicted and as-left, "合格" or
// "不合格"); a table of the points (temperature, standard value, raw PADC
// and TADC words, predicted output and error, as-left output and error of
// the latest as-left result); the coefficients and DAC trims as written.
// Page 2: the error chart (report_chart.h) and the verdicts again.
//
// Files go to a folder the caller names (by default "reports" beside the
// program) and are named by identity and time, never replacing a file:
//   1A2B3C4D_20261213-173005.pdf, then 1A2B3C4D_20261213-173005_2.pdf, ...
// The page is drawn in memory and written whole (records/whole_file.h): a
// write that fails leaves no file.
//
//   auto written = rm::shell::writeReportPdf(record, rm::shell::defaultReportFolder(programDir));
//   if (!written.ok) status(written.failure);
#pragma once

#include <string>

#include "records/history.h"

namespace rm::shell {

struct ReportFile {
    bool ok = false;
    std::string path;     // UTF-8, the file written
    std::string failure;  // a short Chinese text when not ok
};

// "<programDir>/reports".
std::string defaultReportFolder(const std::string& programDir);

// "1A2B3C4D_20261213-173005" from the entry's identity and time ("" parts
// are left out; characters a file name cannot hold are dropped).
std::string reportBaseName(const records::CalibrationEntry& entry);

// Writes the report into `folder` (made when missing). Needs a
// QApplication (the chart is a Qt Charts widget).
ReportFile writeReportPdf(const records::HistoryRecord& record, const std::string& folder);

// The verdict texts.
inline constexpr const char* kPassText = "合格";
inline constexpr const char* kFailText = "不合格";
inline constexpr const char* kNotCheckedText = "未核验";

}  // namespace rm::shell
