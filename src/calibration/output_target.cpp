#include "calibration/output_target.h"

#include "calibration/meters.h"
#include "chip/register_controls.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::calibration {

namespace {

using rm::ui::CommandButton;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::TextBox;

constexpr TargetSpec kStandard[] = {
    {Target::Absolute5V, "Command_juedui_v", "5V绝对", "AVS_VO2", true, 5.0, 0},
    {Target::Current, "Command_dianliu", "电流", "AVS_MA0", false, 24.0, 1},
    {Target::Ratio5V, "Command_bili_v", "5V比例", "AVS_VO1", true, 5.0, 2},
    {Target::Volt10, "Command_10V", "10V", "AVS_VO3", true, 11.0, 3},
    {Target::Pt100, "Command_PT100", "PT100", "", false, 0.0, 4},
    {Target::Pt1000, "Command_PT1000", "PT1000", "", false, 0.0, 5},
};

constexpr TargetSpec kThreeVolt[] = {
    {Target::Absolute5V, "Command_juedui_v", "5V绝对", "AVS_VO2", true, 5.0, 0},
    {Target::Current, "Command_dianliu", "电流", "AVS_MA0", false, 24.0, 1},
    {Target::Ratio5V, "Command_bili_v", "5V比例", "AVS_VO1", true, 5.0, 2},
    {Target::Volt10, "Command_10V", "10V", "AVS_VO3", true, 11.0, 3},
    {Target::Absolute3V, "Command_juedui_v3", "3V绝对", "AVS_VO2", true, 3.3, 4},
};

// Full-scale factors of the marked target. 5V比例 lists are built with 5,
// but its outputs span 5.03 V.
constexpr double kCurrentScale = 24.0;
constexpr double kRatioScale = 5.03;

}  // namespace

std::span<const TargetSpec> targetsOf(const rm::Edition& edition)
{
    if (edition.threeVolt()) return kThreeVolt;
    return kStandard;
}

OutputTarget::OutputTarget(const workflow::Context& ctx)
    : ctx_(ctx), window_(ctx.window), targets_(targetsOf(ctx.edition)), hasRtdWindow_(ctx.edition.hasRtd())
{
    for (const TargetSpec& t : targets_) {
        const Target target = t.target;
        window_.get<CommandButton>(t.button).onClick = [this, target] { select(target); };
    }
    window_.get<CommandButton>("Command_JZ_SAVE").onClick = [this] { saveEndValues(); };
    window_.get<CommandButton>("Command_tuoji").onClick = [this] { ctx_.links.windows().openOfflineDefaults(); };
    installEndValueHandlers();
    ctx.links.provide(static_cast<workflow::TargetQueries&>(*this));
    ctx.links.provide(static_cast<workflow::TargetSelection&>(*this));
}

const TargetSpec* OutputTarget::row(Target target) const
{
    for (const TargetSpec& t : targets_)
        if (t.target == target) return &t;
    return nullptr;
}

CommandButton& OutputTarget::button(Target target) const
{
    const TargetSpec* t = row(target);
    if (!t) throw std::out_of_range("this edition has no such output target");
    return window_.get<CommandButton>(t->button);
}

bool OutputTarget::marked(Target target) const
{
    const TargetSpec* t = row(target);
    return t && window_.get<CommandButton>(t->button).backColor() == kGreen;
}

// ---------------------------------------------------------------------------
// Selection

void OutputTarget::select(Target target)
{
    const TargetSpec* t = row(target);
    if (!t) return;
    if (t->command.empty()) {
        selectRtd(*t);
    } else {
        selectElectrical(*t);
    }
}

void OutputTarget::selectElectrical(const TargetSpec& target)
{
    auto& voltmeter = window_.get<TextBox>("Text_VOL");
    auto& ammeter = window_.get<TextBox>("Text_AMP");
    auto& voltTimer = window_.get<rm::ui::Timer>("Timer_VOT");
    auto& ampTimer = window_.get<rm::ui::Timer>("Timer_amp");
    CommandButton& pressed = window_.get<CommandButton>(target.button);

    (target.voltage ? voltmeter : ammeter).setText("");
    if (PC_COMMAND(ctx_.link(), std::string(target.command), kSelectLimitMs) == "OK") {
        for (const TargetSpec& other : targets_)
            window_.get<CommandButton>(other.button).setBackColor(&other == &target ? kGreen : kButtonFace);
        ampTimer.setEnabled(!target.voltage);
        voltTimer.setEnabled(target.voltage);
        (target.voltage ? ammeter : voltmeter).setText(kReadoutHeld);
        // "均分压力": the standard output values follow the new target.
        ctx_.links.points().divideEqually();
    } else {
        // No message; every other mark and both timers stay as they were.
        pressed.setBackColor(kButtonFace);
    }
    rm::chip::rebuildClampLists(window_, target.clampFactor);
    if (hasRtdWindow_) ctx_.links.windows().hideRtdWindow();
}

