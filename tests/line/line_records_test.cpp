// The line's records in one program folder: eight stations, each with its
// own connection to the backup database (as each station's program opens
// it), and the window program beside them write chip records and history
// at once; none is lost, and a process
// killed while they write leaves each entry and each as-left result whole
// or absent.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/backup_database.h"
#include "line/runner.h"
#include "records/store/record.h"
#include "shell/main_window.h"
#include "temp_folder.h"

namespace {

constexpr int kStations = 8;

// A station's k-th calibration: a 2 x 3 grid, eleven registers, one as-left
// result over the grid.
rm::records::HistoryRecord calibration(int station, int k)
{
    rm::records::HistoryRecord r;
    rm::records::CalibrationEntry& e = r.entry;
    char id[16];
    std::snprintf(id, sizeof id, "%02X%06X", station, k);
    e.chipId = id;
    e.dateTime = "2026-12-13T17:30:05";
    e.edition = "RM38V104";
    e.targetName = "电流";
    e.targetCode = 1;
    e.rangeLow = 4;
    e.rangeHigh = 20;
    e.rangeUnit = "mA";
    e.fullScale = 24;
    e.rows = 2;
    e.columns = 3;
    rm::records::AsLeftResult check;
    check.dateTime = e.dateTime;
    check.passed = true;
    for (int row = 0; row < e.rows; ++row) {
        for (int col = 0; col < e.columns; ++col) {
            e.points.push_back({row, col, 25.0 + 35 * row, 4.0 + 8 * col, 1000 * k + col, 1638400, 4.0, 0.001, true, true});
            check.points.push_back(
                {row, col, 4.0 + 8 * col, 0.002, 25.0 + 35 * row, 4.0 + 8 * col, 50.0 * col, true, std::nullopt});
        }
    }
    for (int c = 0; c < 11; ++c) e.coefficients.push_back({"C" + std::to_string(c), static_cast<std::uint16_t>(0xA9 + c), 7u, 0.5});
    r.asLeft.push_back(check);
    return r;
}

// What a station writes for each board: the chip's backup record (as
// "计算写入" saves it) and the history entry with its as-left result.
void writeStation(const std::string& programDir, int station, int boards)
{
    std::unique_ptr<rm::records::RecordStore> store = rm::line::openStationDatabase(programDir);
    ASSERT_TRUE(store && store->isOpen()) << (store ? store->openProblem() : "");
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    for (int k = 0; boards == 0 || k < boards; ++k) {
        rm::records::HistoryRecord r = calibration(station, k);
        rm::records::Record chip{r.entry.chipId};
        chip.setInteger(rm::records::field("输出类型"), 1);
        ASSERT_TRUE(store->save(chip)) << station << "/" << k;
        // The coefficient write's entry, then the runner's as-left check.
        const rm::records::AppendResult entry = history->append(r.entry);
        ASSERT_TRUE(entry) << station << "/" << k << ": " << entry.failure;
        const rm::records::AppendResult check = history->appendAsLeft(*entry.id, r.asLeft.front());
        ASSERT_TRUE(check) << station << "/" << k << ": " << check.failure;
    }
}

struct Folder {
    TempFolder folder;
    std::string dir = folder.path().string();
    Folder() { EXPECT_TRUE(rmtest::createBackupDatabase(dir)); }
};

TEST(LineRecords, EightStationsAndTheWindowAtOnceLoseNothing)
{
    constexpr int kBoards = 6;
    Folder f;
    // The window program on the same folder, in a process of its own: it
    // opens the file as at start-up and saves its chip records meanwhile.
    const pid_t window = fork();
    ASSERT_GE(window, 0);
    if (window == 0) {
        std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(f.dir);
        if (!store || !store->isOpen()) _exit(2);
        for (int k = 0; k < kBoards; ++k) {
            rm::records::Record chip{"W000000" + std::to_string(k)};
            chip.setInteger(rm::records::field("输出类型"), 2);
            if (!store->save(chip)) _exit(3);
        }
        _exit(0);
    }
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s) stations.emplace_back([&, s] { writeStation(f.dir, s, kBoards); });
    for (auto& t : stations) t.join();
    int windowStatus = 0;
    ASSERT_EQ(waitpid(window, &windowStatus, 0), window);
    ASSERT_TRUE(WIFEXITED(windowStatus));
    EXPECT_EQ(WEXITSTATUS(windowStatus), 0) << "2: the window could not open the file, 3: a save failed";

    std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(f.dir);
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    const std::vector<rm::records::CalibrationEntry> entries = history->list({}, 1000);
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(kStations * kBoards));
    for (int s = 0; s < kStations; ++s) {
        for (int k = 0; k < kBoards; ++k) {
            const rm::records::HistoryRecord want = calibration(s, k);
            EXPECT_TRUE(store->load(want.entry.chipId)) << want.entry.chipId;
            EXPECT_EQ(history->list(want.entry.chipId, 10).size(), 1u) << want.entry.chipId;
        }
    }
    for (int k = 0; k < kBoards; ++k) EXPECT_TRUE(store->load("W000000" + std::to_string(k))) << "window's record " << k;
    for (const rm::records::CalibrationEntry& e : entries) {
        const std::optional<rm::records::HistoryRecord> r = history->loadEntry(e.id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->entry.points.size(), 6u);
        ASSERT_EQ(r->asLeft.size(), 1u) << e.chipId;
        EXPECT_EQ(r->asLeft[0].points.size(), 6u);
    }
}

// Killed at several moments while eight stations write: whatever is there
// is whole, and each chip record stands for a board whose entry is there or
// was being written when the process died.
TEST(LineRecords, KilledWhileEightStationsWriteLeavesWholeRecordsOnly)
{
    for (int killAfterMs : {60, 250, 700}) {
        Folder f;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<std::thread> stations;
            for (int s = 0; s < kStations; ++s) stations.emplace_back([&, s] { writeStation(f.dir, s, 0); });
            for (auto& t : stations) t.join();
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(f.dir);
        ASSERT_TRUE(store && store->isOpen()) << "killed after " << killAfterMs << " ms";
        auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
        const std::vector<rm::records::CalibrationEntry> entries = history->list({}, 100000);
        std::map<int, int> perStation;
        for (const rm::records::CalibrationEntry& e : entries) {
            const std::optional<rm::records::HistoryRecord> r = history->loadEntry(e.id);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->entry.points.size(), 6u) << e.chipId;
            EXPECT_EQ(r->entry.coefficients.size(), 11u) << e.chipId;
            for (const rm::records::AsLeftResult& a : r->asLeft) EXPECT_EQ(a.points.size(), 6u) << e.chipId;
            EXPECT_LE(r->asLeft.size(), 1u);
            EXPECT_TRUE(store->load(e.chipId)) << "an entry without its chip record: " << e.chipId;
            ++perStation[std::stoi(e.chipId.substr(0, 2), nullptr, 16)];
        }
        // Each station's entries are its first boards, none skipped.
        for (const auto& [station, count] : perStation) {
            for (int k = 0; k < count; ++k) EXPECT_EQ(history->list(calibration(station, k).entry.chipId, 10).size(), 1u);
        }
    }
}

}  // namespace
