// Step marks: how each step went, kept here and shown as the back colour of
// the step's button: green done, red failed (the chip or tool did not
// answer, or a check failed), button face not done. Several steps set other
// steps' marks back to "not done" when their work starts over.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

namespace rm::ui {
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
inline constexpr int kStepCount = 7;

enum class Mark { NotDone, Done, Failed };

// The button that carries the step's mark.
std::string_view stepButton(Step step);

class StepMarks {
public:
    explicit StepMarks(ui::Window& main) : main_(main) {}

    void set(Step step, Mark mark);
    void done(Step step) { set(step, Mark::Done); }
    void failed(Step step) { set(step, Mark::Failed); }
    void clear(Step step) { set(step, Mark::NotDone); }
    void clear(std::initializer_list<Step> steps)
    {
        for (Step s : steps) clear(s);
    }
    Mark mark(Step step) const { return marks_[static_cast<std::size_t>(step)]; }
    bool isDone(Step step) const { return mark(step) == Mark::Done; }

private:
    ui::Window& main_;
    std::array<Mark, kStepCount> marks_{};
};

}  // namespace rm::workflow
