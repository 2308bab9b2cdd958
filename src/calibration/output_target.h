// The output target of the calibration (step 2 of the main page): which
// output the board is calibrated for. The choice lives only in the green
// mark of the target's button; the tool is told which measuring path to
// switch in, the meter polls follow the target's kind and the clamp lists
// are rebuilt for its full scale.
//
//   button            caption   tool command  kind     clamp F  record code
//   Command_juedui_v  5V绝对    AVS_VO2       voltage  5        0
//   Command_dianliu   电流      AVS_MA0       current  24       1
//   Command_bili_v    5V比例    AVS_VO1       voltage  5        2
//   Command_10V       10V       AVS_VO3       voltage  11       3
//   Command_PT100     PT100     -             RTD      -        4   (standard edition)
//   Command_PT1000    PT1000    -             RTD      -        5   (standard edition)
//   Command_juedui_v3 3V绝对    AVS_VO2       voltage  3.3      4   (3V edition)
//
// The four electrical targets (five in the 3V edition) exclude one another
// and clear the RTD marks; PT100 and PT1000 exclude only each other, so an
// RTD mark may stand beside an electrical one.
//
// The same frame holds the output end values that the tool keeps
// (Text_bs_vjl, Text_bs_vjh, Text_bs_ajl, Text_bs_ajh), "保存" that stores
// them in the tool, and "脱机" that opens the offline-defaults dialog.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "controls/ui.h"
#include "workflow/context.h"

namespace rm::calibration {

using workflow::Target;

struct TargetSpec {
    Target target;
    std::string_view button;
    std::string_view caption;
    std::string_view command;  // tool command; empty for the RTD targets
    bool voltage;              // measured by the voltmeter
    double clampFactor;        // factor of the rebuilt clamp lists; 0: lists untouched
    int recordCode;            // field "输出类型" of the calibration record
};

// The targets of an edition, in record-code order.
std::span<const TargetSpec> targetsOf(const rm::Edition& edition);

inline constexpr std::int32_t kSelectLimitMs = 800;
inline constexpr std::int32_t kEndValueLimitMs = 300;   // leaving a current end-value box
inline constexpr std::int32_t kSaveLimitMs = 400;       // each command of "保存"
inline constexpr int kSavePauseMs = 100;
inline constexpr double kMaxVoltageEnd = 11.0;
inline constexpr const char* kMessageVoltageEnd = "电压满度数据设置范围不合适，请修改";
inline constexpr const char* kVoltageEndDefault = "10";

class OutputTarget final : public workflow::TargetQueries, public workflow::TargetSelection {
public:
    // Finds the target buttons, end-value boxes, readouts and meter timers of
    // the main window by name, installs the click and change handlers and
    // answers the target queries of the other steps.
    explicit OutputTarget(const workflow::Context& ctx);
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // The click of a target's button.
    void select(Target target) override;
    // Start-up: presses the button of the stored record code. An electrical
    // target is marked green first and then selected; an RTD target is
    // selected (which opens the RTD window modal). Any other code: nothing.
    void pressStored(int recordCode);
    // "保存": sends the four end values and "A_V_SAVE!" to the tool.
    void saveEndValues();

    // Queries, all from the button marks.
    bool marked(Target target) const override;
    // 电流, PT100 or PT1000 marked (some readers also require 10V unmarked:
    // they ask marked(Target::Volt10) themselves).
    bool currentKind() const override;
    // Not current kind, or 10V marked.
    bool voltageKind() const override;
    // The marked target's full-scale factor: 24 for 电流, 5 for 5V绝对, 5.03
    // for 5V比例, 11 for 10V, 3.3 for 3V绝对; 24 for an RTD mark alone. The
    // electrical mark decides when an RTD mark stands beside it. 0 with no
    // target marked.
    double fullScaleFactor() const override;
    // Record code of the marked target: an RTD mark first (it names the
    // workflow), else the electrical one; −1 with no target marked.
    int recordCode() const override;
    bool anyTargetMarked() const override;
    std::optional<double> clampDisplayFactor() const override;
    std::optional<double> clampHighFactor() const override;
    std::optional<double> clampLowFactor() const override;

private:
    rm::ui::CommandButton& button(Target target) const;
    const TargetSpec* row(Target target) const;
    void selectElectrical(const TargetSpec& target);
    void selectRtd(const TargetSpec& target);
    void installEndValueHandlers();
    void sendEndValue(rm::ui::TextBox& box, const std::string& key, std::int32_t limitMs);

    workflow::Context ctx_;
    rm::ui::Window& window_;
    std::span<const TargetSpec> targets_;
    bool hasRtdWindow_;  // every electrical selection hides it
};

}  // namespace rm::calibration
