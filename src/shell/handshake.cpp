/*
 * Finds the port on which the tool answers and keeps the main window in step with the link.
 * Selecting an entry in the port list is what moves the tool port, so the scan and the connection
 * attempt both change the selection and let the list's change handler reopen the port. When the
 * link reports a loss, the meter polls, the caption and the step marks that relied on the tool are
 * reset.
 */
#include "shell/handshake.h"

#include <vector>

#include "ui/controls.h"
#include "ui/window.h"
#include "link/tool_discovery.h"

namespace rm::shell {

std::string connectedStatus(const std::string& entry) { return "当前端口" + entry + "与调试器连接成功！"; }

ToolHandshake::ToolHandshake(const workflow::Context& ctx)
    : ctx_(ctx),
      form_(ctx.window),
      com_(form_.get<ui::ComboBox>("Com")),
      connect_(form_.get<ui::CommandButton>("Command_LJ_EVM")),
      targetFrame_(form_.get<ui::Frame>("Frame_2"))
{
    com_.onChange = [this] { portChosen(); };
    form_.get<ui::CommandButton>("Command_find_com").onClick = [this] { findPorts(); };
    connect_.onClick = [this] { connect(); };
    // The link keeps a pointer to this object, so the destructor has to take it back.
    ctx.link().setLossListener(this);
    ctx.links.provide(static_cast<workflow::ToolConnection&>(*this));
}

ToolHandshake::~ToolHandshake() { ctx_.link().setLossListener(nullptr); }

void ToolHandshake::linkLost()
{
    stopMeterTimers();
    form_.setCaption(kConnectCaption);
    connect_.setBackColor(ui::kButtonFace);
    ctx_.status().setStatus(kConnectionLost);
    // Without the tool the board is unpowered: what was done to its RAM is
    // gone and the chip must be woken again.
    ctx_.links.adcPoll().stop();
    ctx_.marks.clear({workflow::Step::Activate, workflow::Step::ReadAll, workflow::Step::DacCalibration,
                      workflow::Step::AutoGain, workflow::Step::ApplySettings});
    ctx_.state.dacHighReading = 0;
}

void ToolHandshake::stopMeterTimers()
{
    ctx_.links.meterReadouts().poll(workflow::Meter::Amp, false);
    ctx_.links.meterReadouts().poll(workflow::Meter::Volt, false);
}

void ToolHandshake::findPorts()
{
    stopMeterTimers();
    com_.clear();
    // scanPorts closes the tool port first and leaves it closed.
    for (int number : link::scanPorts(ctx_.services.toolPort)) com_.addItem(link::portEntryText(number));
    if (com_.listCount() == 0) return;
    // Selecting the last entry opens the tool port there.
    com_.setListIndex(com_.listCount() - 1);
    // Covers the case where the selection did not leave the port open through the change handler.
    if (!ctx_.services.toolPort.isOpen()) link::selectToolPort(ctx_.services.toolPort, link::portEntryNumber(com_.text()));
}

void ToolHandshake::portChosen()
{
    // With no entry selected there is no port number to read, so the port is left alone.
    if (com_.listIndex() < 0) return;
    link::selectToolPort(ctx_.services.toolPort, link::portEntryNumber(com_.text()));
}

bool ToolHandshake::connect()
{
    stopMeterTimers();
    findPorts();
    ctx_.status().setStatus("");
    // Success appends the version to the current caption, so without this reset a second press
    // would repeat it.
    form_.setCaption(kConnectCaption);

    // The scan leaves the last entry selected: with three ports the loop moves from entry 2 to 0,
    // then 1, then 2, reopening each time. An empty list goes straight to the failure text.
    for (int i = 0; i < com_.listCount(); ++i) {
        // Choosing the entry that is already chosen leaves the port as it is.
        com_.setListIndex(i);
        ctx_.clock().pause(link::kSettleBeforeVersionMs);
        const std::string reply = ctx_.link().Comm_Send("VER", link::kVersionLimitMs);
        if (reply != link::kToolVersion) continue;

        form_.setCaption(form_.caption() + reply + kConnectedSuffix);
        ctx_.status().setStatus(connectedStatus(com_.text()));
        ctx_.links.toolMeters().readBothMeters();
        targetFrame_.setEnabled(true);
        connect_.setBackColor(ui::kGreen);
        ctx_.links.toolMeters().readBothMeters();
        return true;
    }
    connect_.setBackColor(ui::kButtonFace);
    ctx_.status().setStatus(kConnectFailed);
    return false;
}

}  // namespace rm::shell
