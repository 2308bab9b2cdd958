// The output target of the calibration (step 2 of the main page): which
// output the board is calibrated for (the table is in
// board/targets.h). The choice is the run state's target marks; the
// buttons show them. The tool is told which measuring path to switch in,
// the meter polls follow the target's kind and the clamp lists are rebuilt
// for its full scale.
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

#include "ui/ui.h"
#include "workflow/context.h"

namespace rm::calibration {

using board::Target;
using board::TargetInfo;
using board::targetsOf;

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
    void setMarks(const board::TargetMarks& marks) override;
    void setEndValue(bool voltage, int end, const std::string& text) override;
    // Start-up: presses the button of the stored record code. An electrical
    // target is marked green first and then selected; an RTD target is
    // selected (which opens the RTD window modal). Any other code: nothing.
    void pressStored(int recordCode);
    // "保存": sends the four end values and "A_V_SAVE!" to the tool.
    void saveEndValues();

    // Queries, all from the run state's marks (rules in board/targets.h).
    bool marked(Target target) const override;
    bool currentKind() const override;
    bool voltageKind() const override;
    double fullScaleFactor() const override;
    double outputFullScale() const override;
    int recordCode() const override;
    bool anyTargetMarked() const override;
    std::optional<double> clampDisplayFactor() const override;
    std::optional<double> clampHighFactor() const override;
    std::optional<double> clampLowFactor() const override;
    std::string endValue(bool voltage, int end) const override;

private:
    const TargetInfo* row(Target target) const;
    // The buttons drawn from the marks.
    void showMarks();
    void selectElectrical(const TargetInfo& target);
    void selectRtd(const TargetInfo& target);
    void installEndValueHandlers();
    void sendEndValue(rm::ui::TextBox& box, const std::string& key, std::int32_t limitMs);

    workflow::Context ctx_;
    rm::ui::Window& window_;
    std::span<const TargetInfo> targets_;
    bool hasRtdWindow_;  // every electrical selection hides it
};

}  // namespace rm::calibration
