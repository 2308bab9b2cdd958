#include "history_csv.h"

#include <charconv>
#include <cmath>

namespace rm::records {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader =
    "编号,芯片ID,时间,版本,类型,输出目标,量程低,量程高,单位,满度,行,列,温度,标准值,PADC,TADC,预测输出,预测误差%FS,"
    "结果,容差%FS,预测合格";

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

}  // namespace

std::string plainNumber(double value)
{
    if (std::isnan(value)) return "NaN";
    if (value == 0.0) return "0";  // also -0
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string historyCsv(std::span<const CalibrationEntry> entries)
{
    std::string out(kBom);
    out += kHeader;
    out += "\r\n";
    for (const CalibrationEntry& e : entries) {
        const std::string head = std::to_string(e.id) + ',' + field(e.chipId) + ',' + field(e.dateTime) + ',' +
                                 field(e.edition) + ',' + field(kindText(e.kind)) + ',' + field(e.targetName) + ',' +
                                 plainNumber(e.rangeLow) + ',' + plainNumber(e.rangeHigh) + ',' + field(e.rangeUnit) +
                                 ',' + plainNumber(e.fullScale) + ',';
        const std::string tail = ',' + field(outcomeText(e.outcome)) + ',' + plainNumber(e.tolerancePercent) + ',' +
                                 (e.withinTolerance ? "是" : "否") + "\r\n";
        if (e.points.empty()) {
            out += head + ",,,,,,," + tail;
            continue;
        }
        for (const HistoryPoint& p : e.points) {
            out += head;
            out += std::to_string(p.row) + ',' + std::to_string(p.column) + ',' + plainNumber(p.temperature) + ',' +
                   plainNumber(p.standard) + ',' + std::to_string(p.padc) + ',' + std::to_string(p.tadc) + ',' +
                   plainNumber(p.predicted) + ',' + plainNumber(p.predictedErrorPercent);
            out += tail;
        }
    }
    return out;
}

}  // namespace rm::records
