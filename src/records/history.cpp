/*
 * Turns history values into the texts and figures that records show: names for the enums, ISO
 * times, worst errors, missing words and point counts. The functions share no state and work from
 * their arguments alone, except the one that reloads entries from the store to join them with
 * their as-left results.
 */
#include "history.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace rm::records {

std::string_view kindText(CalibrationKind kind)
{
    switch (kind) {
    case CalibrationKind::Calibration: return "校准";
    case CalibrationKind::RtdCalibration: return "RTD校准";
    case CalibrationKind::AlgorithmTest: return "算法测试";
    case CalibrationKind::RangeMigration: return "量程迁移";
    }
    return "";
}

std::string_view outcomeText(CalibrationOutcome outcome)
{
    switch (outcome) {
    case CalibrationOutcome::Written: return "已写入";
    case CalibrationOutcome::BurnFailed: return "固化失败";
    case CalibrationOutcome::Stopped: return "已停止";
    }
    return "";
}

std::string_view sourceText(AsLeftSource source)
{
    switch (source) {
    case AsLeftSource::Check: return "出厂核验";
    case AsLeftSource::RtdVerification: return "RTD 自动检验2";
    }
    return "";
}

std::string localDateTime(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    // The argument order is the reverse of localtime_r. Both fill the caller's own tm, not the
    // shared one localtime returns.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[32];
    // The text takes 19 characters for a four-digit year, well within the buffer; strftime would
    // return 0, and so an empty string, if it did not fit.
    const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, size);
}

double worstPredictedError(const CalibrationEntry& entry)
{
    double worst = 0.0;
    // The sign is dropped before comparing: +0.0019 and -0.0038 give 0.0038.
    for (const HistoryPoint& p : entry.points) worst = std::max(worst, std::fabs(p.predictedErrorPercent));
    return worst;
}

std::string_view verdictText(AsLeftVerdict verdict)
{
    switch (verdict) {
    case AsLeftVerdict::Pass: return "合格";
    case AsLeftVerdict::Fail: return "不合格";
    case AsLeftVerdict::Indeterminate: return "不确定";
    }
    // An unknown verdict reads as failed, where the other texts fall back to empty, so it cannot
    // pass for a good result.
    return "不合格";
}

double worstAsLeftError(const AsLeftResult& result)
{
    double worst = 0.0;
    for (const AsLeftPoint& p : result.points) worst = std::max(worst, std::fabs(p.errorPercent));
    return worst;
}

bool missesPressureWord(const CalibrationEntry& entry)
{
    // One such point is enough; an entry without points misses none.
    return std::any_of(entry.points.begin(), entry.points.end(), [](const HistoryPoint& p) { return !p.padcCollected; });
}

bool missesTemperatureWord(const CalibrationEntry& entry)
{
    if (entry.kind == CalibrationKind::RtdCalibration) return false;
    return std::any_of(entry.points.begin(), entry.points.end(), [](const HistoryPoint& p) { return !p.tadcCollected; });
}

std::optional<double> elementCelsius(const CalibrationEntry& entry, double output)
{
    const double span = entry.rangeHigh - entry.rangeLow;
    // The zero span is excluded before the division below.
    if (!entry.rtdInput || span == 0.0) return std::nullopt;
    // The output becomes a percentage of the range first: 8 mA on 4..20 mA is 4 / 16, so 25 % of
    // the element's input range.
    return board::inputCelsius(*entry.rtdInput, (output - entry.rangeLow) / span * 100.0);
}

std::string wordText(std::int32_t value, bool collected)
{
    if (collected) return std::to_string(value);
    // A collected 0 shows as "0", an uncollected 0 as empty and an uncollected 1200 as "1200*".
    return value == 0 ? std::string() : std::to_string(value) + '*';
}

std::size_t checkPointCount(const AsLeftResult& result)
{
    std::size_t n = 0;
    for (const AsLeftPoint& p : result.points)
        if (!p.adjustment) ++n;
    return n;
}

std::vector<HistoryRecord> recordsOf(HistoryStore& store, std::vector<CalibrationEntry> entries)
{
    std::vector<HistoryRecord> records;
    records.reserve(entries.size());
    for (CalibrationEntry& e : entries) {
        std::optional<HistoryRecord> r = store.loadEntry(e.id);
        // The stored copy replaces the one passed in. Only when the store gives none is the passed
        // entry moved into the record, so the result keeps its length and order.
        records.push_back(r ? std::move(*r) : HistoryRecord{std::move(e), {}});
    }
    return records;
}

}  // namespace rm::records
