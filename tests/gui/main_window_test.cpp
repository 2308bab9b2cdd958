// The program's windows on Qt (offscreen), against the simulated rig served
// on a pseudo-terminal: start-up, "连接RM38", the meters, a whole pressure
// calibration, the RTD window's automatic calibration with the simulated
// signal generator, and screenshots of the windows as build artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/backup_database.h"
#include "calibration/dac_calibration.h"
#include "calibration_run.h"
#include "coefficients/coefficient_write.h"
#include "ui/ui.h"
#include "fixtures/qt_application.h"
#include "fixtures/rig_process.h"
#include "link/port_map.h"
#include "records/history_page.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "rtd/generator_control.h"
#include "rtd/rtd_calibration.h"
#include "rtd/rtd_conversion.h"
#include "records/store/database_settings.h"
#include "shell/qt/program.h"
#include "shell/qt/skin.h"
#include "temp_folder.h"

namespace {

using namespace rm::ui;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new rmtest::QtApplication);

using rmtest::runUntil;

void saveShot(QWidget* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(RM_ARTIFACT_DIR));
    const QString path = QStringLiteral(RM_ARTIFACT_DIR "/") + name;
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

struct OnScreen : ::testing::Test {
    QApplication& app = rmtest::QtApplication::get();
    TempFolder folder;
    rmtest::RigProcess rig{RIGSIM_EXE, {}};

    void SetUp() override
    {
        ASSERT_FALSE(rig.device().empty()) << "the simulated rig did not start";
        const std::string dir = folder.str();
        ASSERT_TRUE(rmtest::createBackupDatabase(dir));
    }
    rm::link::PortMap ports() const { return rm::link::parsePortMap("COM3=" + rig.device()); }
};

TEST_F(OnScreen, ConnectsToTheSimulatedToolAndShowsTheMainWindow)
{
    rm::shell::QtProgram program(rm::board::kStandardEdition, folder.str(), ports());
    ASSERT_TRUE(program.start());
    Window& form = program.main().form();
    QWidget* window = program.ui().widget(form);
    ASSERT_TRUE(runUntil([&] { return window->isVisible() && window->width() > 980; }, 2000));
    EXPECT_TRUE(window->isMaximized());

    auto& connectButton = form.get<CommandButton>("Command_LJ_EVM");
    auto* connect = qobject_cast<QPushButton*>(program.ui().widget(connectButton));
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->text(), QStringLiteral("连接RM38"));
    EXPECT_EQ(connectButton.backColor(), kGreen);  // start-up connected already

    connectButton.setBackColor(kButtonFace);
    connect->click();  // the operator connects again

    EXPECT_EQ(connectButton.backColor(), kGreen);
    EXPECT_TRUE(connect->styleSheet().contains(QStringLiteral("#00ff00"))) << connect->styleSheet().toStdString();
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("RM38V1.04/已建立连接!")))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("GW-700系列电路板校准软件/RM38V1.04/已建立连接!"));
    auto* status = program.ui().widget(form.get<StatusBar>("StatusBar1"))->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("当前端口COM03与调试器连接成功！"));
    EXPECT_TRUE(program.ui().widget(form.get<Frame>("Frame_2"))->isEnabled());

    // The meters tick: the readouts fill on screen (a readout of the kind
    // the marked output target does not measure is held at seven hyphens).
    auto* amps = qobject_cast<QLineEdit*>(program.ui().widget(form.get<TextBox>("Text_AMP")));
    auto* volts = qobject_cast<QLineEdit*>(program.ui().widget(form.get<TextBox>("Text_VOL")));
    ASSERT_NE(amps, nullptr);
    ASSERT_NE(volts, nullptr);
    EXPECT_TRUE(runUntil(
        [&] {
            return amps->text().endsWith("mA") &&
                   (volts->text().endsWith("V") || volts->text() == QStringLiteral("-------"));
        },
        5000))
        << amps->text().toStdString() << " / " << volts->text().toStdString();

    // Only the first two tabs are offered.
    auto* bar = program.ui().widget(form.get<TabControl>("SSTab1"))->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_FALSE(bar->isTabVisible(2));
    EXPECT_FALSE(bar->isTabVisible(3));

    saveShot(window, QStringLiteral("main_window.png"));
    bar->setCurrentIndex(0);  // the operator's click on the tool settings tab
    runUntil([] { return false; }, 300);
    saveShot(window, QStringLiteral("main_window_tool_settings.png"));
    bar->setCurrentIndex(1);

    // Every skin, for a look.
    for (const std::string_view skin : rm::shell::kSkinFiles) {
        form.get<ComboBox>("ComboBox_pifu").setText(std::string(skin));
        runUntil([] { return false; }, 100);
        saveShot(window, QStringLiteral("main_window_%1.png").arg(QString::fromUtf8(skin.data(), qsizetype(skin.size()))));
    }
    app.setStyleSheet(QString());

    // The offline-defaults dialog, opened by "脱机".
    qobject_cast<QPushButton*>(program.ui().widget(form.get<CommandButton>("Command_tuoji")))->click();
    Window& dialog = program.main().offlineDefaults();
    QWidget* dialogWindow = program.ui().widget(dialog);
    ASSERT_TRUE(runUntil([&] { return dialogWindow->isVisible(); }, 2000));
    EXPECT_EQ(dialog.array<TextBox>("Text1_ajz")[1].text(), "12.000");
    saveShot(dialogWindow, QStringLiteral("offline_defaults.png"));
    dialogWindow->close();
    EXPECT_FALSE(dialogWindow->isVisible());

    window->close();  // ends the program
    EXPECT_FALSE(form.loaded());
}

