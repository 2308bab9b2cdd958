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
    rm::shell::StartupSteps& steps = main->startupSteps();
    steps.fillRegisterOptionLists = [this](rm::ui::Window&) { journal.push_back("register lists"); };
    steps.fillClampAndOwiLists = [this](rm::ui::Window&) { journal.push_back("clamp lists"); };
    steps.fillMainPageLists = [this](rm::ui::Window&) { journal.push_back("main page lists"); };
    steps.prepareGrid = [this](rm::ui::Grid& grid) { journal.push_back("grid " + grid.name()); };
    steps.pressStoredOutputTarget = [this](int code) { journal.push_back("output target " + std::to_string(code)); };
}

void ShellRig::writeFile(const std::string& name, const std::string& content) const
{
    std::ofstream(folder.file(name), std::ios::binary) << content;
}

std::string ShellRig::readFile(const std::string& name) const
{
    std::ifstream in(folder.file(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace shelltest
