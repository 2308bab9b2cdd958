/*
 * Burns the chip's registers into its EEPROM as one blocking sequence, started by the button or by
 * other steps through the links object where the constructor registers it. burn() checks the link
 * and the chip state, starts the burn, lets waitForBurn() watch EE_PROG, and restarts the chip
 * only after that returned true. Failures after the button was disabled go through failed(), which
 * sets the red mark, frees the button and empties the bar.
 */
#include "chip/eeprom_burn.h"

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

// Progress bar positions through the burn (the bar's range is 0..255).
constexpr double kProgressMax = 255;
constexpr double kProgressChecked = 32;
constexpr double kProgressStarted = 64;
// After poll n the bar stands at 64 + 160 × n / 50: 67.2 after the first and 224 after the last,
// so the full 255 is left for a finished burn.
constexpr double kProgressPolling = 160;  // spread over the polls

}  // namespace

EepromBurnStep::EepromBurnStep(const workflow::Context& ctx)
    : ctx_(ctx),
      button_(ctx.window.get<CommandButton>("Command_EEPROM_WR")),
      progress_(ctx.progress())
{
    button_.onClick = [this] { (void)burn(); };
    ctx.links.provide(static_cast<workflow::EepromBurn&>(*this));
}

void EepromBurnStep::failed()
{
    ctx_.marks.failed(Step::Burn);
    button_.setEnabled(true);
    progress_.setValue(0);
}

// True once EE_PROG reads 0; false after kBurnPolls polls that did not.
bool EepromBurnStep::waitForBurn()
{
    for (int poll = 0; poll < kBurnPolls; ++poll) {
        ctx_.clock().pause(kBurnPollPauseMs);
        // The reply must be exactly "0". An error text is just another poll that did not succeed,
        // so a short link fault does not end the burn.
        if (link::PC_COMMAND(ctx_.link(), link::readCommand(addr::EE_PROG, 1), kBurnPollReadMs) == "0") return true;
        progress_.setValue(kProgressStarted + kProgressPolling * (poll + 1) / kBurnPolls);
    }
    return false;
}

workflow::Outcome EepromBurnStep::burn()
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();

    // This probe comes before any change, so a dead link leaves the button, the marks and the ADC
    // poll as they were.
    if (workflow::linkProbeFails(link)) return workflow::Outcome::failedSilently(kStatusConnectionFailed);
    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    ctx_.links.adcPoll().stop();
    ctx_.status().setStatus(kStatusBurnStart);
    button_.setEnabled(false);
    ctx_.marks.clear(Step::Burn);
    progress_.setMax(kProgressMax);
    progress_.setValue(0);

    if (!workflow::chipStateOk(link, kBurnChipStateMs)) {
        failed();
        ctx_.status().setStatus(kStatusConnectionFailed);
        return workflow::Outcome::failed(kStatusConnectionFailed);
    }
    ctx_.marks.done(Step::Burn);
    progress_.setValue(kProgressChecked);

    link::PC_COMMAND(link, "EGR", kBurnEngineeringMs);
    image.put(link, addr::RUN_MODE, workflow::kRunModeBurnPrep);
    link::PC_COMMAND(link, "EGR", kBurnEngineeringMs);
    image.put(link, addr::EE_PROG, kStartBurn);
    // Clears the host's copy only, without sending. The start code must not stay in the image, or
    // a later write of this address from the image would send it again.
    image[addr::EE_PROG] = 0;
    progress_.setValue(kProgressStarted);

    if (!waitForBurn()) {
        failed();
        ctx_.status().setStatus(kStatusBurnFailed);
        ctx_.messages().warning(kMessageBurnFailed);
        return workflow::Outcome::failed(kStatusBurnFailed);
    }

    ctx_.marks.done(Step::Burn);
    ctx_.status().setStatus(kStatusBurnDone);
    progress_.setValue(kProgressMax);
    workflow::restartFromEeprom(link, image);
    button_.setEnabled(true);
    ctx_.marks.clear({Step::ReadAll, Step::Activate, Step::AutoGain, Step::ApplySettings, Step::DacCalibration});
    progress_.setValue(0);
    return workflow::Outcome::done();
}

}  // namespace rm::chip