// A 4..20 mA board calibrated with two pressure points in the window; the
// board then puts out its standard values at those pressures.
TEST_F(OnScreen, CalibratesABoardToItsStandardOutputs)
{
    std::filesystem::copy_file(ZOLVEK_LIBRARY, folder.path() / std::filesystem::path(ZOLVEK_LIBRARY).filename());
    rm::shell::QtProgram program(rm::board::kStandardEdition, folder.str(), ports());
    ASSERT_TRUE(program.start());
    Window& form = program.main().form();
    QWidget* window = program.ui().widget(form);
    ASSERT_TRUE(runUntil([&] { return window->isVisible() && window->width() > 980; }, 2000));
    ASSERT_EQ(form.get<CommandButton>("Command_LJ_EVM").backColor(), kGreen);

    rmtest::CalibrationRun run(program.ui(), program.main(), rig);
    run.prepare();
    EXPECT_EQ(run.mark("Command_WR_ACT"), kGreen);
    EXPECT_EQ(run.mark("Command_dac_jz"), kGreen) << run.status();
    EXPECT_EQ(run.mark("Command_set_ok"), kGreen) << run.status();
    EXPECT_TRUE(run.boxes.texts.empty()) << run.boxes.texts.front();
    runUntil([] { return false; }, 600);  // the readings tick in the neutral state
    saveShot(window, QStringLiteral("calibration_settings.png"));

    ASSERT_TRUE(run.collect(2)) << "the pressure reading did not settle";
    EXPECT_EQ(run.mark("Command_autoset_pga"), kGreen) << run.status();
    ASSERT_EQ(run.boxes.texts.size(), 1u);
    EXPECT_EQ(run.boxes.texts[0], rm::chip::kMessageApplyHighPressure);
    run.compute();
    EXPECT_EQ(run.status(), rm::coefficients::kStatusDone);
    EXPECT_EQ(run.boxes.texts.size(), 1u) << run.boxes.texts.back();
    runUntil([] { return false; }, 600);
    saveShot(window, QStringLiteral("calibrated.png"));

    // Within 0.05 % of the 16 mA span at both calibration pressures.
    const double low = run.outputAt("pressure 0");
    const double high = run.outputAt("pressure 100%");
    std::printf("[ figures  ] as left: %.4f mA at 0 %%, %.4f mA at 100 %% of the range\n", low, high);
    EXPECT_NEAR(low, 4.0, 0.008);
    EXPECT_NEAR(high, 20.0, 0.008);

    // The records page: the run's entry listed and selected, its error
    // chart on screen, its report written.
    auto* bar = program.ui().widget(form.get<TabControl>("SSTab1"))->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isTabVisible(rm::records::kRecordsTab));
    bar->setCurrentIndex(rm::records::kRecordsTab);  // the operator's click on "校准记录"
    ASSERT_TRUE(runUntil([&] { return program.reports().chartView() && program.reports().chartView()->isVisible(); }, 2000));
    runUntil([] { return false; }, 600);
    EXPECT_EQ(form.get<Grid>("Grid_hist").rows(), 2) << "a header and the one entry";
    EXPECT_GT(program.reports().chartView()->width(), 300);
    saveShot(window, QStringLiteral("calibration_records.png"));
    saveShot(program.reports().chartView(), QStringLiteral("calibration_chart.png"));
    form.get<CommandButton>("Command_hist_pdf").click();
    EXPECT_EQ(run.status().rfind(rm::records::kStatusReportWritten, 0), 0u) << run.status();
    window->close();
}

