/*
 * Builds a history entry from what a finished run left in the memory image, the calibration page
 * and the run state, and appends it to the store behind the open database. Ordinary runs and range
 * migrations share one private path, which leaves early for a chip without identity. A
 * verification adds its measured outputs to the chip's newest entry, so that entry has to be
 * stored first. Store failures and standard exceptions become text behind the current status
 * instead of reaching the caller. The quality settings are read once at construction, and the
 * tolerance held there is stamped on each run's entry.
 */
#include "records/calibration_history.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <span>
#include <sstream>

#include "board/registers.h"
#include "board/targets.h"
#include "coefficients/computation_steps.h"
#include "coefficients/fit_preview.h"
#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/numtext.h"
#include "link/settings_file.h"
#include "records/history_csv.h"
#include "records/store/record.h"
#include "records/store/record_store.h"
#include "records/whole_file.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace rm::records {

namespace {

using ui::TextBox;
namespace addr = workflow::addr;

// Each key carries its "=", so the rest of the line is the value. Reading and writing share these
// constants, which keeps the file readable by the next start.
constexpr std::string_view kToleranceKey = "tolerance=";
constexpr std::string_view kUncertaintyKey = "uncertainty=";
constexpr std::string_view kStationKey = "station=";
constexpr std::size_t kStationLimit = 32;  // bytes of a station's name

// A value that matches no case counts as Stopped, so an unknown end is not recorded as a
// successful write.
CalibrationOutcome outcomeOf(workflow::RunEnd end)
{
    switch (end) {
    case workflow::RunEnd::Written: return CalibrationOutcome::Written;
    case workflow::RunEnd::BurnFailed: return CalibrationOutcome::BurnFailed;
    case workflow::RunEnd::Stopped: return CalibrationOutcome::Stopped;
    }
    return CalibrationOutcome::Stopped;
}

// One nonzero byte is enough: 00 00 00 01 is an identity, 00 00 00 00 is not.
bool identityRead(std::span<const std::uint8_t, 256> bytes)
{
    for (int i = 0; i < 4; ++i)
        if (bytes[addr::CHIP_ID + static_cast<std::size_t>(i)] != 0) return true;
    return false;
}

// What f = 1 means for the run: a voltage output of the standard edition
// was divided by the full scale its DAC calibration kept.
double fullScaleOf(const workflow::RunState& state)
{
    // A kept full scale of 0 means none was kept; the target's own full scale then applies, as it
    // does for a current output.
    if (state.target.voltageKind() && state.voltageFullScale > 0) return state.voltageFullScale;
    return board::outputFullScale(state.target);
}

}  // namespace

QualitySettings::QualitySettings(std::string programDir)
    : file_(pathInFolder(programDir, kQualitySettingsFile))
{
    // Only a regular file of settings size is read: a pipe or a device in
    // its place must not hold up the start.
    const link::SettingsFile f = link::readSettingsFile(file_);
    // A file that gave no text becomes an empty stream: the loop does not run and the members'
    // default values stand.
    std::istringstream in(f.text.value_or(std::string()));
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at "\n" only. With Windows line ends the "\r" would otherwise stay in the
        // station's name and in the text tested as a number.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view v(line);
        // rfind from position 0 tests the start of the line only, so a key behind a blank is not
        // recognised. Unknown lines are skipped, and a later line with the same key replaces an
        // earlier one.
        if (line.rfind(kToleranceKey, 0) == 0) {
            // A refused value leaves the previous one: "tolerance=0.1" followed by "tolerance=20"
            // keeps 0.1, because 20 is above the limit of 10.
            if (const auto value = toleranceOfText(v.substr(kToleranceKey.size()))) tolerance_ = *value;
        } else if (line.rfind(kUncertaintyKey, 0) == 0) {
            const std::string_view u = v.substr(kUncertaintyKey.size());
            // Unlike the tolerance, 0 is allowed here and means no uncertainty; the upper limit is
            // the tolerance's own.
            if (link::isNumeric(u) && link::readNumber(u) >= 0 && link::readNumber(u) <= kMaxTolerancePercent)
                uncertainty_ = link::readNumber(u);
        } else if (line.rfind(kStationKey, 0) == 0) {
            stationSetting_ = line.substr(kStationKey.size(), kStationLimit);
        }
    }
    // The name in use and the name in the file are kept apart, so that a host name standing in for
    // a missing setting is not written to the file later.
    station_ = stationSetting_.empty() ? hostName() : stationSetting_;
}

// The percentage is taken as given, without the acceptedTolerance test, so the caller has to pass
// an accepted one. The uncertainty stays 0 and the station is the host name, since no file is
// read.
QualitySettings::QualitySettings(std::string programDir, double fixedPercent)
    : file_(pathInFolder(programDir, kQualitySettingsFile)), fixed_(true), tolerance_(fixedPercent), station_(hostName())
{
}

