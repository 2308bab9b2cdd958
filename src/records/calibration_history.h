// The calibration history step: the entry each run that computed
// coefficients leaves, built from what the run left behind.
//
//   from the memory image    identity 0xD1..0xD4 (00000000: no entry), the
//                            registers the chip's chain reads (fit_preview.h)
//                            as codes and values, the DAC trims 0xC5..0xC8
//   from the calibration     point counts, each row's set temperature and
//   page                     TADC word (Text_tem_sj, Text_tem_cj), each
//                            column's standard value (Text_ds), each PADC
//                            word (Text_temp_0..2), the output end values
//   from the run state       marked target, full scale (the divisor of the
//                            coefficient write), the solver's error
//
// The prediction at each point is the fit preview at register scale,
// against the range's span; the tolerance is the quality setting below.
//
// The settings live in "quality.ini" beside the program, a line each:
//   tolerance=0.05      % FS, "." as decimal point
//   uncertainty=0.01    the meter's stated uncertainty, % FS; a check
//                       never uses less than the meter's resolution
//                       (workflow/as_left_check.h) in % of its span
//   station=BENCH-2     the name checks are stored under; the host name
//                       when none is set
// A missing or unreadable file, or a tolerance outside the accepted ones
// (acceptedTolerance, history.h), gives the default 0.05; an uncertainty
// that is no number of 0 or more gives 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/history.h"
#include "workflow/as_left_check.h"
#include "workflow/context.h"

namespace rm::records {

inline constexpr const char* kQualitySettingsFile = "quality.ini";

// The tolerance setting of the program folder.
class QualitySettings {
public:
    explicit QualitySettings(std::string programDir);
    // A tolerance fixed for the run (a production line's recipe): the file
    // is neither read nor written.
    QualitySettings(std::string programDir, double fixedPercent);
    double tolerancePercent() const { return tolerance_; }
    // False when the value is not accepted (acceptedTolerance) or the file
    // could not be written; the setting then stays as it was.
    bool setTolerancePercent(double percent);
    double uncertaintyPercent() const { return uncertainty_; }
    // The station's name, never empty.
    const std::string& station() const { return station_; }

private:
    std::string file_;
    bool fixed_ = false;
    double tolerance_ = kDefaultTolerancePercent;
    double uncertainty_ = 0.0;
    std::string stationSetting_;  // as the file has it, kept when it is written
    std::string station_;
};

// The name of this computer, "" when it cannot be told.
std::string hostName();

// The tolerance a text gives (blanks aside, "." as decimal point); none
// when it is not a number or not accepted.
std::optional<double> toleranceOfText(std::string_view text);

// The history store behind the open database; null when there is none.
HistoryStore* historyStore(const workflow::Context& ctx);

// The entry a run leaves, as it would be stored (no id); none for a chip
// whose identity was never read.
std::optional<CalibrationEntry> entryOfRun(const workflow::Context& ctx, CalibrationKind kind, CalibrationOutcome outcome,
                                           const std::string& message, double tolerancePercent);

// A finished as-left check as it is appended to its entry, now: judged as
// the check judged it, at `station`, by `operatorName` ("" for no one).
AsLeftResult asLeftResultOf(const workflow::AsLeftCheck& check, std::string station, std::string operatorName);

class CalibrationHistoryStep final : public workflow::CalibrationHistory {
public:
    CalibrationHistoryStep(const workflow::Context& ctx, QualitySettings& settings);
    CalibrationHistoryStep(const CalibrationHistoryStep&) = delete;
    CalibrationHistoryStep& operator=(const CalibrationHistoryStep&) = delete;

    workflow::RunRecord recordRun(workflow::CalibrationRun run, workflow::RunEnd end, const std::string& message) override;
    workflow::RunRecord recordMigration(workflow::RunEnd end, const std::string& message,
                                        const std::optional<board::RangeChange>& change) override;
    void recordVerification(const std::vector<workflow::VerifiedOutput>& outputs, bool passed) override;

private:
    // Any run's entry; `change` only for a range migration.
    workflow::RunRecord record(workflow::CalibrationRun run, workflow::RunEnd end, const std::string& message,
                               const std::optional<board::RangeChange>& change);
    // The failure after the status the run left.
    void report(const std::string& failure);

    workflow::Context ctx_;
    QualitySettings& settings_;
};

}  // namespace rm::records
