// The bench of the shell tests: the program's main window of an edition,
// built from its tables by the shell, on a virtual-time event loop; the
// PC's COM ports as a bus of simulated devices; a program folder of its
// own; a skin kit and a backup database that note when they are used.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/ui.h"
#include "fixtures/sim_serial_port.h"
#include "fixtures/virtual_clock.h"
#include "records/store/memory_record_store.h"
#include "services/edition.h"
#include "shell/main_window.h"
#include "temp_folder.h"

namespace shelltest {

// Always the first send offset: each run sends the same bytes.
class FirstDraw final : public rm::Random {
public:
    int uniform(int lo, int) override { return lo; }
};

// Notes each call in the rig's journal.
class JournalSkinKit final : public rm::shell::SkinKit {
public:
    explicit JournalSkinKit(std::vector<std::string>& journal) : journal_(journal) {}
    int SkinH_AttachEx(const std::string& file, const std::string& password) override
    {
        journal_.push_back("skin " + file + (password.empty() ? "" : " with a password"));
        return 0;
    }
    int SkinH_SetAero(int enable) override
    {
        journal_.push_back("aero " + std::to_string(enable));
        return 0;
    }

private:
    std::vector<std::string>& journal_;
};

struct ShellRig {
    explicit ShellRig(rm::Edition edition = rm::kStandardEdition);

    // The main window with a backup database in memory holding `stored`
    // (none when databasePresent is false). Start-up steps that belong to
    // the register work note themselves in the journal before they run.
    rm::shell::MainWindow& build();
    // The same with the program's own database opener (the SQLCipher file
    // in the program folder).
    rm::shell::MainWindow& buildWithDatabaseFile();

    rm::ui::Window& form() { return main->form(); }
    template <class T>
    T& get(std::string_view name)
    {
        return form().get<T>(name);
    }
    rm::ui::CommandButton& button(std::string_view name) { return get<rm::ui::CommandButton>(name); }
    rm::ui::TextBox& box(std::string_view name) { return get<rm::ui::TextBox>(name); }
    std::string status() { return main->status().status(); }
    // Writes a file into the program folder.
    void writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::string& name) const;

    rm::Edition edition;
    rmtest::VirtualClock clock;
    rm::ui::VirtualEventLoop loop{clock};
    rmtest::SimPortBus bus;
    rmtest::SimSerialPort port{bus, clock};
    FirstDraw random;
    rm::ui::MessageLog messages;
    std::vector<std::string> journal;
    JournalSkinKit skins{journal};
    TempFolder folder;
    rm::Record stored{"1"};
    bool databasePresent = true;
    std::unique_ptr<rm::shell::MainWindow> main;

private:
    rm::shell::MainWindow& make(rm::shell::DatabaseOpener opener);
    void journalSteps();
};

}  // namespace shelltest
