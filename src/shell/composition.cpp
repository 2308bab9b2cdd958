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
    // here. Their state and handler classes are kept by the main window;
    // the start-up steps that belong to them are slots of StartupSteps:
    //
    //   auto& image = main.keep(std::make_unique<chip::MemoryImage>());
    //   auto& gains = main.keep(std::make_unique<chip::GainTable>());
    //   calibration::OutputTarget::Hooks hooks;
    //   hooks.openOfflineDefaults = [&offline] { offline.open(); };
    //   hooks.openRtdWindow = [&main](const std::string& caption) { main.openRtdWindow(caption); };
    //   hooks.hideRtdWindow = [&main] { main.hideRtdWindow(); };
    //   auto& target = main.keep(std::make_unique<calibration::OutputTarget>(
    //       frm, link, services.clock, main.status(), services.messages, hooks));
    //   main.keep(std::make_unique<chip::ChipWorkbench>(
    //       frm, link, image, target, services.clock, main.status(), services.messages));
    //   StartupSteps& steps = main.startupSteps();
    //   steps.fillRegisterOptionLists = chip::fillRegisterOptionLists;                       // step 5
    //   steps.fillClampAndOwiLists = chip::fillClampAndOwiLists;                             // step 7
    //   steps.fillMainPageLists = [&gains](ui::Window& w) { chip::fillMainPageLists(w, gains); };  // 8
    //   steps.prepareGrid = chip::prepareGrid;                                               // step 9
    //   steps.pressStoredOutputTarget = [&target](int code) { target.pressStored(code); };   // 15
}

}  // namespace rm::shell
