// One whole pressure calibration in the program on Qt (offscreen), over the
// real serial adapter and pseudo-terminals against rigsim, on the wall clock:
// the current target, "激活通信", "DAC校准", "推荐值", "应用设置",
// "自动增益", the temperature and two pressure points collected, "计算写入".
// For each button: the wall time of its handler, the fixed pauses it asked
// the clock for (the pause after every command and the handlers' own
// waits), the time spent waiting for the tool's replies beyond them, and the
// program's processor time. The time between presses (the operator waiting
// for a steady reading) is not counted.
// Run by hand: build/bin/calibration_bench [runs]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "calibration_run.h"
#include "coefficients/coefficient_write.h"
#include "fixtures/cpu_time.h"
#include "fixtures/rig_process.h"
#include "link/port_map.h"
#include "link/qtserial/qt_serial_port.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/database_settings.h"
#include "services/clock.h"
#include "services/random.h"
#include "services/solver.h"
#include "shell/main_window.h"
#include "shell/qt/qt_ui.h"
#include "shell/qt/skin.h"
#include "temp_folder.h"

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The wall clock, keeping the pauses asked of it: 1 ms pauses are the
// link's wait for its output to drain, every longer one a fixed pause.
class CountingClock final : public rm::services::Clock {
public:
    std::int64_t ticks() const override { return clock_.ticks(); }
    void pause(int ms) override
    {
        if (ms <= 1) {
            ++drains;
        } else {
            fixedMs += ms;
            ++fixedCount;
        }
        clock_.pause(ms);
    }
    double fixedMs = 0;
    int fixedCount = 0;
    int drains = 0;

private:
    rm::services::SystemClock clock_;
};

// The tool port, timing the waits for input.
class TimedPort final : public rm::services::SerialPort {
public:
    explicit TimedPort(rm::services::SerialPort& port) : port_(port) {}
    void setCommPort(int number) override { port_.setCommPort(number); }
    int commPort() const override { return port_.commPort(); }
    void setSettings(std::string_view settings) override { port_.setSettings(settings); }
    void setInputMode(rm::services::InputMode mode) override { port_.setInputMode(mode); }
    bool isOpen() const override { return port_.isOpen(); }
    bool open() override { return port_.open(); }
    void close() override { port_.close(); }
    void output(const std::vector<std::uint8_t>& bytes) override { port_.output(bytes); }
    int outBufferCount() override { return port_.outBufferCount(); }
    int inBufferCount() override { return port_.inBufferCount(); }
    std::vector<std::uint8_t> input() override { return port_.input(); }
    bool waitForInput(int timeoutMs) override
    {
        const double t0 = nowMs();
        const bool got = port_.waitForInput(timeoutMs);
        waitedMs += nowMs() - t0;
        return got;
    }
    double waitedMs = 0;

private:
    rm::services::SerialPort& port_;
};

struct Figures {
    double wallMs = 0, fixedMs = 0, replyMs = 0, cpuMs = 0;
    int pauses = 0, drains = 0, presses = 0;
    Figures& operator+=(const Figures& o)
    {
        wallMs += o.wallMs;
        fixedMs += o.fixedMs;
        replyMs += o.replyMs;
        cpuMs += o.cpuMs;
        pauses += o.pauses;
        drains += o.drains;
        presses += o.presses;
        return *this;
    }
};

void printRow(const std::string& name, const Figures& f)
{
    std::printf("%-22s %3d %9.0f %9.0f %6d %9.1f %9.1f %9.1f %6.1f%%\n", name.c_str(), f.presses, f.wallMs,
                f.fixedMs, f.pauses, f.replyMs, f.wallMs - f.fixedMs - f.replyMs, f.cpuMs,
                f.wallMs > 0 ? 100.0 * f.cpuMs / f.wallMs : 0.0);
}

// One calibration from start-up; false when it did not end calibrated.
bool calibrateOnce(std::map<std::string, Figures>& byButton, std::vector<std::string>& order, double& outputError)
{
    rmtest::RigProcess rig(RIGSIM_EXE, {});
    if (rig.device().empty()) {
        std::fprintf(stderr, "the simulated rig did not start\n");
        return false;
    }
    TempFolder folder;
    const std::string dir = folder.str();
    if (rm::records::createRecordDatabase(rm::records::databasePath(dir), rm::records::databasePassword(dir), rm::records::initialCalibrationRecord(), false)
            .result != rm::records::CreateResult::Created) {
        std::fprintf(stderr, "no database\n");
        return false;
    }

    // Composed as the program on Qt is, with the tool port and the clock
    // measured.
    const rm::link::PortMap ports = rm::link::parsePortMap("COM3=" + rig.device());
    rm::shell::QtUi ui;
    rm::link::QtSerialPort qtPort(ports);
    rm::link::QtSerialPort generatorPort(ports);
    TimedPort toolPort(qtPort);
    CountingClock clock;
    rm::services::SystemRandom random;
    rm::shell::QtSkinKit skins;
    rm::services::SharedLibrarySolverLoader solver(ZOLVEK_LIBRARY);
    rm::shell::MainWindow main(rm::board::kStandardEdition, dir,
                               rm::shell::ProgramServices{toolPort, clock, random, ui, ui, skins, &generatorPort, &solver});
    bool started = false;
    ui.act([&] { started = main.load(); });
    if (!started) return false;
    main.show();
    rmtest::runUntil([] { return false; }, 500);

    rmtest::CalibrationRun run(ui, main, rig);
    run.aroundClick = [&](const std::string& name, const std::function<void()>& press) {
        const double w0 = nowMs(), c0 = rmtest::cpuSeconds(), f0 = clock.fixedMs, r0 = toolPort.waitedMs;
        const int p0 = clock.fixedCount, d0 = clock.drains;
        press();
        Figures f;
        f.wallMs = nowMs() - w0;
        f.cpuMs = (rmtest::cpuSeconds() - c0) * 1000;
        f.fixedMs = clock.fixedMs - f0;
        f.replyMs = toolPort.waitedMs - r0;
        f.pauses = clock.fixedCount - p0;
        f.drains = clock.drains - d0;
        f.presses = 1;
        if (!byButton.count(name)) order.push_back(name);
        byButton[name] += f;
    };
    run.prepare();
    const bool settled = run.collect(2);
    run.compute();
    const bool done = run.status() == rm::coefficients::kStatusDone;
    outputError = std::max(std::abs(run.outputAt("pressure 0") - 4.0), std::abs(run.outputAt("pressure 100%") - 20.0));
    main.form().unload();
    return settled && done;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    for (int i = 0; i < runs; ++i) {
        std::map<std::string, Figures> byButton;
        std::vector<std::string> order;
        double error = 0;
        const bool ok = calibrateOnce(byButton, order, error);
        std::printf("\ncalibration %d of %d: %s, as left within %.4f mA of 4 and 20 mA\n", i + 1, runs,
                    ok ? "calibrated" : "NOT CALIBRATED", error);
        std::printf("%-22s %3s %9s %9s %6s %9s %9s %9s %7s\n", "button", "n", "wall ms", "pauses ms", "pauses",
                    "replies", "rest ms", "cpu ms", "cpu");
        Figures total;
        for (const std::string& name : order) {
            printRow(name, byButton[name]);
            total += byButton[name];
        }
        printRow("whole calibration", total);
        std::printf("(\"pauses\": the fixed pauses asked of the clock, 35 ms after each command among them; "
                    "\"replies\": waiting for the tool's replies; \"rest\": everything else; %d 1 ms output drains)\n",
                    total.drains);
        if (!ok) return 1;
    }
    return 0;
}
