/*
 * Turns history records into one CSV text held in memory; writing it to disk is left to the
 * caller. Each record's entry columns are built once as a prefix, and each calibration or as-left
 * point adds its own columns behind that prefix. Text goes through a quoting helper and numbers
 * through locale-free conversions, so a decimal comma can never split a field. Every row has to
 * fill the same 37 columns as the header.
 */
#include "history_csv.h"

#include <charconv>
#include <cmath>

namespace rm::records {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The three string pieces hold 16 entry columns, 8 check columns and 13 point columns. historyCsv
// builds its rows from the same three groups, so a column added here needs its value or an empty
// field in every row it writes.
constexpr std::string_view kHeader =
    "编号,芯片ID,时间,版本,类型,输出目标,量程低,量程高,单位,满度,结果,容差%FS,预测合格,输入元件,输入下限℃,输入上限℃,"
    "数据,核验次,核验时间,工位,操作员,核验结论,核验容差%FS,不确定度%FS,"
    "点类型,行,列,温度℃,压力kPa,电阻Ω,标准值,PADC,TADC,预测输出,预测误差%FS,实测输出,实测误差%FS";
constexpr int kDecimals = 4;

// Quotes only where CSV needs it, doubling inner quotes: a"b becomes "a""b".
std::string field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// An RTD entry's element and input range; three empty fields otherwise.
std::string rtdInputFields(const std::optional<board::RtdInput>& input)
{
    if (!input) return ",,";
    return std::string(input->pt1000 ? "PT1000," : "PT100,") + plainNumber(input->lowCelsius) + ',' +
           plainNumber(input->highCelsius);
}

}  // namespace

std::string plainNumber(double value)
{
    if (std::isnan(value)) return "NaN";
    if (value == 0.0) return "0";  // also -0
    // The shortest form of a double takes at most 24 characters, so 40 always suffice.
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string historyCsv(std::span<const HistoryRecord> records)
{
    // Fixed four decimals. A small negative that rounds to nothing, such as -0.00004, comes out as
    // "-0.0000"; it holds only '-', '0' and '.', so its sign is dropped and "0.0000" is written.
    const auto four = [](double v) {
        if (!std::isfinite(v)) return plainNumber(v);
        char text[64];
        const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, kDecimals);
        std::string out = ec == std::errc() ? std::string(text, end) : std::string();
        return out.find_first_not_of("-0.") == std::string::npos && !out.empty() && out[0] == '-' ? out.substr(1) : out;
    };
    std::string out(kBom);
    out += kHeader;
    out += "\r\n";
    for (const HistoryRecord& r : records) {
        const CalibrationEntry& e = r.entry;
        const std::string head = std::to_string(e.id) + ',' + field("=\"" + e.chipId + "\"") + ',' + field(e.dateTime) +
                                 ',' + field(e.edition) + ',' + field(kindText(e.kind)) + ',' + field(e.targetName) +
                                 ',' + plainNumber(e.rangeLow) + ',' + plainNumber(e.rangeHigh) + ',' +
                                 field(e.rangeUnit) + ',' + plainNumber(e.fullScale) + ',' +
                                 field(outcomeText(e.outcome)) + ',' + plainNumber(e.tolerancePercent) + ',' +
                                 (e.withinTolerance ? "是" : "否") + ',' + rtdInputFields(e.rtdInput) + ',';
        // Stored rows and columns count from 0. A negative column means the point lies on no
        // calibrated column, and its field stays empty.
        const auto place = [](int row, int column) {
            return std::to_string(row + 1) + ',' + (column >= 0 ? std::to_string(column + 1) : std::string());
        };
        // Who calibrated stands in the operator's column of the entry's rows.
        const std::string calibrated =
            "校准,,,," + field(e.operatorName.empty() ? kNoOperatorText : e.operatorName) + ",,,,";
        // Twelve commas make the 13 point columns empty, keeping the row at 37 fields.
        if (e.points.empty()) out += head + calibrated + ",,,,,,,,,,,,\r\n";
        for (const HistoryPoint& p : e.points) {
            out += head + calibrated + "校准点," + place(p.row, p.column) + ',' + plainNumber(p.temperature) + ",,," +
                   four(p.standard) + ',' + wordText(p.padc, p.padcCollected) + ',' + wordText(p.tadc, p.tadcCollected) + ',' +
                   four(p.predicted) + ',' + four(p.predictedErrorPercent) + ",,\r\n";
        }
        // Numbered by position in asLeft, from 1. A check without points adds no line.
        for (std::size_t n = 0; n < r.asLeft.size(); ++n) {
            const AsLeftResult& a = r.asLeft[n];
            const std::string check = "核验," + std::to_string(n + 1) + ',' + field(a.dateTime) + ',' + field(a.station) +
                                      ',' + field(a.operatorName.empty() ? kNoOperatorText : a.operatorName) + ',' +
                                      field(verdictText(a.verdict)) + ',' + plainNumber(a.tolerancePercent) + ',' +
                                      plainNumber(a.uncertaintyPercent) + ',';
            for (const AsLeftPoint& p : a.points) {
                // The five commas after the standard value skip PADC, TADC and the two predicted
                // columns, which belong to calibration rows.
                out += head + check + (p.adjustment ? "校准点," : "核验点,") + place(p.row, p.column) + ',' +
                       plainNumber(p.temperature) + ',' + (p.pressureKpa ? plainNumber(*p.pressureKpa) : std::string()) +
                       ',' + (p.resistanceOhms ? plainNumber(*p.resistanceOhms) : std::string()) + ',' +
                       four(p.standard) + ",,,,," + four(p.measured) + ',' + four(p.errorPercent) + "\r\n";
            }
        }
    }
    return out;
}

}  // namespace rm::records