// The demo's port map: the tool on COM3 and the signal generator on COM4,
// which "连接11+" in the RTD window finds by its search.
TEST(OnScreenGenerator, ConnectFindsTheSimulatedGenerator)
{
    rmtest::QtApplication::get();
    TempFolder folder;
    rmtest::RigProcess rig(RIGSIM_EXE, {"--generator"}, 2);
    ASSERT_FALSE(rig.device(1).empty()) << "the simulated generator did not start";
    ASSERT_TRUE(rmtest::createBackupDatabase(folder.str()));
    rm::shell::QtProgram program(rm::board::kStandardEdition, folder.str(),
                                   rm::link::parsePortMap("COM3=" + rig.device(0) + ";COM4=" + rig.device(1)));
    ASSERT_TRUE(program.start());
    ASSERT_EQ(program.main().form().get<CommandButton>("Command_LJ_EVM").backColor(), kGreen);

    Window& rtd = *program.main().rtdWindow();
    rtd.show();
    ASSERT_TRUE(runUntil([&] { return program.ui().widget(rtd)->isVisible(); }, 2000));
    qobject_cast<QPushButton*>(program.ui().widget(rtd.get<CommandButton>("Command_xh_search")))->click();
    EXPECT_EQ(rtd.get<StatusBar>("StatusBar1").panelText(1), rm::rtd::kGeneratorFound);
    EXPECT_EQ(rtd.get<StatusBar>("StatusBar1").panelText(2), "COM4");
    rtd.unload();
    program.ui().widget(program.main().form())->close();
}

