#include "shell/composition.h"

#include <memory>

#include "calibration/adc_poll.h"
#include "calibration/calibration_points.h"
#include "calibration/dac_calibration.h"
#include "calibration/meters.h"
#include "calibration/output_target.h"
#include "calibration/release.h"
#include "chip/activation.h"
#include "chip/eeprom_burn.h"
#include "chip/link_test.h"
#include "chip/memory_grid.h"
#include "chip/ram_page.h"
#include "chip/register_controls.h"
#include "chip/register_options.h"
#include "chip/sensor_settings.h"
#include "coefficients/algorithm_test.h"
#include "coefficients/coefficient_write.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "records/backup.h"
#include "records/calibration_history.h"
#include "records/history_page.h"
#include "records/range_migration.h"
#include "records/sign_in.h"
#include "records/tool_settings.h"
#include "rtd/converter.h"
#include "rtd/generator_control.h"
#include "rtd/rtd_calibration.h"
#include "rtd/rtd_setup.h"
#include "shell/handshake.h"
#include "shell/main_window.h"

namespace rm::shell {

namespace {

// The windows other than the main one, as the steps open them.
class ShellWindows final : public workflow::WindowOpener {
public:
    ShellWindows(MainWindow& main, records::OfflineDefaultsDialog& offline, workflow::RunState& state)
        : main_(main), offline_(offline), state_(state)
    {
    }
    void openOfflineDefaults() override { offline_.open(); }
    // The window's caption names the element; its steps go by the state.
    void openRtdWindow(board::Target element) override
    {
        const board::TargetInfo* info = board::targetInfo(main_.edition(), element);
        if (!info) return;
        state_.rtdWindowElement = element;
        main_.openRtdWindow(std::string(info->caption));
    }
    void hideRtdWindow() override { main_.hideRtdWindow(); }

private:
    MainWindow& main_;
    records::OfflineDefaultsDialog& offline_;
    workflow::RunState& state_;
};

}  // namespace

void composeWorkflows(MainWindow& main)
{
    const workflow::Context ctx = main.context();

    // The tool: port list, "找端口", "连接RM38"; its own settings (tab 0)
    // with the manual single command, and the offline targets.
    main.keep(std::make_unique<ToolHandshake>(ctx));
    main.keep(std::make_unique<records::ToolSettingsPage>(ctx));
    auto& offline = main.keep(std::make_unique<records::OfflineDefaultsDialog>(main.offlineDefaults(), ctx));
    auto& windows = main.keep(std::make_unique<ShellWindows>(main, offline, ctx.state));
    ctx.links.provide(static_cast<workflow::WindowOpener&>(windows));

    // The meter polls and readouts.
    ui::Label* rtdLiveOutput = main.rtdWindow() ? &main.rtdWindow()->get<ui::Label>("Label7") : nullptr;
    main.keep(std::make_unique<calibration::Meters>(ctx, rtdLiveOutput));

    // The calibration page: output target (step 2), activation and full
    // read (step 3), the ADC poll, DAC calibration (step 4), the point grid
    // (steps 6 and 7), the release (step 8); the register work of the
    // engineering and RAM pages.
    auto& target = main.keep(std::make_unique<calibration::OutputTarget>(ctx));
    main.keep(std::make_unique<chip::Activation>(ctx));
    main.keep(std::make_unique<calibration::AdcPollTimer>(ctx));
    main.keep(std::make_unique<calibration::DacCalibration>(ctx));
    main.keep(std::make_unique<calibration::CalibrationPoints>(ctx));
    main.keep(std::make_unique<calibration::Release>(ctx));
    main.keep(std::make_unique<chip::RegisterOptions>(ctx));
    main.keep(std::make_unique<chip::RamPage>(ctx));
    // Sensor excitation, settings and gain (steps 5 and 6), the EEPROM
    // burn, and the engineering page's DAC output and communication test.
    main.keep(std::make_unique<chip::SensorSettings>(ctx));
    main.keep(std::make_unique<chip::EepromBurnStep>(ctx));
    main.keep(std::make_unique<chip::LinkTest>(ctx));

    // Step 8 and the backup database: the coefficient write, "测试算法",
    // "备份数据", "读取备份" and the chip records.
    main.keep(std::make_unique<coefficients::CoefficientWrite>(ctx));
    main.keep(std::make_unique<coefficients::AlgorithmTest>(ctx));
    main.keep(std::make_unique<records::Backup>(ctx));
    // Range migration and scaling: the output's final scale and offset.
    main.keep(std::make_unique<records::RangeMigration>(ctx));
    // The calibration history: the entry of each run, and the records page
    // (tab 4) with the export, the report and the as-left check.
    const std::optional<double> fixedTolerance = main.services().tolerancePercent;
    auto& quality = main.keep(fixedTolerance
                                  ? std::make_unique<records::QualitySettings>(main.programDir(), *fixedTolerance)
                                  : std::make_unique<records::QualitySettings>(main.programDir()));
    main.keep(std::make_unique<records::CalibrationHistoryStep>(ctx, quality));
    main.keep(std::make_unique<records::HistoryPage>(ctx, quality, main.programDir(), main.services().reports));
    main.keep(std::make_unique<records::SignInPanel>(ctx, main.services().passwords));

    // The RTD window (standard edition): the signal generator, which reports
    // in that window's status bar, the resistance/temperature converter, the
    // window's set-up and its manual and automatic calibration.
    if (ui::Window* rtd = main.rtdWindow()) {
        const workflow::Context rtdCtx = ctx.on(*rtd, rtd->get<ui::StatusBar>("StatusBar1"));
        if (rtdCtx.services.generatorPort) main.keep(std::make_unique<rtd::GeneratorControl>(rtdCtx));
        main.keep(std::make_unique<rtd::Converter>(rtdCtx));
        main.keep(std::make_unique<rtd::RtdSetup>(rtdCtx));
        main.keep(std::make_unique<rtd::RtdCalibration>(rtdCtx));
    }

    StartupSteps& steps = main.startupSteps();
    steps.fillRegisterOptionLists = chip::fillRegisterOptionLists;
    steps.fillClampAndOwiLists = chip::fillClampAndOwiLists;
    steps.fillMainPageLists = [&gains = main.state().gains](ui::Window& w) { chip::fillMainPageLists(w, gains); };
    steps.prepareGrid = chip::prepareGrid;
    steps.pressStoredOutputTarget = [&target](int code) { target.pressStored(code); };
}

}  // namespace rm::shell
