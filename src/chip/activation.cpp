/*
 * Wakes the chip over the link and copies its registers into the shared memory image, with time
 * limits and optional steps taken from an edition profile. activate() needs an output target,
 * wakes the chip, sets two-wire mode and checks the chip's state, then goes on to the full read
 * unless that step is already marked done. The read fetches blocks with retries, stores them and,
 * once complete, renews the grid and option controls and clears the marks of later steps. Results
 * leave through the step marks, the status line and the return values.
 */
#include "chip/activation.h"

#include <optional>
#include <vector>

#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "workflow/chip_checks.h"
#include "workflow/running_board.h"

namespace rm::chip {

namespace {

using rm::ui::CommandButton;
using workflow::Step;
namespace addr = workflow::addr;

// 0x80..0xDB is 92 bytes, so 23 blocks of four; the last starts at 0xD8 and ends exactly at 0xDB.
constexpr std::uint8_t kBlockSize = 4;

}  // namespace

const Activation::Profile& Activation::profileFor(const board::Edition& edition)
{
    // Static storage keeps both profiles alive for the whole run, which the reference member
    // profile_ depends on.
    static constexpr Profile kStandard{.wakeLimitMs = kWakeLimitMs,
                                       .readBackLimitMs = kReadBackLimitMs,
                                       .engineeringLimitMs = kFullReadLimitMs,
                                       .restartPauseMs = 100,
                                       .wakesTwice = true,
                                       .pauseAfterReadBackMs = 50,
                                       .announcesFullRead = true,
                                       .readsDacTrims = false,
                                       .command2ReadsAll = true};
    static constexpr Profile kThreeVolt{.wakeLimitMs = kWakeLimit3VMs,
                                        .readBackLimitMs = kReadBackLimit3VMs,
                                        .engineeringLimitMs = link::kEngineeringLimitMs,
                                        .restartPauseMs = 50,
                                        .wakesTwice = false,
                                        .pauseAfterReadBackMs = 0,
                                        .announcesFullRead = false,
                                        .readsDacTrims = true,
                                        .command2ReadsAll = false};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

Activation::Activation(const workflow::Context& ctx)
    : ctx_(ctx),
      profile_(profileFor(ctx.edition)),
      activateButton_(ctx.window.get<CommandButton>("Command_WR_ACT")),
      readButton_(ctx.window.get<CommandButton>("Command_OWI_READ")),
      targetFrame_(ctx.window.get<rm::ui::Frame>("Frame_2")),
      progress_(ctx.progress())
{
    activateButton_.onClick = [this] { (void)activate(); };
    readButton_.onClick = [this] { readAllClick(); };
    auto& command2 = ctx.window.get<CommandButton>("Command2");
    if (profile_.command2ReadsAll) {
        command2.onClick = [this] { OWI_READ_ALL(); };
    } else {
        command2.onClick = [this] { link::PC_COMMAND(ctx_.link(), "OWISTART", kFullReadLimitMs); };
    }
    // Callers of the ChipActivation service reach this very object, so it must outlive them, just
    // as it must outlive the click handlers that capture this.
    ctx.links.provide(static_cast<workflow::ChipActivation&>(*this));
}

void Activation::stepMarks(workflow::Mark mark)
{
    ctx_.marks.set(Step::Activate, mark);
    ctx_.marks.set(Step::ReadAll, mark);
}

// Runs after every failed try of a block, not just the last, so a later success has to set the
// status text and marks again, as the end of OWI_READ_ALL() does.
void Activation::readFailed()
{
    ctx_.status().setStatus(kStatusReadFailed);
    stepMarks(workflow::Mark::NotDone);
    readButton_.setEnabled(true);
}

workflow::Outcome Activation::activate()
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    ctx_.links.adcPoll().stop();
    if (!ctx_.state.target.any()) {
        ctx_.messages().message(kMessageChooseTarget);
        return workflow::Outcome::failed(kMessageChooseTarget);
    }
    ctx_.marks.clear(Step::Activate);
    activateButton_.setEnabled(false);

    // Only a tool error counts as a failed wake; other replies go on to the CHIP_STATE check
    // below. After a failure the standard edition restarts the chip, pauses 100 ms and tries once
    // more with a 1000 ms limit, while the 3V edition gives up after its single 600 ms try.
    if (link::PC_COMMAND(link, "SEND_ACT!", profile_.wakeLimitMs) == link::kErrTool) {
        workflow::restartFromEeprom(link, image);
        ctx_.clock().pause(profile_.restartPauseMs);
        ctx_.links.meterReadouts().poll(workflow::Meter::Amp, true);
        activateButton_.setEnabled(true);
        // No box is shown on this path; the text travels in the outcome alone.
        if (!profile_.wakesTwice) return workflow::Outcome::failedSilently(kMessageCannotActivate);
        if (link::PC_COMMAND(link, "SEND_ACT!", profile_.wakeLimitMs) == link::kErrTool)
            return workflow::Outcome::failedSilently(kMessageCannotActivate);
    }
    ctx_.clock().pause(100);

    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    image.setField(workflow::registerField("OWI_AC_EN"), 1);  // two-wire OWI mode
    // setField() gets no link, so the new bit reaches the chip through this write. The reply to
    // the read-back is dropped; chipStateOk() decides.
    image.write(link, addr::SYS_CONFIG1);
    link::PC_COMMAND(link, link::readCommand(addr::SYS_CONFIG1, 1), profile_.readBackLimitMs);
    if (profile_.pauseAfterReadBackMs > 0) ctx_.clock().pause(profile_.pauseAfterReadBackMs);

    activateButton_.setEnabled(true);
    if (!workflow::chipStateOk(link, kChipStateLimitMs)) {
        ctx_.marks.clear(Step::Activate);
        ctx_.messages().warning(kMessageCannotActivate);
        return workflow::Outcome::failed(kMessageCannotActivate);
    }
    targetFrame_.setEnabled(true);
    ctx_.links.meterReadouts().poll(workflow::Meter::Amp, true);
    ctx_.marks.done(Step::Activate);
    // Release clears both marks, so the next board is read in full, while a board still marked as
    // read is done here.
    if (ctx_.marks.isDone(Step::ReadAll)) return workflow::Outcome::done();
    if (!readAllClick()) return workflow::Outcome::failed(kStatusReadFailed);
    return workflow::Outcome::done();
}

bool Activation::readAllClick()
{
    if (profile_.announcesFullRead) ctx_.status().setStatus(kStatusReadingAll);
    return OWI_READ_ALL();
}

bool Activation::OWI_READ_ALL()
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    // Returns before the button is disabled, so this path has nothing to enable again.
    if (workflow::linkProbeFails(link)) {
        stepMarks(workflow::Mark::NotDone);
        return false;
    }
    link::PC_COMMAND(link, "EGR", profile_.engineeringLimitMs);
    ctx_.links.adcPoll().stop();
    readButton_.setEnabled(false);
    ctx_.status().setStatus("");
    progress_.setMax(255);
    link::PC_COMMAND(link, "OWISTART", kFullReadLimitMs);

