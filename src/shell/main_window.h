// The main window frmTest and everything it owns for the run: the other
// two windows (the offline-defaults dialog Form1_moren and, in the standard
// edition, the RTD window PT100), the tool link on the tool port, the
// backup database, the skin choice, and the workflow parts the
// composition adds (composition.h). Closing the main window ends the
// program.
//
//   rm::shell::MainWindow main(rm::board::kStandardEdition, programDir, services);
//   if (!main.load()) return 0;   // start-up; false: the program has ended
//   main.show();                  // maximized
//   return ui.run();
//
// Start-up (load), in this order:
//    1  design geometry of every control and the design client size
//    2  the skin list ComboBox_pifu: "china.she", "vista.she", "qq2009.she", "0020.she"
//    3  the stored skin ("pifu.csv"), silently skipped when unreadable;
//       3V edition: then SkinH_SetAero(1)
//    4  (the tool protocol's scrambler tables are built in)
//    5  StartupSteps::fillRegisterOptionLists
//    6  tab 1 selected, tabs 2 and 3 hidden, two tabs per row
//    7  StartupSteps::fillClampAndOwiLists
//    8  StartupSteps::fillMainPageLists
//    9  StartupSteps::prepareGrid
//   10  tab 1 selected again
//   11  from here on a failing step is skipped
//   12  the backup database; unopenable: "必要文件被删除，程序退出!" with a
//       second line naming the cause, the main window closes and load()
//       returns false, before any tool command
//   13  record "1" into the calibration page
//   14  "连接RM38" (the connect button's operation)
//   15  StartupSteps::pressStoredOutputTarget with the record's output type
//   16  status bar "已载入特征参数。"
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/design_state.h"
#include "ui/event_loop.h"
#include "ui/window.h"
#include "link/tool_link.h"
#include "records/store/record_store.h"
#include "services/clock.h"
#include "board/edition.h"
#include "services/notify.h"
#include "services/random.h"
#include "services/serial_port.h"
#include "services/solver.h"
#include "shell/skins.h"
#include "workflow/context.h"

namespace rm::ui {
class Grid;
}
namespace rm::records {
class PasswordHasher;
class ReportOutput;
}

namespace rm::shell {

inline constexpr const char* kDatabaseMissingMessage = "必要文件被删除，程序退出!";
inline constexpr const char* kStartupDoneStatus = "已载入特征参数。";
inline constexpr const char* kRecordLoadFailedMessage = "备份记录读取失败，校准页没有载入。";
inline constexpr int kCalibrationTab = 1;

// What the program runs on, provided by main() (or by a test).
struct ProgramServices {
    services::SerialPort& toolPort;
    services::Clock& clock;
    services::Random& random;
    ui::EventLoop& loop;
    services::MessageBoxes& messages;
    SkinKit& skins;
    services::SerialPort* generatorPort = nullptr;  // the signal generator's port (standard edition)
    services::SolverLoader* solver = nullptr;       // the solver library beside the program
    records::ReportOutput* reports = nullptr;  // the records page's PDF and chart (none without a toolkit)
    // The as-left tolerance (% FS) fixed for the run, as a line's recipe
    // sets it; otherwise the program folder's quality setting.
    std::optional<double> tolerancePercent{};
    // The password hashes of the records page's sign-in; none: nobody can
    // sign in, and every record names no one.
    records::PasswordHasher* passwords = nullptr;
};

// Opens the backup database of the program's folder; the store returned
// may be not open (missing or unreadable file).
using DatabaseOpener = std::function<std::unique_ptr<records::RecordStore>(const std::string& programDir)>;

// The encrypted database "GW700.dll" in the program's folder, unlocked with
// the password setting; one that is not open tells why (openProblem), which
// start-up shows as the second line of its message.
std::unique_ptr<records::RecordStore> openBackupDatabase(const std::string& programDir);

// Start-up steps that belong to the register work and the output target.
// Each one that is empty is passed over.
struct StartupSteps {
    std::function<void(ui::Window&)> fillRegisterOptionLists;  // step 5
    std::function<void(ui::Window&)> fillClampAndOwiLists;     // step 7
    std::function<void(ui::Window&)> fillMainPageLists;        // step 8 (and the gain table)
    std::function<void(ui::Grid&)> prepareGrid;                // step 9, the grid MSFlexGrid2
    std::function<void(int recordCode)> pressStoredOutputTarget;  // step 15
};

class MainWindow final : public workflow::Database {
public:
    // Builds the windows of the edition from their tables, the tool link on
    // the tool port and the workflow parts (composeWorkflows).
    MainWindow(const board::Edition& edition, std::string programDir, ProgramServices services,
               DatabaseOpener openDatabase = openBackupDatabase);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Start-up. Returns false when the program has ended (no database).
    bool load();
    // Shows the main window maximized.
    void show();

    // The RTD window's opening from the output target buttons: caption,
    // main window forward, then the RTD window modal until it is closed.
    // Does nothing in the 3V edition. Closing the RTD window discards what
    // was typed or computed in it (the next opening shows its design);
    // hiding it keeps everything.
    void openRtdWindow(const std::string& caption);
    void hideRtdWindow();

    const board::Edition& edition() const { return edition_; }
    const std::string& programDir() const { return programDir_; }
    ProgramServices& services() { return services_; }
    ui::Window& form() { return *form_; }
    ui::Window& offlineDefaults() { return *offlineDefaults_; }
    // Null in the 3V edition.
    ui::Window* rtdWindow() { return rtd_.get(); }
    services::StatusSink& status();
    link::ToolLink& link() { return link_; }
    // The open database; null before start-up step 12.
    records::RecordStore* records() { return store_.get(); }
    records::RecordStore* store() override { return store_.get(); }
    StartupSteps& startupSteps() { return steps_; }
    // What the workflow steps of the main window are built from.
    workflow::Context context();
    workflow::RunState& state() { return state_; }
    workflow::StepMarks& marks() { return marks_; }
    workflow::StepLinks& links() { return links_; }
    SkinChoice& skins() { return skins_; }

    // Keeps a workflow part for the run (memory image, handler classes...).
    // Parts go in reverse order of keeping, before the windows.
    template <class T>
    T& keep(std::unique_ptr<T> part)
    {
        T& ref = *part;
        kept_.push_back(std::shared_ptr<void>(std::move(part)));
        return ref;
    }

private:
    bool openDatabase();
    void closing();

    board::Edition edition_;
    std::string programDir_;
    ProgramServices services_;
    DatabaseOpener openDatabase_;
    std::unique_ptr<ui::Window> form_;
    std::unique_ptr<ui::Window> offlineDefaults_;
    std::unique_ptr<ui::Window> rtd_;
    std::unique_ptr<ui::DesignState> rtdDesign_;  // what closing the RTD window puts back
    link::ToolLink link_;
    SkinChoice skins_;
    std::unique_ptr<records::RecordStore> store_;
    std::string databaseProblem_;  // why the database did not open
    StartupSteps steps_;
    workflow::RunState state_;
    workflow::StepLinks links_;
    workflow::StepMarks marks_;
    std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace rm::shell
