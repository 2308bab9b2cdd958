// rm38-mkdb: makes the backup database of a new installation.
//
//   rm38-mkdb [--force | --if-missing] [path]
//
// Creates the encrypted database (by default "GW700.dll" beside this
// program) with table "beifen" and the calibration record "1" of a fresh
// installation. The password is the program's own setting (RM38_DB_PASSWORD,
// else "db.key" beside the database, else the built-in default). An
// existing file is left alone: the tool refuses unless --force (replace it)
// or --if-missing (leave it, and succeed) is given.
//
// Exit status: 0 created (or left with --if-missing), 1 refused or failed,
// 2 wrong usage.
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <string>

#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/database_settings.h"

namespace {

constexpr const char* kUsage =
    "usage: rm38-mkdb [--force | --if-missing] [path]\n"
    "  creates the backup database (default: GW700.dll beside this program)\n"
    "  --force       replace an existing file\n"
    "  --if-missing  leave an existing file as it is and succeed\n";

const char* stateText(rm::records::DatabaseState state)
{
    switch (state) {
    case rm::records::DatabaseState::Open: return "it opens with the password setting";
    case rm::records::DatabaseState::NoTable: return "it opens with the password setting but has no table beifen";
    case rm::records::DatabaseState::Missing:
    case rm::records::DatabaseState::Unreadable: break;
    }
    return "it cannot be read with the password setting";
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    bool force = false;
    bool ifMissing = false;
    QString path;
    const QStringList args = app.arguments().mid(1);
    for (const QString& arg : args) {
        if (arg == QLatin1String("--force")) {
            force = true;
        } else if (arg == QLatin1String("--if-missing")) {
            ifMissing = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.startsWith(QLatin1Char('-')) || !path.isEmpty()) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            path = arg;
        }
    }
    if (force && ifMissing) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    const std::string target = path.isEmpty() ? rm::records::databasePath(programDir) : path.toStdString();
    // "db.key" is looked for beside the database being made.
    const std::string keyDir = QFileInfo(QString::fromStdString(target)).absolutePath().toStdString();
    const std::string password = rm::records::databasePassword(keyDir);

    const rm::records::CreateOutcome outcome =
        rm::records::createRecordDatabase(target, password, rm::records::initialCalibrationRecord(), force);
    switch (outcome.result) {
    case rm::records::CreateResult::Created:
        std::printf("rm38-mkdb: created %s\n", target.c_str());
        return 0;
    case rm::records::CreateResult::Exists: {
        if (ifMissing) return 0;
        const rm::records::SqlCipherRecordStore existing(target, password);
        std::fprintf(stderr, "rm38-mkdb: %s exists (%s); left unchanged, use --force to replace it\n",
                     target.c_str(), stateText(existing.state()));
        return 1;
    }
    case rm::records::CreateResult::Failed: break;
    }
    std::fprintf(stderr, "rm38-mkdb: cannot create %s: %s\n", target.c_str(), outcome.error.c_str());
    return 1;
}
