// Steps 1 and 2 of the RTD window and its live display:
//
//   "电流输出" / "电压输出"  Option_MA / Option_VOUT   the tool's output path for
//                            the element the window was opened for, and,
//                            through the main window's steps, the target
//                            marks, meters, presets, clamps and point count;
//                            the window's range, span and units
//   Text1(0), Text1(1)       temperature range; a change sets the input
//                            resistance of that end (Textsd)
//   Text2(0), Text2(1)       output span; a change is copied into the main
//                            window's output end values
//   Label7 -> Label8, Label9 the meter reading it shows (liveOutput) as temperature
//                            and element resistance
//   Label11 -> Label12       the resistance unit (Ω or KΩ) step 1 shows, and
//                            the converter's beside it
//
// Input resistances from the range: a PT1000 end is its element resistance
// (kΩ) plus 0.01; a PT100 end is its element resistance rounded to the
// nearest 10 Ω (halves up) plus 0.01 Ω, so that a fixed resistor box can
// supply it. Step 1 sets the PT1000 ends to the element resistance exactly.
#pragma once

#include <optional>

#include "workflow/context.h"

namespace rm::ui {
class Label;
class TextBox;
}  // namespace rm::ui

namespace rm::rtd {

inline constexpr const char* kStatusCurrentMode = "已选择电流模式。";
inline constexpr const char* kMessagePt1000Limit = "校验仪在PT1000模式时最大量程是630度";
inline constexpr const char* kMessageGeneratorMax = "信号发生器最大是800度，所以如果需要信号发生器校准，请重新设置";
inline constexpr const char* kMessageGeneratorMin = "信号发生器最大是-200度，所以如果需要信号发生器校准，请重新设置";

inline constexpr double kPt1000MaxCelsius = 630.0;
inline constexpr double kGeneratorMaxCelsius = 800.0;
inline constexpr double kGeneratorMinCelsius = -200.0;
inline constexpr int kSelectLimitMs = 800;

// The input resistance of a range end as a range change sets it.
double inputResistance(double celsius, bool pt1000);

class RtdSetup final {
public:
    // `ctx` is on the RTD window.
    explicit RtdSetup(const workflow::Context& ctx);
    RtdSetup(const RtdSetup&) = delete;
    RtdSetup& operator=(const RtdSetup&) = delete;

    void currentOutput();
    void voltageOutput();
    void rangeChanged(int end);
    void spanChanged(int end);
    void liveOutputChanged();

private:
    void currentPt100();
    void currentPt1000();
    void voltagePt100();
    void voltagePt1000();
    // Step 1's tail: unit, range 0..100, the input resistances from it and
    // the resistance output's unit and first value.
    void resetRange(const char* unit);
    void holdMeters(bool current);
    void mark(std::optional<board::Target> electrical, std::optional<board::Target> rtd);
    static std::optional<board::Target> withoutFiveVolt(std::optional<board::Target> electrical);
    // The element the window was opened for.
    std::optional<board::Target> element() const;
    bool pt1000() const;

    workflow::Context ctx_;
};

}  // namespace rm::rtd
