/*
 * Builds the main window on simulated services and makes the order of its start-up visible. Both
 * build functions end in make(), which creates the window and then wraps its start-up steps, so
 * the steps must not run before that. The wrappers, the in-memory database opener and the skin kit
 * write to one journal, and its order is the order in which they ran.
 */
#include "shell_rig.h"

#include <fstream>
#include <iterator>

namespace shelltest {

ShellRig::ShellRig(rm::Edition e) : edition(e) {}

rm::shell::MainWindow& ShellRig::make(rm::shell::DatabaseOpener opener)
{
    rm::shell::ProgramServices services{port, clock, random, loop, messages, skins};
    main = std::make_unique<rm::shell::MainWindow>(edition, folder.str(), services, std::move(opener));
    journalSteps();
    return *main;
}

rm::shell::MainWindow& ShellRig::build()
{
    // The stored record and databasePresent are read when the opener runs, not when build() is
    // called.
    return make([this](const std::string&) -> std::unique_ptr<rm::RecordStore> {
        journal.push_back("database");
        auto store = std::make_unique<rm::MemoryRecordStore>(databasePresent);
        store->save(stored);
        return store;
    });
}

rm::shell::MainWindow& ShellRig::buildWithDatabaseFile() { return make(rm::shell::openBackupDatabase); }

void ShellRig::journalSteps()
{
    // Each step notes itself, then runs as composed.
    rm::shell::StartupSteps& steps = main->startupSteps();
    // The wrappers take their steps from this copy. Calling through `steps` instead would make a
    // wrapper call itself without end.
    const rm::shell::StartupSteps composed = steps;
    steps.fillRegisterOptionLists = [this, step = composed.fillRegisterOptionLists](rm::ui::Window& w) {
        journal.push_back("register lists");
        if (step) step(w);
    };
    steps.fillClampAndOwiLists = [this, step = composed.fillClampAndOwiLists](rm::ui::Window& w) {
        journal.push_back("clamp lists");
        if (step) step(w);
    };
    steps.fillMainPageLists = [this, step = composed.fillMainPageLists](rm::ui::Window& w) {
        journal.push_back("main page lists");
        if (step) step(w);
    };
    steps.prepareGrid = [this, step = composed.prepareGrid](rm::ui::Grid& grid) {
        journal.push_back("grid " + grid.name());
        if (step) step(grid);
    };
    steps.pressStoredOutputTarget = [this, step = composed.pressStoredOutputTarget](int code) {
        journal.push_back("output target " + std::to_string(code));
        if (step) step(code);
    };
}

void ShellRig::writeFile(const std::string& name, const std::string& content) const
{
    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete on return.
    std::ofstream(folder.file(name), std::ios::binary) << content;
}

std::string ShellRig::readFile(const std::string& name) const
{
    std::ifstream in(folder.file(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace shelltest
