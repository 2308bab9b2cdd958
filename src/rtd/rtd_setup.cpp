/*
 * Wires the RTD window's controls to the shared workflow state and switches the tool between
 * current and voltage output. Choosing an output sends the tool a select command, then updates
 * marks, meters, presets, clamp lists and points through ctx_.links, and ends in resetRange. Edits
 * of range or span go into the state first; rangeChanged and spanChanged then carry them on to the
 * input resistances and the main window's end values. The live display uses the same stored range
 * and span to turn a meter reading back into a temperature.
 */
#include "rtd/rtd_setup.h"

#include <cmath>
#include <string>
#include <string_view>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "rtd/rtd_conversion.h"

namespace rm::rtd {

namespace {

using rm::ui::TextBox;
using board::Target;

using workflow::Meter;
constexpr int kFourPressurePoints = 2;  // Combo_jz_ylnum entry "4"

double roundTo4(double v) { return std::round(v * 1e4) / 1e4; }

}  // namespace

double inputResistance(double celsius, bool pt1000)
{
    // An element at 138.5 ohms gives floor(143.5 / 10) * 10 + 0.01 = 140.01. A PT1000 is not put
    // on the 10 ohm grid: 1.385 becomes 1.395. The last rounding clears the binary residue of the
    // addition.
    const double r = wdtodz(celsius, pt1000);
    if (pt1000) return roundTo4(r + 0.01);
    return roundTo4(std::floor((r + 5.0) / 10.0) * 10.0 + 0.01);
}

RtdSetup::RtdSetup(const workflow::Context& ctx) : ctx_(ctx)
{
    // The handlers below capture this and references to the window's controls, so this object must
    // live as long as the window can raise their events.
    ui::Window& w = ctx.window;
    w.get<ui::OptionButton>("Option_MA").onClick = [this] {
        // Set before the step runs, because spanChanged picks the voltage or current end values by
        // it when the step fills in Text2.
        ctx_.state.rtdOutput = workflow::RtdOutput::Current;
        currentOutput();
    };
    w.get<ui::OptionButton>("Option_VOUT").onClick = [this] {
        ctx_.state.rtdOutput = workflow::RtdOutput::Voltage;
        voltageOutput();
    };
    auto& range = w.array<TextBox>("Text1");
    auto& span = w.array<TextBox>("Text2");
    // Takes the texts already in the boxes, so the state matches the window before the first edit.
    for (int i = 0; i < 2; ++i) {
        ctx_.state.rtdRange[static_cast<std::size_t>(i)] = link::readNumber(range[i].text());
        ctx_.state.rtdSpan[static_cast<std::size_t>(i)] = link::readNumber(span[i].text());
    }
    range.bind(&TextBox::onChange, [this, &range](int i) {
        // The state is updated first because rangeChanged reads both ends from there, not from the
        // boxes.
        ctx_.state.rtdRange[static_cast<std::size_t>(i)] = link::readNumber(range[i].text());
        rangeChanged(i);
    });
    span.bind(&TextBox::onChange, [this, &span](int i) {
        ctx_.state.rtdSpan[static_cast<std::size_t>(i)] = link::readNumber(span[i].text());
        spanChanged(i);
    });
    w.get<ui::Label>("Label7").onChange = [this] { liveOutputChanged(); };
    // The converter's unit follows the resistance output's.
    auto& unit = w.get<ui::Label>("Label11");
    auto& mirror = w.get<ui::Label>("Label12");
    unit.onChange = [&unit, &mirror] { mirror.setCaption(unit.caption()); };
}

// Follows the target marks as they stand now, whereas element() tells what the window was opened
// for. The conversions use this one, the choice of step 1 routine the other.
bool RtdSetup::pt1000() const { return ctx_.state.target.marked(Target::Pt1000); }

// ---------------------------------------------------------------------------
// Step 1

void RtdSetup::currentOutput()
{
    ctx_.status().setStatus(kStatusCurrentMode);
    if (element() == Target::Pt1000) {
        currentPt1000();
    } else if (element() == Target::Pt100) {
        currentPt100();
    }
}

void RtdSetup::voltageOutput()
{
    if (element() == Target::Pt1000) {
        voltagePt1000();
    } else if (element() == Target::Pt100) {
        voltagePt100();
    }
}

std::optional<Target> RtdSetup::element() const { return ctx_.state.rtdWindowElement; }

void RtdSetup::holdMeters(bool current)
{
    // The two meters get opposite poll flags, and the one not in use is held: for current output
    // Amp is polled and Volt held.
    workflow::MeterReadouts& meters = ctx_.links.meterReadouts();
    meters.poll(Meter::Amp, current);
    meters.poll(Meter::Volt, !current);
    meters.hold(current ? Meter::Volt : Meter::Amp);
}

void RtdSetup::mark(std::optional<Target> electrical, std::optional<Target> rtd)
{
    // Both marks are handed over together, so a caller that changes one must pass the other's
    // present value along.
    ctx_.links.targetSelection().setMarks({.electrical = electrical, .rtd = rtd});
}

// The 5 V marks go whatever the tool answered.
std::optional<Target> RtdSetup::withoutFiveVolt(std::optional<Target> electrical)
{
    if (electrical == Target::Absolute5V || electrical == Target::Ratio5V) return std::nullopt;
    return electrical;
}

void RtdSetup::resetRange(const char* unit)
{
    ui::Window& w = ctx_.window;
    w.array<ui::Label>("Label4")[1].setCaption(unit);
    auto& range = w.array<TextBox>("Text1");
    range[0].setText("0.000");
    range[1].setText("100.000");
    // Step 1 puts a PT1000 end on its element resistance exactly.
    const bool kilo = pt1000();
    workflow::RtdResistances& resistances = ctx_.links.rtdResistances();
    // Runs after both texts are set, so that for a PT1000 the exact values stand over any that
    // rangeChanged has shown with 0.01 added. At 0 degC a PT1000 end gets "1" and a PT100 end
    // "100.01".
    for (int i = 0; i < 2; ++i) {
        const double t = link::readNumber(range[i].text());
        resistances.showInputResistance(i, plainNumber(kilo ? wdtodz(t, true) : inputResistance(t, false)));
    }
    // The resistance output's unit and its first value.
    const bool ohms = std::string_view(unit) == "Ω";
    w.get<ui::Label>("Label11").setCaption(unit);
    // Either value is the element's resistance at 0 degC in the unit just shown.
    resistances.showOutputResistance(ohms ? "100" : "1.000");
}

void RtdSetup::currentPt100()
{
    ctx_.links.meterReadouts().clear(Meter::Amp);
    const board::TargetMarks& now = ctx_.state.target;
    // Starts from the present mark, so a reply other than "OK" keeps it unless it is a 5 V one:
    // Ratio5V ends as no mark, Volt10 stays. The steps after the reply run in both cases.
    std::optional<Target> electrical = now.electrical;
    if (link::PC_COMMAND(ctx_.link(), "AVS_PT100", kSelectLimitMs) == "OK") {
        electrical = Target::Current;
        ctx_.links.sensorPresets().writeRtdPresets(board::kPt100Presets);
    }
    mark(withoutFiveVolt(electrical), now.rtd);
    holdMeters(true);
    ctx_.links.points().divideEqually();
    // The factor is that of current output whatever the marks now say, since they may not have
    // changed.
    ctx_.links.registers().rebuildClampLists(board::clampFactor({.electrical = Target::Current, .rtd = std::nullopt}), true);
    ctx_.links.points().setPressureCountIndex(kFourPressurePoints);
    // Waiting events may run their handlers here, so state read before this point can be out of
    // date after it.
    ctx_.window.loop().yield();

    resetRange("Ω");
    ui::Window& w = ctx_.window;
    w.array<TextBox>("Text2")[0].setText("4.00");
    w.array<TextBox>("Text2")[1].setText("20.000");
    w.array<ui::Label>("Label4")[0].setCaption("mA");
}

void RtdSetup::currentPt1000()
{
    // Unlike the PT100 routine, this one touches marks, presets, meters and point division on "OK"
    // alone. The clamp lists and the range are reset whatever the reply.
    ctx_.links.meterReadouts().clear(Meter::Amp);
    if (link::PC_COMMAND(ctx_.link(), "AVS_PT1000", kSelectLimitMs) == "OK") {
        ctx_.links.sensorPresets().writeRtdPresets(board::kPt1000Presets);
        mark(Target::Current, ctx_.state.target.rtd);
        holdMeters(true);
        ctx_.links.points().divideEqually();
    }
    ctx_.links.registers().rebuildClampLists(board::clampFactor({.electrical = Target::Current, .rtd = std::nullopt}), false);
    ctx_.window.loop().yield();

    resetRange("KΩ");
}

void RtdSetup::voltagePt100()
{
    // The reply decides whether the meters change over. Clamp lists, final marks, presets, span,
    // point count and range are set either way.
    workflow::MeterReadouts& meters = ctx_.links.meterReadouts();
    meters.clear(Meter::Volt);
    if (link::PC_COMMAND(ctx_.link(), "AVS_VO3", kSelectLimitMs) == "OK") {
        mark(Target::Volt10, ctx_.state.target.rtd);
        holdMeters(false);
        ctx_.links.points().divideEqually();
    } else if (ctx_.state.target.electrical == Target::Volt10) {
        mark(std::nullopt, ctx_.state.target.rtd);
    }
    ctx_.links.registers().rebuildClampLists(board::clampFactor({.electrical = Target::Volt10, .rtd = std::nullopt}), false);
    meters.clear(Meter::Amp);
    // This output always stands as 10V beside PT100.
    mark(Target::Volt10, Target::Pt100);
    ctx_.links.sensorPresets().writeRtdPresets(board::kPt100Presets);
    ui::Window& w = ctx_.window;
    w.array<TextBox>("Text2")[0].setText("0");
    w.array<TextBox>("Text2")[1].setText("10.0");
    meters.clear(Meter::Volt);
    ctx_.links.points().divideEqually();
    ctx_.links.points().setPressureCountIndex(kFourPressurePoints);
    ctx_.window.loop().yield();

    resetRange("Ω");
    w.array<ui::Label>("Label4")[0].setCaption("VDC");
}

void RtdSetup::voltagePt1000()
{
    // Span, its unit and the presets change only once the tool has answered "OK"; the clamp lists
    // and the range are reset regardless.
    ui::Window& w = ctx_.window;
    ctx_.links.meterReadouts().clear(Meter::Amp);
    if (link::PC_COMMAND(ctx_.link(), "AVS_VO3", kSelectLimitMs) == "OK") {
        mark(Target::Volt10, ctx_.state.target.rtd);
        ctx_.links.sensorPresets().writeRtdPresets(board::kPt1000Presets);
        w.array<TextBox>("Text2")[0].setText("0");
        w.array<TextBox>("Text2")[1].setText("10.0");
        w.array<ui::Label>("Label4")[0].setCaption("VDC");
        holdMeters(false);
        ctx_.links.points().divideEqually();
    } else if (ctx_.state.target.electrical == Target::Volt10) {
        // Without an "OK" the 10 V mark is dropped, while a different electrical mark would stay.
        mark(std::nullopt, ctx_.state.target.rtd);
    }
    ctx_.links.registers().rebuildClampLists(board::clampFactor({.electrical = Target::Volt10, .rtd = std::nullopt}), false);
    ctx_.window.loop().yield();

    resetRange("KΩ");
}

// ---------------------------------------------------------------------------
// Range, span, live display

void RtdSetup::rangeChanged(int end)
{
    auto& range = ctx_.window.array<TextBox>("Text1");
    const std::string& text = range[end].text();
    // A box just cleared, or holding only the minus sign of a number being typed, raises no
    // message and leaves the resistance shown as it is.
    if (text.empty() || text == "-") return;
    const double t0 = ctx_.state.rtdRange[0];
    const double t1 = ctx_.state.rtdRange[1];
    const bool kilo = pt1000();
    // Both ends are checked whichever one was edited, so an upper end of 700 brings this message
    // even while the lower end changes. The return keeps the old input resistance on show; the
    // stored range has already taken the new value.
    if (kilo && t1 > kPt1000MaxCelsius) {
        ctx_.messages().message(kMessagePt1000Limit);
        return;
    }
    // These only inform: the range is still taken.
    if (t1 > kGeneratorMaxCelsius) ctx_.messages().message(kMessageGeneratorMax);
    if (t0 < kGeneratorMinCelsius) ctx_.messages().message(kMessageGeneratorMin);
    if (!link::isNumeric(text)) return;
    ctx_.links.rtdResistances().showInputResistance(end, plainNumber(inputResistance(link::readNumber(text), kilo)));
}

void RtdSetup::spanChanged(int end)
{
    ui::Window& w = ctx_.window;
    const std::string& text = w.array<TextBox>("Text2")[end].text();
    const std::optional<workflow::RtdOutput> output = ctx_.state.rtdOutput;
    // The text goes over as typed, not as a parsed number. Until an output has been chosen there
    // is no set of end values to write to.
    if (output) ctx_.links.targetSelection().setEndValue(*output == workflow::RtdOutput::Voltage, end, text);
}

void RtdSetup::liveOutputChanged()
{
    const board::TargetMarks& marks = ctx_.state.target;
    // Without a current or 10 V mark the reading does not belong to this span, so the labels keep
    // their last captions.
    if (!marks.marked(Target::Current) && !marks.marked(Target::Volt10)) return;
    ui::Window& w = ctx_.window;
    const auto [o0, o1] = ctx_.state.rtdSpan;
    // A span of no width maps no output to a temperature.
    if (o1 == o0) return;
    const auto [t0, t1] = ctx_.state.rtdRange;
    const double y = ctx_.links.meterReadouts().liveOutput();
    // Linear from span to range: with 4..20 mA over 0..100 degC, a reading of 12 gives 8 / 16 *
    // 100 + 0 = 50.00. Readings outside the span are extrapolated, and wdtodz yields 0 once the
    // temperature leaves -200..850 degC.
    const double t = (y - o0) / (o1 - o0) * (t1 - t0) + t0;
    // The resistance shown is that of the temperature as shown.
    const std::string shown = link::formatNumber(t, "0.00");
    w.get<ui::Label>("Label8").setCaption(shown + "℃");
    w.get<ui::Label>("Label9").setCaption(link::formatNumber(wdtodz(link::readNumber(shown), pt1000()), "0.00"));
}

}  // namespace rm::rtd
