// Calibration history: every calibration a board went through, kept beside
// the backup records and never overwritten.
//
// The backup table "beifen" keeps one row per chip with its latest inputs,
// replaced on every calibration. The history appends instead: one entry per
// run of the coefficient write (or the RTD calibration, the algorithm test,
// a range migration) with every point, the coefficients as written and how
// the run ended; and, tied to an entry, any number of as-left results (the
// board's measured output at the points after the write).
//
// An entry is stored whole or not at all: append() is one transaction, so
// a program killed during the write leaves no entry with points missing.
//
//   rm::records::CalibrationEntry e;
//   e.chipId = rm::records::chipRecordId(image);          // "1A2B3C4D"
//   e.dateTime = rm::records::localDateTime(std::chrono::system_clock::now());
//   e.points.push_back({.row = 0, .column = 0, .temperature = 25, .standard = 4, .padc = -2500000, ...});
//   rm::records::AppendResult r = history.append(e);
//   if (!r) status(r.failure);
//   history.appendAsLeft(*r.id, check);
//
// Worked entry (a 1 x 2 current calibration, 4..20 mA, full scale 24): two
// points (0,0) 4 mA at PADC -2 500 000 and (0,1) 20 mA at PADC 2 500 000,
// TADC 1 638 400 (25.0 degC on the internal sensor), predicted 4.0003 and
// 19.9994 mA: errors +0.0019 and -0.0038 % FS of the 16 mA span, worst
// 0.0038 within the default 0.05 % FS.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/range_change.h"
#include "board/rtd_element.h"

namespace rm::records {

// What kind of run made the entry.
enum class CalibrationKind { Calibration, RtdCalibration, AlgorithmTest, RangeMigration };
// How the run ended.
enum class CalibrationOutcome { Written, BurnFailed, Stopped };
// Who measured an as-left result.
enum class AsLeftSource { Check, RtdVerification };
// An as-left result's verdict under the guard band of the meter's
// uncertainty (workflow/as_left_check.h): pass when |error| + uncertainty
// is within the tolerance at every point, fail when |error| - uncertainty
// is beyond it at some point, indeterminate otherwise.
enum class AsLeftVerdict { Pass, Fail, Indeterminate };

// Short Chinese texts for the operator and the report ("校准", "已写入", ...).
std::string_view kindText(CalibrationKind kind);
std::string_view outcomeText(CalibrationOutcome outcome);
// "出厂核验" for an as-left check, "RTD 自动检验2" for the RTD window's
// automatic verification.
std::string_view sourceText(AsLeftSource source);
// "合格", "不合格", "不确定".
std::string_view verdictText(AsLeftVerdict verdict);
// The rule a verdict follows, one sentence.
inline constexpr std::string_view kDecisionRuleText =
    "判定规则：各点 |误差|+不确定度 ≤ 容差 为合格；|误差|−不确定度 > 容差 为不合格；其余为不确定。";
// What a record shows for an empty operator.
inline constexpr std::string_view kNoOperatorText = "未登录";

// The as-left tolerance, % FS (of the range's span): more than 0, at most
// kMaxTolerancePercent; kDefaultTolerancePercent when none is set.
inline constexpr double kDefaultTolerancePercent = 0.05;
inline constexpr double kMaxTolerancePercent = 10.0;
constexpr bool acceptedTolerance(double percent) { return percent > 0 && percent <= kMaxTolerancePercent; }

// One collected point as the solver saw it, and what the written
// coefficients predict there.
struct HistoryPoint {
    int row = 0;               // temperature row, 0..2
    int column = 0;            // pressure column, 0..3
    double temperature = 0.0;  // set temperature of the row, degC
    double standard = 0.0;     // standard output value, in the range's unit
    std::int32_t padc = 0;     // raw pressure ADC word
    std::int32_t tadc = 0;     // raw temperature ADC word of the row
    double predicted = 0.0;    // predicted output, in the range's unit
    double predictedErrorPercent = 0.0;  // (predicted - standard), % FS
    // The word came from the chip ("采集") in the run; false: the box was
    // empty (0), typed or loaded from a record.
    bool padcCollected = true;
    bool tadcCollected = true;
    bool operator==(const HistoryPoint&) const = default;
};

// A coefficient (or pre-scaling / output register) as written to the chip.
struct WrittenCoefficient {
    std::string name;           // "OFFSET", "CT1", ... "SENS", "PRE_GAIN", ...
    std::uint16_t address = 0;  // first register
    std::uint32_t code = 0;     // register code as written (16 bits for the coefficients)
    double value = 0.0;         // the value the code stands for
    bool operator==(const WrittenCoefficient&) const = default;
};

struct CalibrationEntry {
    std::int64_t id = 0;       // given by the store on append; 0 before
    std::string chipId;        // 8 upper-case hex digits, as the chip record's ID
    std::string dateTime;      // local time, ISO "2026-12-13T17:30:05"
    std::string edition;       // "RM38V104" or "RM38V102"
    CalibrationKind kind = CalibrationKind::Calibration;
    int targetCode = 0;        // record code of the output target (0..6)
    std::string targetName;    // "电流", "5V绝对", ...
    double rangeLow = 0.0;     // output at the low end of the range
    double rangeHigh = 0.0;    // and at the high end
    std::string rangeUnit;     // "mA" or "V"
    double fullScale = 0.0;    // what the standard values were divided by (24, 5.03, 11, ...)
    int rows = 0;              // temperature points
    int columns = 0;           // pressure points
    std::vector<HistoryPoint> points;              // row by row
    std::vector<WrittenCoefficient> coefficients;  // in the order written
    std::array<std::uint8_t, 4> dacTrims{};        // registers 0xC5..0xC8
    double solverError = 0.0;  // the solver's mean squared error
    CalibrationOutcome outcome = CalibrationOutcome::Written;
    std::string outcomeMessage;  // the status or message text the run ended with
    double tolerancePercent = kDefaultTolerancePercent;
    bool withinTolerance = false;  // every predicted error within the tolerance
    std::optional<board::RangeChange> rangeChange;  // a range migration's ends and scaling, before and after
    std::optional<board::RtdInput> rtdInput;        // an RTD calibration: the element and its temperature range
    std::string operatorName;  // who was signed in; empty: nobody (kNoOperatorText)

