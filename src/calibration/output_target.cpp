/*
 * Keeps the chosen calibration target in the run state and brings the buttons, the tool, the
 * meters and the clamp lists in line with it. A button click goes through select, which takes the
 * electrical path, where the mark depends on the tool's answer, or the RTD path, where it does
 * not. The end-value boxes are mirrored as numbers into the run state by their change handlers, so
 * typed values, program-set values and tool replies all arrive there the same way. Queries are
 * answered from the marks and boxes on each call, with no copy held here.
 */
#include "calibration/output_target.h"

#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::calibration {

namespace {

using rm::ui::CommandButton;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::TextBox;

}  // namespace

OutputTarget::OutputTarget(const workflow::Context& ctx)
    : ctx_(ctx), window_(ctx.window), targets_(targetsOf(ctx.edition)), hasRtdWindow_(ctx.edition.hasRtd())
{
    for (const TargetInfo& t : targets_) {
        // Captured by value, so each button's handler keeps its own target after the loop has
        // moved on.
        const Target target = t.target;
        window_.get<CommandButton>(t.button).onClick = [this, target] { select(target); };
    }
    window_.get<CommandButton>("Command_JZ_SAVE").onClick = [this] { saveEndValues(); };
    window_.get<CommandButton>("Command_tuoji").onClick = [this] { ctx_.links.windows().openOfflineDefaults(); };
    installEndValueHandlers();
    ctx.links.provide(static_cast<workflow::TargetQueries&>(*this));
    ctx.links.provide(static_cast<workflow::TargetSelection&>(*this));
}

// Null when the edition's table has no such target; select then does nothing.
const TargetInfo* OutputTarget::row(Target target) const
{
    for (const TargetInfo& t : targets_)
        if (t.target == target) return &t;
    return nullptr;
}

bool OutputTarget::marked(Target target) const { return ctx_.state.target.marked(target); }

void OutputTarget::showMarks()
{
    for (const TargetInfo& t : targets_) {
        auto& b = window_.get<CommandButton>(t.button);
        b.setBackColor(marked(t.target) ? kGreen : kButtonFace);
        // Repaints at once, because selectRtd opens a modal window right after the marks are
        // drawn.
        if (board::isRtd(t.target)) b.refresh();
    }
}

void OutputTarget::setMarks(const board::TargetMarks& marks)
{
    ctx_.state.target = marks;
    showMarks();
}

// ---------------------------------------------------------------------------
// Selection

void OutputTarget::select(Target target)
{
    const TargetInfo* t = row(target);
    if (!t) return;
    // An empty command marks an RTD row: there is no measuring path to switch in the tool.
    if (t->command.empty()) {
        selectRtd(*t);
    } else {
        selectElectrical(*t);
    }
}

void OutputTarget::selectElectrical(const TargetInfo& target)
{
    workflow::MeterReadouts& meters = ctx_.links.meterReadouts();
    const workflow::Meter own = target.voltage ? workflow::Meter::Volt : workflow::Meter::Amp;
    const workflow::Meter other = target.voltage ? workflow::Meter::Amp : workflow::Meter::Volt;

    // Done before the command is sent: it releases a hold left from the other kind of target,
    // without which the ticks would skip their reading, and it blanks the old value even if the
    // command fails.
    meters.clear(own);
    if (link::PC_COMMAND(ctx_.link(), std::string(target.command), kSelectLimitMs) == "OK") {
        // Naming both fields replaces the whole set of marks, which is how an electrical choice
        // clears PT100 and PT1000.
        setMarks({.electrical = target.target, .rtd = std::nullopt});
        meters.poll(own, true);
        meters.poll(other, false);
        // Follows the poll changes, so the other readout ends on hyphens and not on its last
        // reading.
        meters.hold(other);
        // "均分压力": the standard output values follow the new target.
        ctx_.links.points().divideEqually();
    } else if (ctx_.state.target.electrical == target.target) {
        // No message; every other mark and both timers stay as they were.
        ctx_.state.target.electrical.reset();
        // Reached only when the refused target was itself the marked one. If a different target
        // was marked, its mark and button colour remain.
        showMarks();
    }
    // Runs after a refusal too, with the factor of the button pressed, not that of the target
    // still marked.
    ctx_.links.registers().rebuildClampLists(target.clampFactor, false);
    if (hasRtdWindow_) ctx_.links.windows().hideRtdWindow();
}

void OutputTarget::selectRtd(const TargetInfo& target)
{
    // Starts from the present marks so that the electrical one survives; overwriting the single
    // rtd field makes PT100 and PT1000 exclude each other.
    board::TargetMarks marks = ctx_.state.target;
    marks.rtd = target.target;
    setMarks(marks);
    ctx_.links.windows().openRtdWindow(target.target);
}

