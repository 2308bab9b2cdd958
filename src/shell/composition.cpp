#include "shell/composition.h"

#include <memory>

#include "calibration/meters.h"
#include "controls/controls.h"
#include "controls/window.h"
#include "link/handshake.h"
#include "records/tool_settings.h"
#include "shell/main_window.h"

namespace rm::shell {

void composeWorkflows(MainWindow& main)
{
    ui::Window& frm = main.form();
    ToolLink& link = main.link();
    ProgramServices& services = main.services();

    // The tool: port list, "找端口", "连接RM38".
    auto& handshake = main.keep(std::make_unique<ToolHandshake>(frm, link));

    // The tool's own settings: meter constants (tab 0) and offline targets.
    auto& toolSettings = main.keep(std::make_unique<ToolSettingsPage>(frm, link));
    handshake.readMeterBlocks = [&toolSettings] { toolSettings.readBothMeters(); };
    auto& offline = main.keep(
        std::make_unique<OfflineDefaultsDialog>(main.offlineDefaults(), link, services.messages, toolSettings));
    // "脱机" opens the dialog (the output target's owner takes this button
    // over with the same operation).
    frm.get<ui::CommandButton>("Command_tuoji").onClick = [&offline] { offline.open(); };

    // The meter polls and readouts.
    ui::Label* rtdLiveOutput = main.rtdWindow() ? &main.rtdWindow()->get<ui::Label>("Label7") : nullptr;
    main.keep(std::make_unique<calibration::Meters>(frm, link, rtdLiveOutput));

    // Register work (rm::chip) and the output target (rm::calibration) join
    // here: keep their state and handler classes with main.keep(...), fill
    // main.startupSteps() (fillRegisterOptionLists, fillClampAndOwiLists,
    // fillMainPageLists with the kept gain table, prepareGrid,
    // pressStoredOutputTarget), and give the output target
    // offline.open(), main.openRtdWindow() and main.hideRtdWindow() as its
    // dialog and RTD window operations.
}

}  // namespace rm::shell
