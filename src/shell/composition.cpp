#include "shell/composition.h"

#include <memory>

#include "calibration/meters.h"
#include "calibration/output_target.h"
#include "chip/chip_workbench.h"
#include "chip/memory_grid.h"
#include "chip/memory_image.h"
#include "chip/register_controls.h"
#include "controls/controls.h"
#include "controls/window.h"
#include "link/chip_access.h"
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
    // The meter polls and readouts.
    ui::Label* rtdLiveOutput = main.rtdWindow() ? &main.rtdWindow()->get<ui::Label>("Label7") : nullptr;
    main.keep(std::make_unique<calibration::Meters>(frm, link, rtdLiveOutput));

    // The manual single command of the tool settings page.
    auto& send = frm.get<ui::TextBox>("Text_d_send");
    auto& receive = frm.get<ui::TextBox>("Text_d_recv");
    frm.get<ui::CommandButton>("Command_d_send").onClick = [&link, &send, &receive] {
        receive.setText("");
        receive.refresh();
        receive.setText(sendManualCommand(link, send.text()));
    };

    // The output target (step 2) and the register work (steps 3, tabs 2 and 3).
    auto& image = main.keep(std::make_unique<chip::MemoryImage>());
    auto& gains = main.keep(std::make_unique<chip::GainTable>());
    calibration::OutputTarget::Hooks hooks;
    hooks.openOfflineDefaults = [&offline] { offline.open(); };
    hooks.openRtdWindow = [&main](const std::string& caption) { main.openRtdWindow(caption); };
    hooks.hideRtdWindow = [&main] { main.hideRtdWindow(); };
    auto& target = main.keep(std::make_unique<calibration::OutputTarget>(
        frm, link, services.clock, main.status(), services.messages, hooks));
    main.keep(std::make_unique<chip::ChipWorkbench>(
        frm, link, image, target, services.clock, main.status(), services.messages));

    StartupSteps& steps = main.startupSteps();
    steps.fillRegisterOptionLists = chip::fillRegisterOptionLists;
    steps.fillClampAndOwiLists = chip::fillClampAndOwiLists;
    steps.fillMainPageLists = [&gains](ui::Window& w) { chip::fillMainPageLists(w, gains); };
    steps.prepareGrid = chip::prepareGrid;
    steps.pressStoredOutputTarget = [&target](int code) { target.pressStored(code); };
}

}  // namespace rm::shell
