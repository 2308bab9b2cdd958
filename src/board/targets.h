// The board's outputs: which targets each edition offers, what an output
// of full scale means on each, and how far a reading is off its standard.
// (The chip's number formats are in registers.h.)
//
// Output targets. Each edition offers its targets in record-code order:
//
//   button            caption   tool command  meter     clamp F  record code
//   Command_juedui_v  5V绝对    AVS_VO2       voltage   5        0
//   Command_dianliu   电流      AVS_MA0       current   24       1
//   Command_bili_v    5V比例    AVS_VO1       voltage   5        2
//   Command_10V       10V       AVS_VO3       voltage   11       3
//   Command_PT100     PT100     -             RTD       -        4   (standard edition)
//   Command_PT1000    PT1000    -             RTD       -        5   (standard edition)
//   Command_juedui_v3 3V绝对    AVS_VO2       voltage   3.3      4   (3V edition)
//
// The electrical targets exclude one another; an RTD mark (PT100 or PT1000)
// may stand beside one of them: the RTD window's current output marks
// 电流 beside it, its voltage output 10V.
//
// Full scale. What an output of f = 1 means, in the output's unit; the
// standard values are divided by it and range migration scales by it:
//
//   marks                                   output full scale
//   电流, or PT100/PT1000 without 10V       24 mA
//   5V绝对, 5V比例                          5.03 V
//   10V (alone or beside PT100/PT1000)      11 V
//   3V绝对                                  3.3 V
//
// The standard edition's coefficient write takes a voltage output's full
// scale from the DAC calibration's high-point reading instead: 5.03 for a
// reading up to 5 V, 11 above (a 4.9 V high point gives 5.03, 9.2 V gives 11).
//
// Worked number: 0..10 V migrated to 2..8 V on the RTD window's voltage
// output (PT100 beside 10V) uses F = 11: OFF' = (10·2 − 0·8)/(11·1·10) = 0.1818.
//
// Error in % of span. A reading against its standard value, over the span
// of the range (its high end minus its low end, not the full scale):
//   error = (reading − standard) / span × 100
// 12.008 mA against 12 mA on a 4..20 mA range (span 16) is +0.05 %.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "board/edition.h"

namespace rm::board {

inline constexpr double kCurrentFullScale = 24.0;  // mA: the current output at f = 1

enum class Target { Absolute5V, Current, Ratio5V, Volt10, Pt100, Pt1000, Absolute3V };

struct TargetInfo {
    Target target;
    std::string_view button;
    std::string_view caption;
    std::string_view command;  // tool command; empty for the RTD targets
    bool voltage;              // measured by the voltmeter
    double clampFactor;        // factor of the rebuilt clamp lists; 0: lists untouched
    int recordCode;            // field "输出类型" of the calibration record
};

// The targets of an edition, in record-code order.
std::span<const TargetInfo> targetsOf(const Edition& edition);
// The row of `target` in the edition's table; null when the edition has none.
const TargetInfo* targetInfo(const Edition& edition, Target target);

bool isRtd(Target target);

// Which targets are marked: at most one electrical and at most one RTD.
struct TargetMarks {
    std::optional<Target> electrical;
    std::optional<Target> rtd;

    bool marked(Target t) const { return electrical == t || rtd == t; }
    bool any() const { return electrical.has_value() || rtd.has_value(); }
    // 电流, PT100 or PT1000 marked.
    bool currentKind() const { return electrical == Target::Current || rtd.has_value(); }
    // Not current kind, or 10V marked.
    bool voltageKind() const { return !currentKind() || electrical == Target::Volt10; }
    bool operator==(const TargetMarks&) const = default;
};

// One target marked alone.
TargetMarks marking(Target target);

// The factor the clamp bytes are shown with: the electrical mark decides
// (24, 5, 5.03, 11, 3.3); an RTD mark alone 24; 0 with nothing marked.
double clampFactor(const TargetMarks& marks);
// The output full scale of the table above; 0 with nothing marked.
double outputFullScale(const TargetMarks& marks);
// A voltage output's full scale from the DAC calibration's high point.
double voltageFullScaleOfDacHigh(double highReading);
// The output a DAC calibration measures and trims: 电流 for every mark of
// the current kind, else the voltage target itself (each has its own
// reference or range); nothing with nothing marked.
std::optional<Target> dacOutput(const TargetMarks& marks);
// Record code of the marks: an RTD mark first (it names the workflow), else
// the electrical one; −1 with nothing marked.
int recordCode(const Edition& edition, const TargetMarks& marks);

// The error of a reading in % of the range's span (see above). The span
// must be positive; callers without one decide what to show.
double spanErrorPercent(double reading, double standard, double span);

// The list indexes an RTD element's settings take on the main page.
struct RtdPresets {
    int rate;     // Combo_odr_p_set
    int gain;     // Combo_GAIN_P
    int current;  // Combo_IEXC1, Combo_IEXC2
};
inline constexpr RtdPresets kPt100Presets{.rate = 9, .gain = 7, .current = 5};   // 10 Hz, gain 24, 250 uA
inline constexpr RtdPresets kPt1000Presets{.rate = 9, .gain = 5, .current = 1};  // 10 Hz, gain 12, 50 uA
inline const RtdPresets& rtdPresets(Target element) { return element == Target::Pt1000 ? kPt1000Presets : kPt100Presets; }

}  // namespace rm::board