    // A failure leaves the chip in engineering mode.
    if (!workflow::chipStateOk(link, kFullReadLimitMs)) {
        readFailed();
        return false;
    }

    for (int a = addr::READ_FIRST; a <= addr::READ_LAST; a += kBlockSize) {
        const auto start = static_cast<std::uint8_t>(a);
        std::optional<std::vector<std::uint8_t>> block;
        for (int attempt = 0; attempt < kBlockReadAttempts && !block; ++attempt) {
            // "Err" and a reply with fewer than four numbers alike.
            block = link::readRegisters(link, start, kBlockSize, kFullReadLimitMs);
            if (!block) readFailed();
        }
        if (!block) {
            progress_.setValue(0);
            return false;
        }
        for (int k = 0; k < kBlockSize; ++k) {
            const auto at = static_cast<std::uint8_t>(a + k);
            // The range ends after the second byte of the gain trim. The test is made per byte
            // because blocks are cut by address, not by register; a skipped trim keeps the image's
            // value.
            const bool trim = at >= addr::DAC_OFFSET_TRIM && at < addr::DAC_GAIN_TRIM + 2;
            if (profile_.readsDacTrims || !trim) image[at] = (*block)[static_cast<std::size_t>(k)];
        }
        // Runs from 128 to 216 on a scale of 255, then drops to 0 at the end.
        progress_.setValue(a);
    }

    ctx_.status().setStatus(kStatusReadOk);
    readButton_.setEnabled(true);
    ctx_.links.memory().refreshGrid();
    ctx_.links.registers().decodeOptions();
    stepMarks(workflow::Mark::Done);
    progress_.setValue(0);
    // A new reading of the chip: nothing done to the board before counts.
    ctx_.marks.clear({Step::DacCalibration, Step::AutoGain, Step::ApplySettings, Step::Burn, Step::ComputeWrite});
    link::leaveEngineering(link);
    return true;
}

}  // namespace rm::chip
