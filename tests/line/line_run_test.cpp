// The line from end to end: rm38-line against `rigsim --tools 4
// --bench-pty`, a two-temperature recipe, the third tool going mute during
// its DAC calibration. Three boards end calibrated: their true outputs (the
// bench's "show all") are within the as-left tolerance at every point of
// both temperatures, and each has its history entry and report; the mute
// one is reported failed at its step, and the others never waited for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/backup_database.h"
#include "fixtures/rig_process.h"
#include "line/bench_control.h"
#include "records/history.h"
#include "shell/main_window.h"
#include "temp_folder.h"

namespace {

// The third tool answers this many frames, then goes mute: past its start-up
// and activation, inside the DAC calibration.
constexpr int kMuteAfterFrames = RM_LINE_MUTE_AFTER;
constexpr int kMuteBoard = 3;
// Not the default quality setting, so the entries show whose tolerance they carry.
constexpr double kTolerancePercent = 0.08;
const double kTemperatures[] = {25.0, 60.0};
const double kPressures[] = {0.0, 100.0};
const double kStandard[] = {4.0, 20.0};

std::string recipeFor(const rmtest::RigProcess& rig)
{
    std::ostringstream r;
    r << "edition = \"RM38V104\"\n"
         "[output]\ntarget = \"电流\"\nlow = 4.0\nhigh = 20.0\n"
         "[points]\ntemperature_count = 2\npressure_count = 2\ntemperatures = [25.0, 60.0]\n"
         "standard_values = [4.0, 20.0]\npressures = [0.0, 100.0]\n"
         "[settle]\ncounts = 20\nreads = 3\ntime_limit = 30\n"
         "[as_left]\ntolerance = "
      << kTolerancePercent << "\n";
    for (int i = 0; i < 4; ++i)
        r << "[[stations]]\nport = \"" << rig.device(static_cast<std::size_t>(i)) << "\"\nlabel = \"工位" << i + 1 << "\"\n";
    return r.str();
}

// The JSON line of board `n` (the summary writes one board a line).
std::string boardLine(const std::string& json, int n)
{
    std::istringstream in(json);
    const std::string key = "{\"board\": " + std::to_string(n) + ",";
    for (std::string line; std::getline(in, line);)
        if (line.find(key) != std::string::npos) return line;
    return {};
}

std::string field(const std::string& line, const std::string& key)
{
    const std::string k = "\"" + key + "\": \"";
    const std::size_t at = line.find(k);
    if (at == std::string::npos) return {};
    const std::size_t end = line.find('"', at + k.size());
    return line.substr(at + k.size(), end - at - k.size());
}

// The program folder as rm38-line finds it beside itself: the backup
// database, the solver library and the recipe for this rig.
void prepareProgramFolder(const TempFolder& program, const rmtest::RigProcess& rig)
{
    ASSERT_TRUE(rmtest::createBackupDatabase(program.str()));
    const std::filesystem::path library = ZOLVEK_PATH;
    std::filesystem::create_symlink(library, program.path() / library.filename());
    std::ofstream(program.file("line.toml")) << recipeFor(rig);
}

TEST(LineRun, FourBoardsTwoTemperaturesOneGoesMuteDuringItsDacCalibration)
{
    rmtest::RigProcess rig(RIGSIM_PATH,
                           {"--tools", "4", "--bench-pty", "--tool-mute",
                            std::to_string(kMuteBoard) + ":" + std::to_string(kMuteAfterFrames)},
                           5);
    ASSERT_FALSE(rig.device(4).empty());
    TempFolder program;
    const std::string dir = program.str();
    ASSERT_NO_FATAL_FAILURE(prepareProgramFolder(program, rig));

    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + RM38_LINE_PATH + "' '" +
                                program.file("line.toml") + "' --bench-pty '" + rig.device(4) + "' --json '" +
                                program.file("line.json") + "' --program-dir '" + dir + "' > '" +
                                program.file("line.out") + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream outFile(program.file("line.out"));
    const std::string out((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "not every board passed\n" << out;

    std::ifstream jsonFile(program.file("line.json"));
    const std::string json((std::istreambuf_iterator<char>(jsonFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(json.empty()) << out;
    const std::string mute = boardLine(json, kMuteBoard);
    EXPECT_EQ(field(mute, "result"), "不合格") << mute;
    EXPECT_EQ(field(mute, "stage"), "DAC校准") << mute;
    EXPECT_FALSE(field(mute, "message").empty()) << mute;

    std::vector<std::string> identities;
    for (int b : {1, 2, 4}) {
        const std::string line = boardLine(json, b);
        EXPECT_EQ(field(line, "result"), "合格") << line << "\n" << out;
        identities.push_back(field(line, "identity"));
        const std::string report = field(line, "report");
        EXPECT_TRUE(!report.empty() && std::filesystem::exists(report)) << line;
    }

    // Their true outputs, the bench set at each point again.
    rm::line::SimulatedBench bench(rig.device(4));
    for (double celsius : kTemperatures) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_TRUE(bench.set(celsius, kPressures[c]).ok);
            for (const rm::line::BoardOutput& o : bench.trueOutputs()) {
                if (o.board == kMuteBoard) continue;
                const double error = (o.value - kStandard[c]) / 16.0 * 100.0;
                EXPECT_LE(std::abs(error), kTolerancePercent)
                    << "board " << o.board << " at " << celsius << " degC, " << kPressures[c] << " kPa: " << o.value
                    << " mA";
            }
        }
    }

    // Three history entries with passed as-left results, one per board.
    std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(dir);
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    const std::vector<rm::records::CalibrationEntry> entries = history->list({}, 100);
    EXPECT_EQ(entries.size(), 3u);
    for (const std::string& id : identities) {
        const std::vector<rm::records::CalibrationEntry> mine = history->list(id, 10);
        ASSERT_EQ(mine.size(), 1u) << id;
        EXPECT_EQ(mine[0].points.size(), 4u);
        EXPECT_EQ(mine[0].tolerancePercent, kTolerancePercent) << "the recipe's tolerance, not quality.ini's";
        const std::optional<rm::records::HistoryRecord> r = history->loadEntry(mine[0].id);
        ASSERT_TRUE(r && r->asLeft.size() == 1u) << id;
        EXPECT_TRUE(r->asLeft[0].passed) << id;
        EXPECT_TRUE(store->load(id)) << "the chip's backup record " << id;
    }
    std::size_t pdfs = 0;
    for (const auto& e : std::filesystem::directory_iterator(program.path() / "reports"))
        pdfs += e.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 3u);
}

// The runner killed as its stations store their records (the moment the
// first history entry can be read): every entry and as-left result is whole
// or absent, and every entry's chip has its backup record.
TEST(LineRun, KilledAsItsStationsStoreTheirRecords)
{
    rmtest::RigProcess rig(RIGSIM_PATH, {"--tools", "4", "--bench-pty"}, 5);
    ASSERT_FALSE(rig.device(4).empty());
    TempFolder program;
    const std::string dir = program.str();
    ASSERT_NO_FATAL_FAILURE(prepareProgramFolder(program, rig));

    const pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string recipe = program.file("line.toml");
        const std::string bench = rig.device(4);
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execl(RM38_LINE_PATH, RM38_LINE_PATH, recipe.c_str(), "--bench-pty", bench.c_str(), "--program-dir",
              dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(dir);
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    bool seen = false;
    for (int i = 0; i < 3000 && !seen; ++i) {  // at most five minutes
        seen = !history->list({}, 1).empty();
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(runner, SIGKILL);
    int status = 0;
    waitpid(runner, &status, 0);
    ASSERT_TRUE(seen) << "no history entry appeared";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the runner had ended before it was killed";

    store = rm::shell::openBackupDatabase(dir);
    history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    const std::vector<rm::records::CalibrationEntry> entries = history->list({}, 100);
    EXPECT_GE(entries.size(), 1u);
    EXPECT_LE(entries.size(), 4u);
    for (const rm::records::CalibrationEntry& e : entries) {
        const std::optional<rm::records::HistoryRecord> r = history->loadEntry(e.id);
        ASSERT_TRUE(r) << e.chipId;
        EXPECT_EQ(r->entry.points.size(), 4u) << e.chipId;
        EXPECT_FALSE(r->entry.coefficients.empty()) << e.chipId;
        EXPECT_LE(r->asLeft.size(), 1u) << e.chipId;
        for (const rm::records::AsLeftResult& a : r->asLeft) EXPECT_EQ(a.points.size(), 4u) << e.chipId;
        EXPECT_TRUE(store->load(e.chipId)) << "the chip's backup record " << e.chipId;
    }
}

}  // namespace
