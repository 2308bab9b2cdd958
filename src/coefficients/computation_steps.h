// The pieces that the coefficient write ("计算写入") and the algorithm test
// ("测试算法") share: the start of the computation, the calibration grid,
// the pre-scaling writes, the point arrays, the coefficient writes and the
// neutral output scaling with the refresh of the page.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "coefficients/coefficient_codec.h"
#include "workflow/context.h"

namespace rm::ui {
class CommandButton;
class Window;
}  // namespace rm::ui

namespace rm::coefficients {

inline constexpr const char* kMessageNoTarget = "没有选择校准模式，请重新选择校准模式";
inline constexpr const char* kMessageNoReadings = "没有采集值。";
inline constexpr const char* kStatusReadFailed = "读取失败，不能连接变送器！";
inline constexpr const char* kMessagePointCount = "温度点数或压力点数不对，请重新选择后再计算。";
inline constexpr const char* kMessageStandardNotNumber = "个压力点的标准值不是数字，请检查后再计算。";
inline constexpr const char* kMessageReadingNotNumber = "个压力点的采集值不是数字，请重新采集后再计算。";

// Time limits (ms).
inline constexpr std::int32_t kStartLimitMs = 500;           // "OWISTART" of the coefficient write
inline constexpr std::int32_t kAlgorithmStartLimitMs = 400;  // "OWISTART" of the algorithm test
inline constexpr std::int32_t kLinkTestLimitMs = 400;
inline constexpr std::int32_t kReadBackLimitMs = 350;

inline constexpr int kProgressStarted = 30;
inline constexpr int kProgressPreScaled = 80;
inline constexpr int kProgressWritten = 130;
inline constexpr int kProgressMax = 255;

// What the calibration grid holds, read once per click.
struct GridValues {
    int rows = 0;
    int columns = 0;
    std::array<double, 4> standard{};
    std::array<double, 3> temperature{};
    std::array<std::array<double, 4>, 3> readings{};
    double low() const { return readings[0][0]; }
    // The reading of the last pressure point of row 0.
    double high() const;
};
GridValues readGrid(const workflow::PointTable& cells);

// The start of a computation: ADC poll stopped, progress bar to 255,
// "OWISTART", RUN_MODE 0, the 计算写入 mark cleared; the link test
// "OWIR-00-00" ("Err": status, "全读数据" enabled, 计算写入 red); then a
// target that `targetAccepted` accepts (else its message), 计算写入
// disabled, a reading in Text_temp_0(0) (else its message and 计算写入
// enabled again). Failed when the computation has ended; the progress bar
// is then back at 0.
workflow::Outcome beginComputation(const workflow::Context& ctx, services::ProgressSink& progress,
                                   bool (*targetAccepted)(const workflow::TargetQueries&),
                                   std::int32_t startLimitMs = kStartLimitMs);

// Why the calibration grid cannot be computed, before anything reaches the
// chip: point counts outside the model table, no first reading ("没有采集值。"),
// or a standard value or reading of the counted cells that is not wholly a
// number (empty, or "2O.000"); the message names the cell.
std::optional<std::string> gridProblem(const workflow::PointTable& cells);

// GIG_GAIN, PRE_OFFSET and PRE_GAIN written, the last two read back.
void writePreScaling(link::ToolLink& link, workflow::MemoryImage& image, const PreScaling& p);

// The point arrays cleared and filled from the grid: point (row k, column j)
// at index j + columns * k, target standard value / divisor. Returns the
// number of points.
int buildPoints(workflow::CalibrationPoints& points, const GridValues& grid, const PreScaling& p, double divisor);

// The coefficient's code into its two registers, written; OFFSET and SENS
// read back.
void writeCoefficient(link::ToolLink& link, workflow::MemoryImage& image, Coefficient c, double value);

// Output scaling back to neutral: OFF 0 ("0.00000"), S 1.0 ("1.00000"), and
// the new-range boxes HP1, LP1, 新OFF:, 新S: emptied.
void neutralOutputScaling(const workflow::Context& ctx);

// After the writes: the grid and the option controls show the image again,
// Combo_raw_p to its first entry, Combo_odr_p_shidi to Combo_odr_p_set.
void showWrittenImage(const workflow::Context& ctx);

}  // namespace rm::coefficients
