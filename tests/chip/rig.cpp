/*
 * Builds the window of an edition, attaches the simulated tool and points the port at it. Members
 * are initialised in the order rig.h declares them, so the window exists before its status bar is
 * fetched and the link comes after the parts it is given.
 */
#include "rig.h"

#include "chip/memory_grid.h"
#include "link/tool_discovery.h"
#include "shell/forms/form_spec.h"
#include "shell/window_builder.h"

namespace rmtest {

namespace {
constexpr int kToolPort = 3;
}

Rig::Rig(rm::Edition e)
    : edition(e),
      main(rm::shell::buildWindow(rm::forms::frmTestSpec(e), loop)),
      statusBar(main->get<rm::ui::StatusBar>("StatusBar1")),
      tool(bus.attachTool(kToolPort)),
      link(port, clock, random, statusBar, e)
{
    rm::selectToolPort(port, kToolPort);
}

void Rig::fillAtStartUp()
{
    rm::chip::fillRegisterOptionLists(*main);
    rm::chip::fillClampAndOwiLists(*main);
    rm::chip::fillMainPageLists(*main, gains);
    rm::chip::prepareGrid(get<rm::ui::Grid>("MSFlexGrid2"));
}

std::vector<std::string> Rig::newCommands()
{
    const auto& log = tool.commandLog();
    // Copies just the commands past seen_, so each is handed out once.
    std::vector<std::string> fresh(log.begin() + static_cast<std::ptrdiff_t>(seen_), log.end());
    seen_ = log.size();
    return fresh;
}

}  // namespace rmtest
