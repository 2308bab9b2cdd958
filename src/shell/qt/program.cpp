/*
 * Builds the Qt program and carries it from port map to event loop. runEdition creates the
 * application first, then a QtProgram, which lends its ports, clock, skins and reports to the main
 * window. The event loop is entered only when start succeeds.
 */
#include "shell/qt/program.h"

#include <QApplication>
#include <iostream>

#include "ui/controls.h"
#include "ui/window.h"

#include "shell/paths.h"

namespace rm::shell {

link::PortMap programPortMap(const std::string& programDir, std::ostream& warnings)
{
    std::string problem;
    const std::optional<std::string> setting = link::portMapSetting(programDir, &problem);
    if (!problem.empty()) warnings << problem << "\n";
    if (!setting) return link::defaultPortMap(link::systemSerialDevices());
    std::vector<std::string> rejected;
    link::PortMap map = link::parsePortMap(*setting, &rejected);
    for (const std::string& entry : rejected) warnings << "ignored port setting: " << entry << "\n";
    return map;
}

// The tool port copies the map and the generator port then takes it over, which relies on
// toolPort_ being declared first. main_ is declared last because it refers to the other members,
// so it is also destroyed before them.
QtProgram::QtProgram(const board::Edition& edition, const std::string& programDir, link::PortMap ports,
                     DatabaseOpener openDatabase)
    : toolPort_(ports),
      generatorPort_(std::move(ports)),
      solver_(fileInFolder(programDir, services::solverLibraryFileName())),
      main_(edition, programDir,
            ProgramServices{toolPort_, clock_, random_, ui_, ui_, skins_,
                                   edition.hasRtd() ? &generatorPort_ : nullptr, &solver_, &reports_, std::nullopt,
                                   &passwords_},
            std::move(openDatabase))
{
    ui_.setMessageTitle(std::string(edition.name));
    reports_.attach(main_.form().get<ui::Frame>("Frame_hist_chart"));
}

bool QtProgram::start()
{
    bool started = false;
    // A std::exception thrown by load is shown by act and leaves started false, so the window is
    // not shown and runEdition returns.
    ui_.act([this, &started] { started = main_.load(); });
    if (started) main_.show();
    return started;
}

int runEdition(const board::Edition& edition, int argc, char** argv)
{
    QApplication app(argc, argv);  // the QtUi of the program restores the "C" numeric locale
    QApplication::setApplicationName(QString::fromUtf8(edition.name.data(), static_cast<qsizetype>(edition.name.size())));
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    QtProgram program(edition, programDir, programPortMap(programDir, std::cerr));
    if (!program.start()) return 0;
    return program.run();
}

}  // namespace rm::shell
