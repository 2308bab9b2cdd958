// The program under a user locale whose decimal separator is a comma: the
// application adopts the user's locale when it starts, yet every number the
// window reads from the tool and shows keeps its ".".
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <clocale>
#include <cstdlib>
#include <string>

#include "fixtures/backup_database.h"
#include "ui/ui.h"
#include "fixtures/qt_application.h"
#include "fixtures/rig_process.h"
#include "link/comma_locale.h"
#include "link/numtext.h"
#include "link/port_map.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/database_settings.h"
#include "shell/qt/program.h"
#include "temp_folder.h"

namespace {

using namespace rm::ui;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new rmtest::QtApplication);

using rmtest::runUntil;

TEST(CommaLocale, TheWindowShowsToolReadingsWithAPoint)
{
    const std::string comma = rmtest::commaLocale();
    if (comma.empty()) GTEST_SKIP() << rmtest::kNoCommaLocale;
    // The user's locale, adopted by the application as it starts.
    ::setenv("LC_ALL", comma.c_str(), 1);
    rmtest::QtApplication::get();
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the application did not adopt the user's locale";

    TempFolder folder;
    rmtest::RigProcess rig{RIGSIM_EXE, {}};
    ASSERT_FALSE(rig.device().empty()) << "the simulated rig did not start";
    const std::string dir = folder.str();
    ASSERT_TRUE(rmtest::createBackupDatabase(dir));

    rm::shell::QtProgram program(rm::board::kStandardEdition, dir, rm::link::parsePortMap("COM3=" + rig.device()));
    ASSERT_TRUE(program.start());
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    Window& form = program.main().form();

    // A reading with decimals, as the tool sends it and as the window shows it.
    rm::link::ToolLink& link = program.main().link();
    auto& amps = form.get<TextBox>("Text_AMP");
    auto* ampsShown = qobject_cast<QLineEdit*>(program.ui().widget(amps));
    ASSERT_NE(ampsShown, nullptr);
    ASSERT_TRUE(runUntil([&] { return ampsShown->text().endsWith("mA"); }, 5000)) << ampsShown->text().toStdString();
    const std::string raw = link.Comm_Send("A_ADP", 400);
    bool ok = false;
    const double value = QString::fromStdString(raw).toDouble(&ok);  // Qt reads "." in any locale
    ASSERT_TRUE(ok) << raw;
    ASSERT_NE(value, static_cast<double>(static_cast<long long>(value))) << "a whole reading shows nothing: " << raw;
    ASSERT_TRUE(runUntil([&] { return ampsShown->text() == QString::number(value, 'f', 3) + "mA"; }, 2000))
        << "tool " << raw << ", shown " << ampsShown->text().toStdString();

    program.ui().widget(form)->close();
}

}  // namespace