    bool operator==(const CalibrationEntry&) const = default;
};

// One point an as-left check read: an adjustment point of the entry (its
// row and column) or a check point between them (column -1), with the
// bench setting and the output expected there.
struct AsLeftPoint {
    int row = 0;
    int column = 0;
    double measured = 0.0;      // the board's output, in the entry's unit
    double errorPercent = 0.0;  // (measured - standard), % FS
    double temperature = 0.0;   // bench temperature, degC
    double standard = 0.0;      // expected output, in the entry's unit
    std::optional<double> pressureKpa;  // bench pressure, when known
    bool adjustment = true;     // the board was adjusted at this point
    std::optional<double> resistanceOhms;  // an RTD board: the element's resistance the generator gave
    bool operator==(const AsLeftPoint&) const = default;
};

// An as-left result: appended after the entry it belongs to, never
// changed; a check again is another result. A result stored before the
// rule was kept reads back with `legacy` set, its verdict from `passed`,
// the entry's tolerance and no uncertainty.
struct AsLeftResult {
    std::int64_t id = 0;       // given by the store
    std::int64_t entryId = 0;  // set by the store from appendAsLeft's argument
    std::string dateTime;
    AsLeftSource source = AsLeftSource::Check;
    bool passed = false;       // verdict is Pass
    std::vector<AsLeftPoint> points;
    AsLeftVerdict verdict = AsLeftVerdict::Fail;
    double tolerancePercent = 0.0;    // what it was judged by, % FS
    double uncertaintyPercent = 0.0;  // the meter's, % FS
    std::string station;              // where it was measured
    std::string operatorName;         // who measured it; empty: nobody signed in
    bool legacy = false;
    bool operator==(const AsLeftResult&) const = default;
};

// An entry with its as-left results, oldest result first.
struct HistoryRecord {
    CalibrationEntry entry;
    std::vector<AsLeftResult> asLeft;
};

// The id an append gave, or why it failed (a short Chinese text for the
// status bar, then the engine's own words).
struct AppendResult {
    std::optional<std::int64_t> id;
    std::string failure;
    // Failed because another program kept the file locked past the wait.
    bool inUse = false;
    explicit operator bool() const { return id.has_value(); }
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Stores the entry whole (its id field is ignored) and gives its new id.
    virtual AppendResult append(const CalibrationEntry& entry) = 0;
    // Stores an as-left result for entry `entryId`; fails when there is no
    // such entry.
    virtual AppendResult appendAsLeft(std::int64_t entryId, const AsLeftResult& result) = 0;
    // Entries newest first (by id, the order they were appended), at most
    // `limit`; only those of chip `chipId` unless it is empty. Points and
    // coefficients are included.
    virtual std::vector<CalibrationEntry> list(std::string_view chipId = {}, std::size_t limit = 100) = 0;
    // One entry with its as-left results; none when there is no such entry.
    virtual std::optional<HistoryRecord> loadEntry(std::int64_t id) = 0;
};

// The entries with their as-left results, in the same order; an entry
// the store no longer gives keeps none.
std::vector<HistoryRecord> recordsOf(HistoryStore& store, std::vector<CalibrationEntry> entries);

// Local time as ISO text without zone, "2026-12-13T17:30:05".
std::string localDateTime(std::chrono::system_clock::time_point when);

// The worst |predictedErrorPercent| of the entry's points (0 without points).
double worstPredictedError(const CalibrationEntry& entry);
// The worst |errorPercent| of an as-left result's points.
double worstAsLeftError(const AsLeftResult& result);
// Whether a point of the entry has a pressure word, or a row's temperature
// word, that was not collected from the chip. An RTD calibration uses no
// temperature word: it misses none.
bool missesPressureWord(const CalibrationEntry& entry);
bool missesTemperatureWord(const CalibrationEntry& entry);
// An RTD entry's element temperature where its output is `output` (the
// transmitter is linear in temperature over its input range); none for an
// entry that kept no input range, or whose range has no span.
std::optional<double> elementCelsius(const CalibrationEntry& entry, double output);
// A word as records show it: its value when collected from the chip; else
// the value marked "*", or "" where the box held none (never a 0).
std::string wordText(std::int32_t value, bool collected);
// How many of its points are check points (not adjustment points).
std::size_t checkPointCount(const AsLeftResult& result);

// The failure texts appends give.
inline constexpr std::string_view kHistoryNotOpen = "校准历史无法保存：数据库未打开。";
inline constexpr std::string_view kHistoryWriteFailed = "校准历史保存失败：";
inline constexpr std::string_view kHistoryFileInUse = "数据库正被其他程序使用，等待超时。";
inline constexpr std::string_view kHistoryNoEntry = "校准历史中没有这条记录。";

}  // namespace rm::records