void OutputTarget::pressStored(int recordCode)
{
    for (const TargetInfo& t : targets_) {
        if (t.recordCode != recordCode) continue;
        // Marking first matters when the tool refuses: selectElectrical then finds this target
        // marked and takes the mark away again.
        if (!t.command.empty()) setMarks({.electrical = t.target, .rtd = ctx_.state.target.rtd});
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

    // The run state keeps each box's value as a number.
    TextBox* const boxes[2][2] = {{&ajl, &ajh}, {&vjl, &vjh}};
    // First index 0 is current and 1 voltage, second index 0 is the low end and 1 the high end.
    // The pointer array is captured by copy because the handlers outlive this function.
    auto keep = [this, boxes](int kind, int end) {
        ctx_.state.outputEnds[static_cast<std::size_t>(kind)][static_cast<std::size_t>(end)] =
            link::readNumber(boxes[kind][end]->text());
    };
    // Fills the run state from the boxes' initial texts, since no change event has reached these
    // handlers yet.
    for (int kind = 0; kind < 2; ++kind)
        for (int end = 0; end < 2; ++end) keep(kind, end);

    // Each change runs the pressure-count handler of the calibration grid.
    for (const std::pair<int, int>& box : {std::pair{1, 0}, std::pair{0, 0}, std::pair{0, 1}}) {
        boxes[box.first][box.second]->onChange = [this, keep, box] {
            keep(box.first, box.second);
            ctx_.links.points().pressureCountChanged();
        };
    }
    // Accepts 0 to 11 inclusive. With 11.5 the message appears and the box is set to "10"; the
    // nested call stores 10 and runs the pressure-count handler, and the outer call returns so
    // that it does not run twice.
    vjh.onChange = [this, keep, &vjh] {
        keep(1, 1);
        const double v = link::readNumber(vjh.text());
        if (v > kMaxVoltageEnd || v < 0.0) {
            ctx_.messages().message(kMessageVoltageEnd);
            vjh.setText(kVoltageEndDefault);  // fires this handler again, and passes
            return;
        }
        ctx_.links.points().pressureCountChanged();
    };
    // Only the current ends are sent on leaving the box; the voltage ends go to the tool in
    // saveEndValues.
    ajl.onLostFocus = [this, &ajl] { sendEndValue(ajl, "AJZL", kEndValueLimitMs); };
    ajh.onLostFocus = [this, &ajh] { sendEndValue(ajh, "AJZH", kEndValueLimitMs); };
}

namespace {
constexpr const char* kEndValueBoxes[2][2] = {{"Text_bs_ajl", "Text_bs_ajh"}, {"Text_bs_vjl", "Text_bs_vjh"}};
}

// Any end other than 0 means the high one. The text passes through the box's change handler, so
// the run state follows and a high voltage end is range-checked.
void OutputTarget::setEndValue(bool voltage, int end, const std::string& text)
{
    window_.get<TextBox>(kEndValueBoxes[voltage ? 1 : 0][end == 0 ? 0 : 1]).setText(text);
}

std::string OutputTarget::endValue(bool voltage, int end) const
{
    return window_.get<TextBox>(kEndValueBoxes[voltage ? 1 : 0][end == 0 ? 0 : 1]).text();
}

// The four values go out before "A_V_SAVE!", so the save command follows the latest texts. Each
// reply replaces its box's text and thereby updates the run state. No reply is tested: the
// sequence runs to its end whatever comes back.
void OutputTarget::saveEndValues()
{
    sendEndValue(window_.get<TextBox>("Text_bs_ajl"), "AJZL", kSaveLimitMs);
    sendEndValue(window_.get<TextBox>("Text_bs_ajh"), "AJZH", kSaveLimitMs);
    sendEndValue(window_.get<TextBox>("Text_bs_vjl"), "VJZL", kSaveLimitMs);
    sendEndValue(window_.get<TextBox>("Text_bs_vjh"), "VJZH", kSaveLimitMs);
    ctx_.status().setStatus(ctx_.link().Comm_Send("A_V_SAVE!", kSaveLimitMs));
    ctx_.clock().pause(kSavePauseMs);
    ctx_.links.settings().enableSensorType();
}

// ---------------------------------------------------------------------------
// Queries

bool OutputTarget::currentKind() const { return ctx_.state.target.currentKind(); }

bool OutputTarget::voltageKind() const { return ctx_.state.target.voltageKind(); }

double OutputTarget::fullScaleFactor() const { return board::clampFactor(ctx_.state.target); }

double OutputTarget::outputFullScale() const { return board::outputFullScale(ctx_.state.target); }

int OutputTarget::recordCode() const { return board::recordCode(ctx_.edition, ctx_.state.target); }

bool OutputTarget::anyTargetMarked() const { return ctx_.state.target.any(); }

std::optional<double> OutputTarget::clampDisplayFactor() const
{
    // A factor of exactly 0 is turned into nothing, so callers must handle the absent case and
    // never scale by zero.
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
