#include "shell/main_window.h"

#include "shell/handshake.h"

#include <exception>

#include "ui/controls.h"
#include "ui/grid.h"
#include "ui/layout.h"
#include "shell/composition.h"
#include "shell/forms/form_spec.h"
#include "shell/main_layout.h"
#include "records/record_controls.h"
#include "shell/window_builder.h"

namespace rm::shell {

namespace {

constexpr int kHiddenTabs[] = {2, 3};
constexpr int kTabsPerRow = 2;

// From start-up step 11 on, a failing step is passed over.
template <class F>
void skipOnFailure(F&& step)
{
    try {
        step();
    } catch (const std::exception&) {
        // The step is skipped; start-up goes on with the next one.
    }
}

ui::StatusBar& statusBarOf(ui::Window& form) { return form.get<ui::StatusBar>("StatusBar1"); }

}  // namespace

MainWindow::MainWindow(const board::Edition& edition, std::string programDir, ProgramServices services,
                       DatabaseOpener openDatabase)
    : edition_(edition),
      programDir_(std::move(programDir)),
      services_(services),
      openDatabase_(std::move(openDatabase)),
      form_(buildWindow(frmTestSpec(edition), services.loop)),
      offlineDefaults_(buildWindow(form1MorenSpec(), services.loop)),
      rtd_(edition.hasRtd() ? buildWindow(pt100Spec(), services.loop) : nullptr),
      link_(services.toolPort, services.clock, services.random, statusBarOf(*form_), edition),
      skins_(*form_, services.skins, programDir_),
      marks_(*form_)
{
    auto& tabs = form_->get<ui::TabControl>("SSTab1");
    tabs.onClick = [&tabs](int) { ui::placePages(tabs); };
    form_->onResize = [this] { relayoutMainWindow(*form_); };
    form_->onUnload = [this] { closing(); };
    links_.provide(static_cast<workflow::Database&>(*this));
    composeWorkflows(*this);
    if (rtd_) {
        rtdDesign_ = std::make_unique<ui::DesignState>(*rtd_);
        rtd_->addUnloadHandler([this] {
            rtdDesign_->restore();
            state_.rtdOutput.reset();  // its option buttons are back to no choice
        });
    }
}

MainWindow::~MainWindow()
{
    while (!kept_.empty()) kept_.pop_back();
}

services::StatusSink& MainWindow::status() { return statusBarOf(*form_); }

workflow::Context MainWindow::context()
{
    return workflow::Context{
        *form_,
        workflow::Services{link_, services_.toolPort, services_.clock, status(),
                           form_->get<ui::ProgressBar>("ProgressBar"), services_.messages, services_.generatorPort,
                           services_.solver},
        state_,
        marks_,
        links_,
        edition_,
    };
}

bool MainWindow::load()
{
    auto& tabs = form_->get<ui::TabControl>("SSTab1");

    // 1. Design geometry, kept in each control's tag, and W0 × H0.
    ui::recordDesignGeometry(*form_);
    // 2, 3. The skin list and the stored choice.
    skins_.fillList();
    skins_.restore();
    if (edition_.threeVolt()) services_.skins.SkinH_SetAero(1);
    // 4. The scrambler tables of the tool protocol are constants of the
    //    tool link, in place before the first command.
    // 5. Register page option lists.
    if (steps_.fillRegisterOptionLists) steps_.fillRegisterOptionLists(*form_);
    // 6. The calibration page; the engineering and RAM pages stay hidden.
    tabs.setSelectedTab(kCalibrationTab);
    for (int t : kHiddenTabs) tabs.setTabVisible(t, false);
    tabs.setTabsPerRow(kTabsPerRow);
    // 7. Clamp lists and the OWI exit-time list.
    if (steps_.fillClampAndOwiLists) steps_.fillClampAndOwiLists(*form_);
    // 8. Main page lists, their mirrors, the gain table, the point counts.
    if (steps_.fillMainPageLists) steps_.fillMainPageLists(*form_);
    // 9. The memory-image grid.
    if (steps_.prepareGrid) steps_.prepareGrid(form_->get<ui::Grid>(kGridName));
    // 10.
    tabs.setSelectedTab(kCalibrationTab);

    // 11. From here on a failing step is skipped.
    // 12. The backup database, or the end of the program.
    if (!openDatabase()) {
        // A second line names the cause (never the password).
        services_.messages.message(databaseProblem_.empty() ? std::string(kDatabaseMissingMessage)
                                                            : kDatabaseMissingMessage + ("\n" + databaseProblem_));
        form_->unload();
        return false;
    }
    // 13. The calibration record into the calibration page. A record that
    //     cannot be read is said, not skipped in silence: the page then
    //     shows its designed values.
    std::optional<records::Record> record;
    std::string recordProblem;
    try {
        record = store_->load(records::kCalibrationRecordId);
        if (record) records::loadRecordIntoControls(*record, *form_);
    } catch (const std::exception& e) {
        record.reset();
        recordProblem = e.what();
    }
    if (!recordProblem.empty()) services_.messages.message(kRecordLoadFailedMessage + ("\n" + recordProblem));
    // 14. The tool: "连接RM38".
    bool connected = false;
    skipOnFailure([&] { connected = links_.connection().connect(); });
    // 15. The stored output target.
    skipOnFailure([&] {
        const std::optional<int> code = record ? records::storedOutputType(*record) : std::nullopt;
        if (code && steps_.pressStoredOutputTarget) steps_.pressStoredOutputTarget(*code);
    });
    // 16. Without a tool every step would refuse: the connect step's own
    //     failure text stays.
    if (connected) status().setStatus(kStartupDoneStatus);
    else status().setStatus(kConnectFailed);
    return true;
}

bool MainWindow::openDatabase()
{
    try {
        store_ = openDatabase_ ? openDatabase_(programDir_) : nullptr;
    } catch (const std::exception&) {
        store_.reset();
    }
    if (store_ && !store_->isOpen()) {
        databaseProblem_ = store_->openProblem();
        store_.reset();
    }
    return store_ != nullptr;
}

void MainWindow::show()
{
    form_->setState(ui::WindowState::Maximized);
    form_->show();
    // Showing the window lays it out, even when its size has not changed:
    // the pages of the unselected tabs go off screen.
    relayoutMainWindow(*form_);
}

void MainWindow::openRtdWindow(const std::string& caption)
{
    if (!rtd_) return;
    rtd_->setCaption(caption);
    rtd_->refresh();
    if (!form_->visible()) show();
    if (!rtd_->visible()) rtd_->showModal();
}

void MainWindow::hideRtdWindow()
{
    if (rtd_) rtd_->hide();
}

void MainWindow::closing()
{
    // The program ends at once: the other windows go without their own
    // closing handlers, the tool port closes, the event loop stops.
    for (ui::Window* w : {offlineDefaults_.get(), rtd_.get()}) {
        if (!w) continue;
        w->onUnload = nullptr;
        w->unload();
    }
    if (services_.toolPort.isOpen()) services_.toolPort.close();
    services_.loop.quit();
}

}  // namespace rm::shell
