// The database file under contention and at size, measured with the
// program's own store:
//   1. the opening (key, checks of every page, write probe) of a file with
//      80 000 history entries, and each of its two checks alone;
//   2. 40 openings 100 ms apart against another process appending every
//      0.5 s, then against one appending without pause;
//   3. three processes appending while another holds a read for 5 s.
//
//   store_bench [--entries N] [--folder DIR]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/sqlcipher/sqlcipher_record_store.h"

namespace {

namespace fs = std::filesystem;
using namespace rm::records;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "bench password";

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seed varies the chip, the pressure reading and the coefficient codes, and leaves the rest
// equal. Chip names repeat after 500 seeds: 0 and 500 both give C1000, 499 gives C1499.
CalibrationEntry entry(int seed)
{
    CalibrationEntry e;
    e.chipId = "C" + std::to_string(1000 + seed % 500);
    e.dateTime = "2026-12-14T00:40:00";
    e.edition = "RM38V104";
    e.targetName = "电流";
    e.rangeUnit = "mA";
    e.rows = 3;
    e.columns = 4;
    // The points fill the declared grid of 3 rows by 4 columns, 12 in all, so these loop bounds
    // and the two fields above change together.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) e.points.push_back({r, c, 25.0, 4.0 + c, -2500000 + seed, 1638400, 4.0, 0.001});
    for (int i = 0; i < 8; ++i) e.coefficients.push_back({"K" + std::to_string(i), 0xA9, 0x1234u + i, 0.125 * i});
    return e;
}

// The key must be given before anything reads the file, and the compatibility setting after the
// key but before the first page is read. Without the create flag a missing file is not made, so
// the database has to exist already. The caller closes the handle.
sqlite3* openRaw(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(db, kPassword, static_cast<int>(std::strlen(kPassword)));
    sqlite3_exec(db, "PRAGMA cipher_compatibility = 4", nullptr, nullptr, nullptr);
    return db;
}

// Copies the first entry and its rows until there are `count`, in one transaction.
void grow(const std::string& path, int count)
{
    {
        // The inner scope closes the store before the raw connection starts its large write. The
        // copying below selects id 1, so the file must be freshly created for this entry to be the
        // one copied.
        SqlCipherRecordStore store(path, kPassword);
        store.append(entry(0));
    }
    sqlite3* db = openRaw(path);
    // The recursion yields the ids 2 to `count`, so 200 means 199 copies beside the original.
    // Points and coefficients are then joined to each entry above 1 from the rows of entry 1, with
    // the id added to the reading and the code so the copies differ. History rows go in first
    // because the two later inserts read their ids. `count` should be 2 or more, as the recursion
    // emits 2 before it tests the limit.
    const std::string sql =
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ") "
        "INSERT INTO calibration_history SELECT i, 'C' || (1000 + i % 500), date_time, edition, kind, target_code, "
        "target_name, range_low, range_high, range_unit, full_scale, row_count, column_count, dac_c5, dac_c6, dac_c7, "
        "dac_c8, solver_error, outcome, outcome_message, tolerance, within_tolerance, point_count, coefficient_count "
        "FROM calibration_history, n WHERE id = 1;"
        "INSERT INTO calibration_point SELECT h.id, p.seq, p.temp_row, p.pressure_col, p.temperature, p.standard, "
        "p.padc + h.id, p.tadc, p.predicted, p.predicted_error FROM calibration_history h, calibration_point p "
        "WHERE h.id > 1 AND p.entry_id = 1;"
        "INSERT INTO calibration_coefficient SELECT h.id, c.seq, c.name, c.address, c.code + h.id, c.value "
        "FROM calibration_history h, calibration_coefficient c WHERE h.id > 1 AND c.entry_id = 1;"
        "COMMIT;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) std::printf("grow: %s\n", error);
    sqlite3_free(error);
    // If a statement failed, COMMIT was not reached and closing rolls the transaction back,
    // leaving just the first entry.
    sqlite3_close_v2(db);
}

double timePragma(const std::string& path, const char* pragma)
{
    sqlite3* db = openRaw(path);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);  // the key's derivation
    const auto start = Clock::now();
    sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    const double s = secondsSince(start);
    sqlite3_close_v2(db);
    return s;
}

// A process that appends an entry, then sleeps `pauseMs`, until killed.
pid_t writer(const std::string& path, int pauseMs)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened after the fork, because a SQLite connection must not be carried into a child
        // process. The loop has no exit, so the child never returns into the caller's code.
        SqlCipherRecordStore store(path, kPassword);
        for (int i = 0;; ++i) {
            store.append(entry(i));
            if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    return pid;
}