std::string hostName()
{
#ifdef _WIN32
    const char* name = std::getenv("COMPUTERNAME");
    return name ? std::string(name) : std::string();
#else
    char name[256] = {};
    // The last byte is withheld from gethostname and stays 0, so the text is terminated even if a
    // long name was cut without a terminator.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return std::string(name);
#endif
}

// The file is rebuilt from the settings in memory, not edited in place, so the uncertainty and the
// station have to be written again with the tolerance or they would be lost.
bool QualitySettings::setTolerancePercent(double percent)
{
    if (!acceptedTolerance(percent)) return false;
    // Written whole: a crash never leaves half a settings file.
    std::string text = std::string(kToleranceKey) + plainNumber(percent) + "\n";
    // An uncertainty of 0 needs no line, because a missing line reads back as 0.
    if (uncertainty_ > 0) text += std::string(kUncertaintyKey) + plainNumber(uncertainty_) + "\n";
    if (!stationSetting_.empty()) text += std::string(kStationKey) + stationSetting_ + "\n";
    // A fixed tolerance skips the file and changes in memory only. Otherwise the member is
    // assigned after the file was replaced, so a failed write leaves both at the old value.
    if (!fixed_ && !replaceFile(file_, text)) return false;
    tolerance_ = percent;
    return true;
}

// "0.05" and "10" are accepted; "0", "10.5" and text that is no number give none.
std::optional<double> toleranceOfText(std::string_view text)
{
    if (!link::isNumeric(text)) return std::nullopt;
    const double value = link::readNumber(text);
    if (!acceptedTolerance(value)) return std::nullopt;
    return value;
}

HistoryStore* historyStore(const workflow::Context& ctx)
{
    // The cast gives null both when no store is open and when the open one does not implement
    // HistoryStore, so callers need a single null test.
    return dynamic_cast<HistoryStore*>(ctx.links.database().store());
}

// Everything is read from the live image, page and state, so this has to run before another chip
// or run changes them. Registers come first because a migration's entry ends there; the points and
// their prediction follow for the other kinds.
std::optional<CalibrationEntry> entryOfRun(const workflow::Context& ctx, CalibrationKind kind, CalibrationOutcome outcome,
                                           const std::string& message, double tolerancePercent)
{
    const auto bytes = ctx.image().bytes();
    if (!identityRead(bytes)) return std::nullopt;
    const workflow::RunState& state = ctx.state;

    CalibrationEntry e;
    e.chipId = chipRecordId(bytes);
    e.dateTime = localDateTime(std::chrono::system_clock::now());
    e.edition = std::string(ctx.edition.name);
    e.kind = kind;
    // A negative code is stored as 0, which keeps the field within its documented range.
    e.targetCode = std::max(0, board::recordCode(ctx.edition, state.target));
    // With several targets marked, the name comes from the one whose code was stored, so code and
    // name agree. It stays empty when none matches.
    for (const board::TargetInfo& t : board::targetsOf(ctx.edition))
        if (state.target.marked(t.target) && t.recordCode == e.targetCode) e.targetName = std::string(t.caption);
    const bool voltage = state.target.voltageKind();
    // Row 0 of outputEnds holds the current ends and row 1 the voltage ends, low before high.
    e.rangeLow = state.outputEnds[voltage ? 1 : 0][0];
    e.rangeHigh = state.outputEnds[voltage ? 1 : 0][1];
    e.rangeUnit = voltage ? "V" : "mA";
    e.operatorName = state.operatorName;
    e.fullScale = fullScaleOf(state);
    e.outcome = outcome;
    e.outcomeMessage = message;
    e.tolerancePercent = tolerancePercent;
    // The algorithm test and the migration keep a solver error of 0 instead of taking over
    // whatever solverResults holds.
    if (kind == CalibrationKind::Calibration || kind == CalibrationKind::RtdCalibration)
        e.solverError = state.solverResults[0];

    // The same decoded registers fill the coefficient list and feed the fit below, so the stored
    // prediction belongs to the stored codes.
    const coefficients::PreviewRegisters registers = coefficients::previewRegisters(bytes);
    for (const coefficients::RegisterValue& r : coefficients::writtenRegisters(registers))
        e.coefficients.push_back({std::string(r.name), r.address, r.code, r.value});
    for (std::size_t i = 0; i < e.dacTrims.size(); ++i) e.dacTrims[i] = bytes[addr::DAC_OFFSET_TRIM + i];

    if (kind == CalibrationKind::RtdCalibration) e.rtdInput = state.rtdInput;

    // A range migration keeps the points of the calibration before it; its
    // entry holds the registers only.
    if (kind == CalibrationKind::RangeMigration) return e;

    const workflow::PointTable& cells = ctx.links.points().table();
    const coefficients::GridValues grid = coefficients::readGrid(cells);
    // The clamp bounds the indices used below to the grid's 3 rows and 4 columns, whatever counts
    // the page gives.
    e.rows = std::clamp(grid.rows, 0, 3);
    e.columns = std::clamp(grid.columns, 0, 4);
    std::vector<coefficients::PreviewPoint> preview;
    for (int k = 0; k < e.rows; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const workflow::GridEntry& tadcEntry = cells.temperatureWord[kk];
        // An empty or non-numeric box is stored as word 0, so this flag is needed to tell it from
        // a real 0 when the temperature is chosen below.
        const bool tadcKnown = tadcEntry.isNumber();
        const auto tadc = static_cast<std::int32_t>(tadcKnown ? tadcEntry.value : 0);
        for (int j = 0; j < e.columns; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            HistoryPoint p;
            p.row = k;
            p.column = j;
            p.temperature = grid.temperature[kk];
            p.standard = grid.standard[jj];
            p.padc = static_cast<std::int32_t>(grid.readings[kk][jj]);
            p.tadc = tadc;
            p.padcCollected = cells.collected[kk][jj];
            p.tadcCollected = cells.temperatureCollected[kk];
            e.points.push_back(p);
            // The fit gets the temperature the chip measured, or the row's set temperature when
            // there is no word. Pushing to both lists together keeps their indices equal, which
            // the copy after the fit relies on.
            preview.push_back({p.padc, tadcKnown ? board::tadcDegrees(tadc) : p.temperature, p.standard});
        }
    }
    // Full scale and span differ: for 4..20 mA with full scale 24 the registers work in parts of
    // 24, while the error is taken against 16. An output 0.008 mA off is thus 0.05 % FS.
    const coefficients::FitPreview fit =
        coefficients::previewFit(registers, preview, e.fullScale, e.rangeHigh - e.rangeLow, tolerancePercent);
    for (std::size_t i = 0; i < e.points.size(); ++i) {
        e.points[i].predicted = fit.points[i].output;
        e.points[i].predictedErrorPercent = fit.points[i].errorPercent;
    }
    // An entry without points has nothing that could prove it good, so it does not count as within
    // tolerance.
    e.withinTolerance = !e.points.empty() && fit.withinTolerance;
    return e;
}

