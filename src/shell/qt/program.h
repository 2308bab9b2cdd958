// The calibration program on Qt: the Qt event loop and renderer, the tool
// port and the signal generator's port on Qt SerialPort (COM numbers mapped
// to devices by the port map setting), the wall clock, the skins as Qt style sheets, and the main
// window with everything it owns.
//
//   int main(int argc, char** argv) { return rm::shell::runEdition(rm::board::kStandardEdition, argc, argv); }
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "link/port_map.h"
#include "link/qtserial/qt_serial_port.h"
#include "records/sodium/sodium_hasher.h"
#include "services/clock.h"
#include "board/edition.h"
#include "services/random.h"
#include "services/solver.h"
#include "shell/main_window.h"
#include "shell/qt/history_view.h"
#include "shell/qt/qt_ui.h"
#include "shell/qt/skin.h"

namespace rm::shell {

// The port map setting of the program's folder (RM38_PORTS, else
// "ports.conf"), else the machine's own serial ports. Entries of the
// setting that cannot be used are reported on `warnings`.
link::PortMap programPortMap(const std::string& programDir, std::ostream& warnings);

class QtProgram {
public:
    // A QApplication must exist.
    QtProgram(const board::Edition& edition, const std::string& programDir, link::PortMap ports,
              DatabaseOpener openDatabase = openBackupDatabase);
    QtProgram(const QtProgram&) = delete;
    QtProgram& operator=(const QtProgram&) = delete;

    // Start-up, then the main window maximized on screen. False when
    // start-up ended the program.
    bool start();
    // The event loop, until the main window is closed.
    int run() { return ui_.run(); }

    QtUi& ui() { return ui_; }
    MainWindow& main() { return main_; }
    QtReportOutput& reports() { return reports_; }

private:
    QtUi ui_;
    link::QtSerialPort toolPort_;
    link::QtSerialPort generatorPort_;  // the signal generator's, numbered by the same port map
    services::SystemClock clock_;
    services::SystemRandom random_;
    QtSkinKit skins_;
    services::SharedLibrarySolverLoader solver_;  // zolvek in the program's folder
    QtReportOutput reports_{ui_};       // the records page's report and chart
    records::SodiumHasher passwords_;   // the records page's sign-in
    MainWindow main_;
};

// main() of an edition: the application, the program in its own folder, the
// event loop.
int runEdition(const board::Edition& edition, int argc, char** argv);

}  // namespace rm::shell
