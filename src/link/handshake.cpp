/*
 * Finds the debugging tool by choosing each listed COM entry in turn until one answers "VER" with
 * exactly the expected version text. A scan fills the list, and choosing an entry opens the tool
 * port, mostly through the list's change handler, so the query goes to whatever port was opened
 * last. Both meter timers are stopped before a scan. The outcome shows in the caption, the status
 * bar and the button colour.
 */
#include "link/handshake.h"

#include <vector>

#include "controls/controls.h"
#include "controls/window.h"
#include "link/tool_discovery.h"

namespace rm {

std::string connectedStatus(const std::string& entry) { return "当前端口" + entry + "与调试器连接成功！"; }

ToolHandshake::ToolHandshake(ui::Window& frmTest, ToolLink& link)
    : form_(frmTest),
      link_(link),
      com_(frmTest.get<ui::ComboBox>("Com")),
      connect_(frmTest.get<ui::CommandButton>("Command_LJ_EVM")),
      targetFrame_(frmTest.get<ui::Frame>("Frame_2")),
      voltmeterTimer_(frmTest.get<ui::Timer>("Timer_VOT")),
      ammeterTimer_(frmTest.get<ui::Timer>("Timer_amp"))
{
    // The handlers keep a pointer to this object, so it must stay at one address for as long as
    // the controls can fire them.
    com_.onChange = [this] { portChosen(); };
    frmTest.get<ui::CommandButton>("Command_find_com").onClick = [this] { findPorts(); };
    connect_.onClick = [this] { connect(); };
}

void ToolHandshake::stopMeterTimers()
{
    ammeterTimer_.setEnabled(false);
    voltmeterTimer_.setEnabled(false);
}

void ToolHandshake::findPorts()
{
    stopMeterTimers();
    com_.clear();
    // scanPorts closes the tool port first and leaves it closed.
    for (int number : scanPorts(link_.port())) com_.addItem(portEntryText(number));
    if (com_.listCount() == 0) return;
    // Selecting the last entry opens the tool port there.
    com_.setListIndex(com_.listCount() - 1);
    // Tries the port directly when the selection above has left it closed.
    if (!link_.port().isOpen()) selectToolPort(link_.port(), portEntryNumber(com_.text()));
}

void ToolHandshake::portChosen()
{
    if (com_.listIndex() < 0) return;
    selectToolPort(link_.port(), portEntryNumber(com_.text()));
}

bool ToolHandshake::connect()
{
    stopMeterTimers();
    findPorts();
    link_.status().setStatus("");
    form_.setCaption(kConnectCaption);

    for (int i = 0; i < com_.listCount(); ++i) {
        // Choosing the entry that is already chosen leaves the port as it is.
        com_.setListIndex(i);
        link_.clock().pause(kSettleBeforeVersionMs);
        const std::string reply = link_.Comm_Send("VER", kVersionLimitMs);
        // Any other answer, an error text included, only moves the search on to the next entry.
        if (reply != kToolVersion) continue;

        form_.setCaption(form_.caption() + reply + kConnectedSuffix);
        link_.status().setStatus(connectedStatus(com_.text()));
        if (readMeterBlocks) readMeterBlocks();
        targetFrame_.setEnabled(true);
        connect_.setBackColor(ui::kGreen);
        if (readMeterBlocks) readMeterBlocks();
        return true;
    }
    connect_.setBackColor(ui::kButtonFace);
    link_.status().setStatus(kConnectFailed);
    return false;
}

}  // namespace rm
