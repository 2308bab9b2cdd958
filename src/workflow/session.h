// One board's run, as a front end drives it. The session holds the run
// state of the board (the memory image is the chip's truth, the marks, the
// latest readings, the points handed to the solver) and offers the
// operator's actions as calls that end with an Outcome: done, or failed
// with the message the operator was shown. The production line drives a
// session per station without a window; no action waits on a dialog.
//
//   Session& s = program.session();
//   if (auto r = s.selectTarget(board::Target::Current); !r) return r;
//   if (auto r = s.setEndValues(4.0, 20.0); !r) return r;
//   if (auto r = s.activate(); !r) return r;          // "激活通信"
//   if (auto r = s.calibrateDac(); !r) return r;      // "DAC校准"
//   if (auto r = s.recommend(Excitation::ConstantCurrent); !r) return r;
//   if (auto r = s.applySettings(); !r) return r;     // "应用设置"
//   ... the top pressure applied ...
//   if (auto r = s.autoGain(); !r) return r;          // "自动增益"
//   s.planPoints({.temperatures = {25}, .standardValues = {4, 20}});
//   ... each point applied, s.runFor(kAdcPollMs) until the reading settles ...
//   if (auto r = s.collect(0, 0); !r) return r;       // "采集"
//   auto written = s.computeAndWrite();               // "计算写入"
//
// The session's work is that of the steps composed for the board
// (steps.h); it reaches them only through their interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/targets.h"
#include "link/tool_link.h"
#include "services/scheduler.h"
#include "workflow/outcome.h"
#include "workflow/run_state.h"
#include "workflow/steps.h"

namespace rm::workflow {

// "恒流" or "恒压": how the sensor bridge is excited.
enum class Excitation { ConstantCurrent, ConstantVoltage };

// The calibration grid of a run: one row per set temperature (1..3), one
// column per standard output value (2..4), the columns in rising pressure.
struct PointPlan {
    std::vector<double> temperatures;
    std::vector<double> standardValues;
};

inline constexpr const char* kMessageRtdTargetNeedsWindow = "热电阻输出请在热电阻窗口校准";
inline constexpr const char* kMessageTargetNotMarked = "输出类型未选中";
inline constexpr const char* kMessageEndValueRefused = "输出端点值未被接受";
inline constexpr const char* kMessagePlanRefused = "标定点数不合适";

class Session {
public:
    // `lastWord` tells what the operator was shown last (a message box), for
    // an action that failed without a message of its own.
    Session(StepLinks& links, RunState& state, link::ToolLink& link, services::Scheduler& scheduler,
            std::function<std::string()> lastWord = {});

    // The run's state and the chip's image as the session holds them.
    const RunState& state() const { return state_; }
    // Who is signed in, as the front end found them (their password
    // checked there); every record of the run names them. Empty: nobody.
    void setOperator(std::string name) { state_.operatorName = std::move(name); }
    // The newest PADC reading (the mean the "采集" buttons collect).
    std::int32_t latestPadc() const { return state_.latestPadc; }
    // The ADC poll runs.
    bool polling() const;

    // The output target, as its button selects it. An RTD element is
    // calibrated in the RTD window, which a session does not open: refused.
    Outcome selectTarget(board::Target target);
    // The marked target's output end values, as typed into their boxes.
    Outcome setEndValues(double low, double high);
    Outcome activate();                       // "激活通信"
    Outcome calibrateDac();                   // "DAC校准"
    // "恒流" / "恒压", then "推荐值".
    Outcome recommend(Excitation excitation);
    // The low clamp at its lowest entry: a voltage output whose low end lies
    // below the start-up clamp.
    void lowestLowClamp();
    Outcome applySettings();                  // "应用设置"
    Outcome autoGain();                       // "自动增益" (the top pressure applied)
    // The grid's counts, standard values and set temperatures.
    Outcome planPoints(const PointPlan& plan);
    Outcome collect(int row, int column);     // a cell's "采集"
    Outcome collectTemperatureWord(int row);  // the row's temperature word
    ComputationOutcome computeAndWrite();     // "计算写入"

    // The ADC poll on (every kAdcPollMs), and its mean started over.
    void startPolling();
    void restartAverage();
    // Lets the periodic work run for `ms`.
    void runFor(int ms) { scheduler_.runFor(ms); }
    // A read of the chip's status register answers.
    bool chipAnswers();

private:
    // What the operator was shown last, or `fallback` when nothing.
    std::string lastWordOr(const char* fallback) const;
    Outcome explained(Outcome outcome) const;

    StepLinks& links_;
    RunState& state_;
    link::ToolLink& link_;
    services::Scheduler& scheduler_;
    std::function<std::string()> lastWord_;
};

}  // namespace rm::workflow