void OutputTarget::selectRtd(const TargetSpec& target)
{
    for (const TargetSpec& t : targets_) {
        if (t.target != Target::Pt100 && t.target != Target::Pt1000) continue;
        auto& b = window_.get<CommandButton>(t.button);
        b.setBackColor(&t == &target ? kGreen : kButtonFace);
        b.refresh();
    }
    ctx_.links.windows().openRtdWindow(std::string(target.caption));
}

void OutputTarget::pressStored(int recordCode)
{
    for (const TargetSpec& t : targets_) {
        if (t.recordCode != recordCode) continue;
        if (!t.command.empty()) window_.get<CommandButton>(t.button).setBackColor(kGreen);
        select(t.target);
        return;
    }
}

// ---------------------------------------------------------------------------
// Output end values

void OutputTarget::sendEndValue(TextBox& box, const std::string& key, std::int32_t limitMs)
{
    // Whatever comes back, error texts included, is shown in the box.
    box.setText(ctx_.link().Comm_Send(key + "=" + box.text(), limitMs));
}

void OutputTarget::installEndValueHandlers()
{
    auto& vjl = window_.get<TextBox>("Text_bs_vjl");
    auto& vjh = window_.get<TextBox>("Text_bs_vjh");
    auto& ajl = window_.get<TextBox>("Text_bs_ajl");
    auto& ajh = window_.get<TextBox>("Text_bs_ajh");

    // Each change runs the pressure-count handler of the calibration grid.
    for (TextBox* box : {&vjl, &ajl, &ajh}) box->onChange = [this] { ctx_.links.points().pressureCountChanged(); };
    vjh.onChange = [this, &vjh] {
        const double v = readNumber(vjh.text());
        if (v > kMaxVoltageEnd || v < 0.0) {
            ctx_.messages().message(kMessageVoltageEnd);
            vjh.setText(kVoltageEndDefault);  // fires this handler again, and passes
            return;
        }
        ctx_.links.points().pressureCountChanged();
    };
    ajl.onLostFocus = [this, &ajl] { sendEndValue(ajl, "AJZL", kEndValueLimitMs); };
    ajh.onLostFocus = [this, &ajh] { sendEndValue(ajh, "AJZH", kEndValueLimitMs); };
}

void OutputTarget::saveEndValues()
{
    sendEndValue(window_.get<TextBox>("Text_bs_ajl"), "AJZL", kSaveLimitMs);
    sendEndValue(window_.get<TextBox>("Text_bs_ajh"), "AJZH", kSaveLimitMs);
    sendEndValue(window_.get<TextBox>("Text_bs_vjl"), "VJZL", kSaveLimitMs);
    sendEndValue(window_.get<TextBox>("Text_bs_vjh"), "VJZH", kSaveLimitMs);
    ctx_.status().setStatus(ctx_.link().Comm_Send("A_V_SAVE!", kSaveLimitMs));
    ctx_.clock().pause(kSavePauseMs);
    window_.get<rm::ui::Frame>("Frame_3").setEnabled(true);
}

// ---------------------------------------------------------------------------
// Queries

bool OutputTarget::currentKind() const
{
    return marked(Target::Current) || marked(Target::Pt100) || marked(Target::Pt1000);
}

bool OutputTarget::voltageKind() const { return !currentKind() || marked(Target::Volt10); }

double OutputTarget::fullScaleFactor() const
{
    if (marked(Target::Current)) return kCurrentScale;
    if (marked(Target::Absolute5V)) return 5.0;
    if (marked(Target::Ratio5V)) return kRatioScale;
    if (marked(Target::Volt10)) return 11.0;
    if (marked(Target::Absolute3V)) return 3.3;
    if (marked(Target::Pt100) || marked(Target::Pt1000)) return kCurrentScale;
    return 0.0;
}

int OutputTarget::recordCode() const
{
    for (Target rtd : {Target::Pt100, Target::Pt1000})
        if (marked(rtd)) return row(rtd)->recordCode;
    for (const TargetSpec& t : targets_)
        if (marked(t.target)) return t.recordCode;
    return -1;
}

bool OutputTarget::anyTargetMarked() const
{
    for (const TargetSpec& t : targets_)
        if (marked(t.target)) return true;
    return false;
}

std::optional<double> OutputTarget::clampDisplayFactor() const
{
    const double f = fullScaleFactor();
    if (f == 0.0) return std::nullopt;
    return f;
}

// The 3V absolute target encodes neither clamp byte.
std::optional<double> OutputTarget::clampHighFactor() const
{
    if (marked(Target::Absolute3V)) return std::nullopt;
    return clampDisplayFactor();
}

// The low clamp follows its list for every target that the high clamp
// does, 5V比例 and 10V included, with the factor its texts are shown with.
std::optional<double> OutputTarget::clampLowFactor() const { return clampHighFactor(); }

}  // namespace rm::calibration
