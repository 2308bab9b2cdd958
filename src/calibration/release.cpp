/*
 * Lets a board go when its button is clicked. release() probes the link first and goes no further
 * if that fails; otherwise it stops the ADC poll, takes the chip out of command mode, has the
 * supply switched off and resets the per-board state in the shared context. The order matters: the
 * chip commands must go out while the board still has power. The edition picks the profile once,
 * at construction.
 */
#include "calibration/release.h"

#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "workflow/chip_checks.h"

namespace rm::calibration {

namespace {

using workflow::Step;
using board::Target;
namespace addr = workflow::addr;

constexpr std::uint8_t kLeaveForGood = 0;  // quit_owi_cnt "永久退出"
constexpr std::uint8_t kLeaveOwi = 0x5D;

}  // namespace

Release::Profile Release::profileFor(const board::Edition& edition)
{
    if (edition.threeVolt()) return {.powerOffLimitMs = kPowerOffLimit3VMs, .rtdIsCurrentKind = false};
    return {.powerOffLimitMs = kPowerOffLimitMs, .rtdIsCurrentKind = true};
}

Release::Release(const workflow::Context& ctx) : ctx_(ctx), profile_(profileFor(ctx.edition))
{
    ctx.window.get<ui::CommandButton>("Command_BS_JZ_END").onClick = [this] { release(); };
}

void Release::release()
{
    link::ToolLink& link = ctx_.link();
    if (workflow::linkProbeFails(link)) return;
    ctx_.links.adcPoll().stop();
    workflow::MemoryImage& image = ctx_.image();
    image.put(link, addr::quit_owi_cnt, kLeaveForGood);
    image.put(link, addr::OWI_CMD, kLeaveOwi);
    // No link is passed here, so nothing is sent: only the image's copy drops the leave code.
    image[addr::OWI_CMD] = 0;
    ctx_.marks.clear({Step::ReadAll, Step::Activate});
    link::PC_COMMAND(link, "POWER_OFF!", profile_.powerOffLimitMs);
    ctx_.marks.clear({Step::ApplySettings, Step::AutoGain});
    // The next board's readings start a new mean, and its DAC is not
    // calibrated until "DAC校准" runs on it.
    ctx_.links.adcPoll().resetAverage();
    ctx_.state.dacHighReading = 0;

    // Each condition is asked when it is reached: a selection changes the marks.
    const workflow::TargetQueries& targets = ctx_.links.targets();
    workflow::TargetSelection& selection = ctx_.links.targetSelection();
    if (targets.marked(Target::Absolute5V)) selection.select(Target::Absolute5V);
    if (profile_.rtdIsCurrentKind ? targets.currentKind() : targets.marked(Target::Current))
        selection.select(Target::Current);
    if (targets.marked(Target::Ratio5V)) selection.select(Target::Ratio5V);
    // Comes after the selections, since those change marks too.
    ctx_.marks.clear(Step::DacCalibration);
}

}  // namespace rm::calibration