CalibrationHistoryStep::CalibrationHistoryStep(const workflow::Context& ctx, QualitySettings& settings)
    : ctx_(ctx), settings_(settings)
{
    // Constructing the step is what offers it to the workflow, under its interface type. The
    // settings are held by reference and must outlive the step; a tolerance changed later applies
    // from the next run on.
    ctx.links.provide(static_cast<workflow::CalibrationHistory&>(*this));
}

workflow::RunRecord CalibrationHistoryStep::recordMigration(workflow::RunEnd end, const std::string& message,
                                                           const std::optional<board::RangeChange>& change)
{
    return record(workflow::CalibrationRun::RangeMigration, end, message, change);
}

// Passes no range change, so the entry's rangeChange stays empty on this path.
workflow::RunRecord CalibrationHistoryStep::recordRun(workflow::CalibrationRun run, workflow::RunEnd end,
                                                     const std::string& message)
{
    return record(run, end, message, std::nullopt);
}

workflow::RunRecord CalibrationHistoryStep::record(workflow::CalibrationRun run, workflow::RunEnd end,
                                                  const std::string& message,
                                                  const std::optional<board::RangeChange>& change)
{
    // The run is already over here, so a standard exception while recording is turned into a
    // failure text and does not disturb the caller.
    try {
        CalibrationKind kind = CalibrationKind::Calibration;
        if (run == workflow::CalibrationRun::AlgorithmTest) kind = CalibrationKind::AlgorithmTest;
        if (run == workflow::CalibrationRun::RangeMigration) kind = CalibrationKind::RangeMigration;
        // Only a computation becomes an RTD calibration; an algorithm test on an RTD target keeps
        // its own kind.
        if (run == workflow::CalibrationRun::Computation && ctx_.state.target.rtd) kind = CalibrationKind::RtdCalibration;
        std::optional<CalibrationEntry> entry =
            entryOfRun(ctx_, kind, outcomeOf(end), end == workflow::RunEnd::Written ? std::string() : message,
                       settings_.tolerancePercent());
        // An unread identity returns neither id nor failure, which lets the caller tell "nothing
        // to record" from "could not record".
        if (!entry) return {};
        entry->rangeChange = change;
        HistoryStore* store = historyStore(ctx_);
        if (!store) {
            report(std::string(kHistoryNotOpen));
            return {std::nullopt, std::string(kHistoryNotOpen)};
        }
        const AppendResult r = store->append(*entry);
        if (!r) report(r.failure);
        return {r.id, r.failure};
    } catch (const std::exception& e) {
        const std::string failure = std::string(kHistoryWriteFailed) + e.what();
        report(failure);
        return {std::nullopt, failure};
    }
}

