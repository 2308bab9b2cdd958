#include "chip/activation.h"

#include <optional>
#include <vector>

#include "controls/controls.h"
#include "controls/window.h"
#include "link/chip_access.h"
#include "workflow/chip_checks.h"

namespace rm::chip {

namespace {

using rm::ui::CommandButton;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using workflow::Step;

constexpr std::uint8_t kBlockSize = 4;

}  // namespace

const Activation::Profile& Activation::profileFor(const Edition& edition)
{
    static constexpr Profile kStandard{kWakeLimitMs, kReadBackLimitMs, kFullReadLimitMs, 100, true, 50, true, false, true};
    static constexpr Profile kThreeVolt{kWakeLimit3VMs, kReadBackLimit3VMs, kEngineeringLimitMs, 50, false, 0, false, true,
                                        false};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

Activation::Activation(const workflow::Context& ctx)
    : ctx_(ctx),
      profile_(profileFor(ctx.edition)),
      ammeterTimer_(ctx.window.get<rm::ui::Timer>("Timer_amp")),
      activateButton_(ctx.window.get<CommandButton>("Command_WR_ACT")),
      readButton_(ctx.window.get<CommandButton>("Command_OWI_READ")),
      targetFrame_(ctx.window.get<rm::ui::Frame>("Frame_2")),
      progress_(ctx.window.get<rm::ui::ProgressBar>("ProgressBar"))
{
    activateButton_.onClick = [this] { activate(); };
    readButton_.onClick = [this] { readAllClick(); };
    auto& command2 = ctx.window.get<CommandButton>("Command2");
    if (profile_.command2ReadsAll) {
        command2.onClick = [this] { OWI_READ_ALL(); };
    } else {
        command2.onClick = [this] { PC_COMMAND(ctx_.link(), "OWISTART", kFullReadLimitMs); };
    }
    ctx.links.provide(static_cast<workflow::ChipActivation&>(*this));
}

void Activation::stepMarks(rm::ui::Color color)
{
    ctx_.marks.set(Step::Activate, color);
    ctx_.marks.set(Step::ReadAll, color);
}

void Activation::readFailed()
{
    ctx_.status().setStatus(kStatusReadFailed);
    stepMarks(kButtonFace);
    readButton_.setEnabled(true);
}

void Activation::activate()
{
    ToolLink& link = ctx_.link();
    MemoryImage& image = ctx_.image();
    ctx_.links.adcPoll().stop();
    if (!ctx_.links.targets().anyTargetMarked()) {
        ctx_.messages().message(kMessageChooseTarget);
        return;
    }
    activateButton_.setBackColor(kButtonFace);
    activateButton_.setEnabled(false);

    if (PC_COMMAND(link, "SEND_ACT!", profile_.wakeLimitMs) == kErrTool) {
        image.put(link, addr::CHIP_STATE, kChipRestart);
        ctx_.clock().pause(profile_.restartPauseMs);
        ammeterTimer_.setEnabled(true);
        activateButton_.setEnabled(true);
        if (!profile_.wakesTwice) return;
        if (PC_COMMAND(link, "SEND_ACT!", profile_.wakeLimitMs) == kErrTool) return;
    }
    ctx_.clock().pause(100);

    image.put(link, addr::RUN_MODE, kRunModeStopped);
    image.setField(registerField("OWI_AC_EN"), 1);  // two-wire OWI mode
    image.write(link, addr::SYS_CONFIG1);
    PC_COMMAND(link, readCommand(addr::SYS_CONFIG1, 1), profile_.readBackLimitMs);
    if (profile_.pauseAfterReadBackMs > 0) ctx_.clock().pause(profile_.pauseAfterReadBackMs);

    activateButton_.setEnabled(true);
    if (chipStateOk(link, kChipStateLimitMs)) {
        targetFrame_.setEnabled(true);
        ammeterTimer_.setEnabled(true);
        activateButton_.setBackColor(kGreen);
        if (!ctx_.marks.isDone(Step::ReadAll)) readAllClick();
    } else {
        activateButton_.setBackColor(kButtonFace);
        ctx_.messages().message(kMessageCannotActivate);
    }
}

void Activation::readAllClick()
{
    if (profile_.announcesFullRead) ctx_.status().setStatus(kStatusReadingAll);
    OWI_READ_ALL();
}

bool Activation::OWI_READ_ALL()
{
    ToolLink& link = ctx_.link();
    MemoryImage& image = ctx_.image();
    if (linkProbeFails(link)) {
        stepMarks(kButtonFace);
        return false;
    }
    PC_COMMAND(link, "EGR", profile_.engineeringLimitMs);
    ctx_.links.adcPoll().stop();
    readButton_.setEnabled(false);
    ctx_.status().setStatus("");
    progress_.setMax(255);
    PC_COMMAND(link, "OWISTART", kFullReadLimitMs);

    // A failure leaves the chip in engineering mode.
    if (!chipStateOk(link, kFullReadLimitMs)) {
        readFailed();
        return false;
    }

    for (int a = addr::READ_FIRST; a <= addr::READ_LAST; a += kBlockSize) {
        const auto start = static_cast<std::uint8_t>(a);
        std::optional<std::vector<std::uint8_t>> block;
        for (int attempt = 0; attempt < kBlockReadAttempts && !block; ++attempt) {
            // "Err" and a reply with fewer than four numbers alike.
            block = readRegisters(link, start, kBlockSize, kFullReadLimitMs);
            if (!block) readFailed();
        }
        if (!block) {
            progress_.setValue(0);
            return false;
        }
        for (int k = 0; k < kBlockSize; ++k) {
            const auto at = static_cast<std::uint8_t>(a + k);
            const bool trim = at >= addr::DAC_OFFSET_TRIM && at < addr::DAC_GAIN_TRIM + 2;
            if (profile_.readsDacTrims || !trim) image[at] = (*block)[static_cast<std::size_t>(k)];
        }
        progress_.setValue(a);
    }

    ctx_.status().setStatus(kStatusReadOk);
    readButton_.setEnabled(true);
    ctx_.links.memory().refreshGrid();
    ctx_.links.registers().decodeOptions();
    stepMarks(kGreen);
    progress_.setValue(0);
    ctx_.marks.clear({Step::DacCalibration, Step::ApplySettings, Step::Burn, Step::ComputeWrite});
    leaveEngineering(link);
    return true;
}

}  // namespace rm::chip