// A PT100 board (0..100 degC, 4..20 mA) in the RTD window, opened modal by
// the PT100 target button: "连接11+", "电流输出", "自动校准1", then
// "自动检验2", which says "OK". The operator's part runs from a timer once
// the window is up, as the window's own loop holds the target button's
// click until the window closes.
TEST(OnScreenGenerator, CalibratesAPt100BoardAutomaticallyToOk)
{
    rmtest::QtApplication::get();
    QElapsedTimer wall;
    wall.start();
    TempFolder folder;
    std::filesystem::copy_file(ZOLVEK_LIBRARY, folder.path() / std::filesystem::path(ZOLVEK_LIBRARY).filename());
    rmtest::RigProcess rig(RIGSIM_EXE, {"--generator", "--sensor", "pt100"}, 2);
    ASSERT_FALSE(rig.device(1).empty()) << "the simulated generator did not start";
    ASSERT_TRUE(rmtest::createBackupDatabase(folder.str()));
    rm::shell::QtProgram program(rm::board::kStandardEdition, folder.str(),
                                   rm::link::parsePortMap("COM3=" + rig.device(0) + ";COM4=" + rig.device(1)));
    ASSERT_TRUE(program.start());
    Window& form = program.main().form();
    QWidget* window = program.ui().widget(form);
    ASSERT_TRUE(runUntil([&] { return window->isVisible() && window->width() > 980; }, 2000));
    ASSERT_EQ(form.get<CommandButton>("Command_LJ_EVM").backColor(), kGreen);

    Window& rtd = *program.main().rtdWindow();
    QWidget* rtdWindow = program.ui().widget(rtd);
    auto clickOn = [&](Control& control) {
        auto* button = qobject_cast<QAbstractButton*>(program.ui().widget(control));
        if (button) button->click();
        return button != nullptr;
    };
    auto rtdStatus = [&] { return rtd.get<StatusBar>("StatusBar1").panelText(1); };

    rmtest::MessageBoxCloser boxes;
    struct Seen {
        bool opened = false;
        std::string generator, calibrated, calibrationStatus, verified;
        qint64 calibrationMs = 0, verificationMs = 0;
    } seen;
    QTimer operatorTimer;
    operatorTimer.setInterval(50);
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        if (!rtdWindow->isVisible()) return;
        operatorTimer.stop();
        seen.opened = true;
        clickOn(rtd.get<CommandButton>("Command_xh_search"));
        seen.generator = rtd.get<StatusBar>("StatusBar1").panelText(1);
        if (seen.generator == rm::rtd::kGeneratorFound) {
            clickOn(rtd.get<OptionButton>("Option_MA"));
            QElapsedTimer step;
            step.start();
            clickOn(rtd.get<CommandButton>("Command_pt100_auto"));
            seen.calibrationMs = step.restart();
            seen.calibrated = rtd.get<Label>("Label_ok").caption();
            seen.calibrationStatus = rtdStatus();
            rtd.get<Label>("Label_ok").setCaption("");
            clickOn(rtd.get<CommandButton>("Command_JY"));
            seen.verificationMs = step.elapsed();
            seen.verified = rtd.get<Label>("Label_ok").caption();
            runUntil([] { return false; }, 300);  // the window repaints
            saveShot(rtdWindow, QStringLiteral("rtd_ok.png"));
        }
        rtd.hide();  // ends the window's loop
    });
    operatorTimer.start();
    // A bound on the whole: the window does not stay open past three
    // minutes, whatever waits in it (a step itself runs on real time to its
    // own end; a calibration is a few tens of seconds of pauses).
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        if (rtdWindow->isVisible()) rtd.hide();
    });
    limit.start(180000);
    ASSERT_TRUE(clickOn(form.get<CommandButton>("Command_PT100")));
    operatorTimer.stop();

    ASSERT_TRUE(seen.opened) << "the RTD window did not open";
    ASSERT_EQ(seen.generator, rm::rtd::kGeneratorFound);
    EXPECT_EQ(form.get<CommandButton>("Command_PT100").backColor(), kGreen);
    EXPECT_EQ(seen.calibrated, rm::rtd::kVerdictOk) << "after the automatic calibration's own check";
    EXPECT_EQ(seen.calibrationStatus, rm::rtd::kStatusFinished);
    EXPECT_EQ(seen.verified, rm::rtd::kVerdictOk);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    window->close();

    // The board as left, with the element's resistance on the bench in
    // place of the generator: within the tolerance of the line 4..20 mA over
    // 0..100 degC.
    std::printf("[ figures  ] calibration %lld ms, verification %lld ms\n", static_cast<long long>(seen.calibrationMs),
                static_cast<long long>(seen.verificationMs));
    for (const double celsius : {0.0, 50.0, 100.0}) {
        char line[64];
        std::snprintf(line, sizeof line, "ohms %.4f", rm::rtd::wdtodz(celsius, false));
        rig.bench(line);
        runUntil([] { return false; }, 500);
        const double error = rmtest::answerValue(rig.bench("show"), "output ") - (4.0 + 0.16 * celsius);
        std::printf("[ figures  ] PT100 as left at %g degC: %+.4f mA\n", celsius, error);
        EXPECT_LE(std::abs(error), rm::rtd::kTolerance) << celsius << " degC";
    }
    std::printf("[ figures  ] whole test %lld ms\n", static_cast<long long>(wall.elapsed()));
}

}  // namespace
