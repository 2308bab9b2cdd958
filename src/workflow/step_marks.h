// Step marks: the back colour of a step's button says how the step went:
// green done, red failed (the chip or tool did not answer, or a check
// failed), button face not done. Several steps set other steps' marks back
// to the button face when their work starts over.
#pragma once

#include <initializer_list>
#include <string_view>

#include "controls/color.h"

namespace rm::ui {
class CommandButton;
class Window;
}  // namespace rm::ui

namespace rm::workflow {

enum class Step {
    Activate,        // "激活通信"
    ReadAll,         // "全读数据"
    DacCalibration,  // "DAC校准"
    AutoGain,        // "自动增益"
    ApplySettings,   // "应用设置"
    Burn,            // "数据固化"
    ComputeWrite,    // "计算写入"
};

// The button that carries the step's mark.
std::string_view stepButton(Step step);

class StepMarks {
public:
    explicit StepMarks(ui::Window& main) : main_(main) {}

    void set(Step step, ui::Color color);
    void done(Step step) { set(step, ui::kGreen); }
    void failed(Step step) { set(step, ui::kRed); }
    void clear(Step step) { set(step, ui::kButtonFace); }
    void clear(std::initializer_list<Step> steps)
    {
        for (Step s : steps) clear(s);
    }
    bool isDone(Step step) const;

private:
    ui::CommandButton& button(Step step) const;
    ui::Window& main_;
};

}  // namespace rm::workflow