// The verdict comes from the caller and is not recomputed from the points. Only Pass or Fail can
// result, and the uncertainty stays 0.
void CalibrationHistoryStep::recordVerification(const std::vector<workflow::VerifiedOutput>& outputs, bool passed)
{
    try {
        const auto bytes = ctx_.image().bytes();
        if (!identityRead(bytes)) return;
        HistoryStore* store = historyStore(ctx_);
        if (!store) return report(std::string(kHistoryNotOpen));
        // Newest first with a limit of 1 gives the chip's latest entry, whatever kind of run made
        // it.
        const std::vector<CalibrationEntry> latest = store->list(chipRecordId(bytes), 1);
        if (latest.empty()) return report(std::string(kHistoryNoEntry));
        const CalibrationEntry& e = latest.front();
        const double span = e.rangeHigh - e.rangeLow;
        AsLeftResult result;
        result.dateTime = localDateTime(std::chrono::system_clock::now());
        result.source = AsLeftSource::RtdVerification;
        result.passed = passed;
        result.verdict = passed ? AsLeftVerdict::Pass : AsLeftVerdict::Fail;
        // The entry's own tolerance is used, not the current setting, so the result stays
        // comparable with its entry after the setting was changed.
        result.tolerancePercent = e.tolerancePercent;
        result.station = settings_.station();
        result.operatorName = ctx_.state.operatorName;
        for (const workflow::VerifiedOutput& o : outputs) {
            // Joined to the entry's point of the same standard value; a
            // point between the grid's columns keeps column −1.
            AsLeftPoint p;
            p.column = -1;
            p.measured = o.measured;
            // Without a positive span the error is stored as 0 instead of dividing by it. On 4..20
            // mA, 12.008 measured at 12 gives 0.05 %.
            p.errorPercent = span > 0 ? board::spanErrorPercent(o.measured, o.standard, span) : 0.0;
            p.standard = o.standard;
            p.adjustment = false;
            p.temperature = o.celsius;
            p.resistanceOhms = o.ohms;
            // The small margin absorbs rounding in the standard values. The loop does not stop at
            // a match, so when several rows share a standard value the last row is the one kept.
            for (const HistoryPoint& q : e.points)
                if (std::fabs(q.standard - o.standard) < 1e-6) {
                    p.row = q.row;
                    p.column = q.column;
                    p.adjustment = true;
                }
            result.points.push_back(p);
        }
        const AppendResult r = store->appendAsLeft(e.id, result);
        if (!r) report(r.failure);
    } catch (const std::exception& e) {
        report(std::string(kHistoryWriteFailed) + e.what());
    }
}

void CalibrationHistoryStep::report(const std::string& failure)
{
    services::StatusSink& status = ctx_.status();
    // The current text is read back and put in front, so the run's own outcome stays visible
    // before the failure.
    status.setStatus(status.status() + failure);
}

// Both ids stay 0 here; the store sets them on append.
AsLeftResult asLeftResultOf(const workflow::AsLeftCheck& check, std::string station, std::string operatorName)
{
    AsLeftResult result;
    result.dateTime = localDateTime(std::chrono::system_clock::now());
    result.source = AsLeftSource::Check;
    // An indeterminate check has passed false, like a failed one; only the verdict tells the two
    // apart.
    result.passed = check.verdict == workflow::Verdict::Pass;
    switch (check.verdict) {
    case workflow::Verdict::Pass: result.verdict = AsLeftVerdict::Pass; break;
    case workflow::Verdict::Fail: result.verdict = AsLeftVerdict::Fail; break;
    case workflow::Verdict::Indeterminate: result.verdict = AsLeftVerdict::Indeterminate; break;
    }
    result.tolerancePercent = check.tolerancePercent;
    result.uncertaintyPercent = check.uncertaintyPercent;
    result.station = std::move(station);
    result.operatorName = std::move(operatorName);
    // The braces fill AsLeftPoint by position, so this order must follow the struct's fields. Two
    // swapped doubles would still compile and store wrong values.
    for (const workflow::CheckedPoint& c : check.points)
        result.points.push_back({c.point.row, c.point.column, c.measured, c.errorPercent, c.point.temperature,
                                 c.point.standard, c.point.pressureKpa, c.point.adjustment, c.point.resistanceOhms});
    return result;
}

}  // namespace rm::records
