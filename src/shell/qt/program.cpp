#include "shell/qt/program.h"

#include <QApplication>
#include <iostream>

#include "controls/controls.h"
#include "controls/window.h"

#include "shell/paths.h"

namespace rm::qtshell {

PortMap programPortMap(const std::string& programDir, std::ostream& warnings)
{
    const std::optional<std::string> setting = portMapSetting(programDir);
    if (!setting) return defaultPortMap(systemSerialDevices());
    std::vector<std::string> rejected;
    PortMap map = parsePortMap(*setting, &rejected);
    for (const std::string& entry : rejected) warnings << "ignored port setting: " << entry << "\n";
    return map;
}

QtProgram::QtProgram(const Edition& edition, const std::string& programDir, PortMap ports,
                     shell::DatabaseOpener openDatabase)
    : toolPort_(ports),
      generatorPort_(std::move(ports)),
      solver_(shell::fileInFolder(programDir, solverLibraryFileName())),
      main_(edition, programDir,
            shell::ProgramServices{toolPort_, clock_, random_, ui_, ui_, skins_,
                                   edition.hasRtd() ? &generatorPort_ : nullptr, &solver_, &reports_},
            std::move(openDatabase))
{
    ui_.setMessageTitle(std::string(edition.name));
    reports_.attach(main_.form().get<ui::Frame>("Frame_hist_chart"));
}

bool QtProgram::start()
{
    bool started = false;
    ui_.act([this, &started] { started = main_.load(); });
    if (started) main_.show();
    return started;
}

int runEdition(const Edition& edition, int argc, char** argv)
{
    QApplication app(argc, argv);  // the QtUi of the program restores the "C" numeric locale
    QApplication::setApplicationName(QString::fromUtf8(edition.name.data(), static_cast<qsizetype>(edition.name.size())));
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    QtProgram program(edition, programDir, programPortMap(programDir, std::cerr));
    if (!program.start()) return 0;
    return program.run();
}

}  // namespace rm::qtshell