// The kill may land in the middle of an append, which SQLite's journal lets the next connection
// undo. Waiting reaps the child and ensures that its file locks are gone before the next
// measurement starts.
void stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void openings(const std::string& path, const char* against, int pauseMs)
{
    const pid_t w = writer(path, pauseMs);
    // Gives the writer time to open the file and begin appending before the first timed opening.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int failed = 0;
    double longest = 0;
    std::string cause;
    for (int i = 0; i < 40; ++i) {
        const auto start = Clock::now();
        SqlCipherRecordStore store(path, kPassword);
        // Taken right after the constructor, so closing is not timed. Failed openings count too,
        // which lets a long wait that ends in failure show up as the longest.
        longest = std::max(longest, secondsSince(start));
        if (!store.isOpen()) {
            ++failed;
            cause = store.openProblem();
        }
        // The store is still in scope here, so its connection stays open through the pause and
        // closes at the end of the pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop(w);
    std::printf("40 openings against %s: %d failed, longest opening %.2f s%s%s\n", against, failed, longest,
                cause.empty() ? "" : ", last cause: ", cause.c_str());
}

void appendsBesideALongRead(const std::string& path)
{
    const pid_t reader = fork();
    if (reader == 0) {
        sqlite3* db = openRaw(path);
        // BEGIN alone takes no lock; the SELECT starts the read, and the open transaction holds it
        // until the COMMIT five seconds later.
        sqlite3_exec(db, "BEGIN; SELECT count(*) FROM calibration_history", nullptr, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Leaves without flushing the output buffer inherited from the parent, which could
        // otherwise print the parent's earlier lines a second time.
        _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<pid_t> writers;
    // All three are forked before any is waited for, so they compete with each other as well as
    // with the reader.
    for (int w = 0; w < 3; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            SqlCipherRecordStore store(path, kPassword);
            int lost = 0;
            for (int i = 0; i < 5; ++i)
                if (!store.append(entry(i))) ++lost;
            // The exit status carries the count to the parent. It holds 8 bits, ample for 0 to 5.
            _exit(lost);
        }
        writers.push_back(pid);
    }
    int lost = 0;
    for (const pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A writer that died from a signal reports nothing, so its five appends all count as lost:
        // statuses 1 and 0 plus one signal make 6 of 15.
        lost += WIFEXITED(status) ? WEXITSTATUS(status) : 5;
    }
    waitpid(reader, nullptr, 0);
    std::printf("3 writers x 5 appends beside a 5 s read: %d lost\n", lost);
}

}  // namespace

int main(int argc, char** argv)
{
    int entries = 80000;
    fs::path folder = fs::temp_directory_path() / ("rm38-store-bench-" + std::to_string(getpid()));
    // Options come in pairs of name and value; a last name without a value is ignored, and so is
    // an unknown pair.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--entries") == 0) entries = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--folder") == 0) folder = argv[i + 1];
    }
    fs::create_directories(folder);
    const std::string big = (folder / "big.dll").string();
    const std::string small = (folder / "GW700.dll").string();
    // A folder given by hand may hold files from an earlier run, and `grow` needs its first entry
    // to get id 1. Removing a missing file is not an error.
    fs::remove(big);
    fs::remove(small);
    createRecordDatabase(big, kPassword, initialCalibrationRecord(), false);
    createRecordDatabase(small, kPassword, initialCalibrationRecord(), false);

    grow(big, entries);
    const auto start = Clock::now();
    const SqlCipherRecordStore store(big, kPassword);
    const double opening = secondsSince(start);
    std::printf("%d entries, %.1f MB: opening %.2f s (%s); cipher_integrity_check %.2f s, quick_check %.2f s\n",
                entries, static_cast<double>(fs::file_size(big)) / 1e6, opening,
                store.isOpen() ? "open" : store.openProblem().c_str(), timePragma(big, "PRAGMA cipher_integrity_check"),
                timePragma(big, "PRAGMA quick_check"));

    // Few entries keep the page checks short, so the openings below mainly show the wait for the
    // writer. Each step stops its own processes before the next begins.
    grow(small, 200);
    openings(small, "a writer committing every 0.5 s", 500);
    openings(small, "a continuous writer", 0);
    appendsBesideALongRead(small);
    fs::remove_all(folder);
    return 0;
}
