// The database file against another process and against odd files: an
// opening, a save and an append wait out another program's lock up to the
// store's limit and, past it, say the file is in use; a journal left beside
// the file is copied aside before it is rolled in; each odd file names its
// own cause.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/sqlcipher/sqlcipher_record_store.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace rm::records;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "right password";
// Short enough for a test, long enough that a loaded machine keeps the
// shorter holds well inside it.
constexpr int kWaitMs = 1500;
constexpr int kShortHoldMs = 300;

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

sqlite3* openRaw(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return db;
    sqlite3_key(db, kPassword, static_cast<int>(std::char_traits<char>::length(kPassword)));
    sqlite3_exec(db, "PRAGMA cipher_compatibility = 4", nullptr, nullptr, nullptr);
    return db;
}

CalibrationEntry entry(const std::string& chip)
{
    CalibrationEntry e;
    e.chipId = chip;
    e.dateTime = "2026-12-14T00:40:00";
    e.edition = "RM38V104";
    e.targetName = "电流";
    e.rangeUnit = "mA";
    e.points = {{0, 0, 25.0, 4.0, -2500000, 1638400, 4.0003, 0.0019, true, true}};
    return e;
}

// A second process holding the file: a write lock (BEGIN EXCLUSIVE) or a
// read transaction, for holdMs or, with -1, until release().
class OtherProcess {
public:
    enum class Hold { Write, Read };
    OtherProcess(const std::string& path, Hold hold, int holdMs)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            sqlite3* db = openRaw(path);
            const char* take = hold == Hold::Write ? "BEGIN EXCLUSIVE" : "BEGIN; SELECT count(*) FROM beifen";
            if (sqlite3_exec(db, take, nullptr, nullptr, nullptr) != SQLITE_OK) _exit(2);
            const char held = 1;
            if (write(ready[1], &held, 1) != 1) _exit(3);
            pollfd until{release[0], POLLIN, 0};
            poll(&until, 1, holdMs);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        pollfd held{ready[0], POLLIN, 0};
        char byte = 0;
        holding_ = pid_ > 0 && poll(&held, 1, 20000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~OtherProcess()
    {
        release();
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    bool holding() const { return holding_; }
    void release()
    {
        if (release_ >= 0) close(release_);
        release_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

class StoreFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const CreateOutcome made = createRecordDatabase(path, kPassword, initialCalibrationRecord(), false);
        ASSERT_EQ(made.result, CreateResult::Created) << made.error;
    }
    // Records enough to span several pages.
    void fill(int count)
    {
        SqlCipherRecordStore store(path, kPassword);
        ASSERT_TRUE(store.isOpen()) << store.openProblem();
        for (int i = 0; i < count; ++i) {
            Record r{"C0FFEE" + std::to_string(10 + i)};
            r.setText(field("P_ADC0_3"), std::string(40, static_cast<char>('0' + i % 10)));
            ASSERT_TRUE(store.save(r));
        }
    }
    TempFolder dir;
    const std::string path = dir.file("GW700.dll");
};

TEST_F(StoreFile, AnotherProcessShorterThanTheLimitIsWaitedOutLongerIsNamedInUse)
{
    using Hold = OtherProcess::Hold;
    enum class Act { Open, Append, Save };
    const struct {
        const char* what;
        Hold hold;
        int holdMs;
        Act act;
        bool succeeds;
    } cases[] = {
        {"opening against a short write", Hold::Write, kShortHoldMs, Act::Open, true},
        {"opening against a write past the limit", Hold::Write, -1, Act::Open, false},
        {"opening beside a long read", Hold::Read, -1, Act::Open, true},
        {"append against a short write", Hold::Write, kShortHoldMs, Act::Append, true},
        {"append against a write past the limit", Hold::Write, -1, Act::Append, false},
        {"append against a short read", Hold::Read, kShortHoldMs * 2, Act::Append, true},
        {"append against a read past the limit", Hold::Read, -1, Act::Append, false},
        {"save against a read past the limit", Hold::Read, -1, Act::Save, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SqlCipherRecordStore> store;
        if (c.act != Act::Open) {
            store = std::make_unique<SqlCipherRecordStore>(path, kPassword, StoreOptions{kWaitMs});
            ASSERT_TRUE(store->isOpen()) << store->openProblem();
        }
        OtherProcess other(path, c.hold, c.holdMs);
        ASSERT_TRUE(other.holding());
        const auto start = Clock::now();
        bool done = false;
        std::string said;
        AppendResult appended;
        switch (c.act) {
        case Act::Open:
            store = std::make_unique<SqlCipherRecordStore>(path, kPassword, StoreOptions{kWaitMs});
            done = store->isOpen();
            said = store->openProblem();
            break;
        case Act::Append:
            appended = store->append(entry("1A2B3C4D"));
            done = static_cast<bool>(appended);
            said = appended.failure;
            break;
        case Act::Save: {
            Record r{"C0FFEE01"};
            r.setText(field("P_ADC0_3"), "1");
            done = store->save(r);
            break;
        }
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        other.release();
        EXPECT_EQ(done, c.succeeds) << said;
        if (c.succeeds) continue;
        EXPECT_GE(waited, kWaitMs - 50) << "gave up before the limit";
        if (c.act == Act::Open) {
            EXPECT_EQ(store->problem(), OpenProblem::Busy);
            EXPECT_EQ(said, "GW700.dll正被其他程序使用，等了1秒仍未释放，请稍后再打开。");
        }
        if (c.act == Act::Append) {
            EXPECT_TRUE(appended.inUse);
            EXPECT_EQ(said, std::string(kHistoryWriteFailed) + std::string(kHistoryFileInUse));
        }
        // Once the other has let go, the same store works.
        if (store->isOpen()) {
            EXPECT_TRUE(store->append(entry("1A2B3C4D"))) << c.what;
        }
    }
}

// A writer killed in the middle of a transaction leaves a journal that the
// next opening rolls back; the file and the journal are copied aside first.
// Returns the journal's path.
std::string crashMidWrite(const std::string& database)
{
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = openRaw(database);
        // A tiny cache spills changed pages into the file before the commit.
        if (sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN; "
                             "DELETE FROM beifen WHERE ID <> '1'; UPDATE beifen SET P_ADC0_3 = 'x'",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(2);
        _exit(0);  // no commit, no rollback
    }
    waitpid(child, nullptr, 0);
    return database + "-journal";
}

// The journal of a smaller database, copied back beside the file: rolled
// in, it cuts the file to the other's length. The copies keep what was there.
TEST_F(StoreFile, AJournalOfAnotherDatabaseIsCopiedAsideWithTheFileBeforeItIsRolledIn)
{
    fill(200);
    const std::string other = dir.file("other.dll");
    ASSERT_EQ(createRecordDatabase(other, kPassword, initialCalibrationRecord(), false).result, CreateResult::Created);
    {
        SqlCipherRecordStore store(other, kPassword);
        for (int i = 0; i < 10; ++i) {
            Record r{"BEEF" + std::to_string(i)};
            r.setText(field("P_ADC0_3"), std::string(60, 'b'));
            ASSERT_TRUE(store.save(r));
        }
    }
    const std::string journal = crashMidWrite(other);
    ASSERT_TRUE(fs::exists(journal)) << "the crash left no journal";
    fs::copy_file(journal, path + "-journal");
    const std::string fileBefore = fileBytes(path);
    const std::string journalBefore = fileBytes(journal);

    const SqlCipherRecordStore store(path, kPassword);
    ASSERT_EQ(store.setAside().size(), 2u) << store.openProblem();
    EXPECT_EQ(fileBytes(store.setAside()[0]), fileBefore);
    EXPECT_EQ(fileBytes(store.setAside()[1]), journalBefore);
    for (const std::string& copy : store.setAside()) EXPECT_EQ(fs::path(copy).parent_path(), dir.path());
    // Whatever the engine made of the journal, the copy opens as the file was.
    fs::copy_file(store.setAside()[0], path, fs::copy_options::overwrite_existing);
    fs::remove(path + "-journal");
    SqlCipherRecordStore restored(path, kPassword);
    EXPECT_TRUE(restored.isOpen()) << restored.openProblem();
    EXPECT_TRUE(restored.setAside().empty());
    EXPECT_TRUE(restored.load("C0FFEE150"));
}

TEST_F(StoreFile, TheFilesOwnJournalIsRolledBackAfterTheCopies)
{
    fill(40);
    crashMidWrite(path);
    ASSERT_TRUE(fs::exists(path + "-journal"));
    {
        // An opening that fails names the copies it made.
        const SqlCipherRecordStore refused(path, "wrong password");
        EXPECT_EQ(refused.problem(), OpenProblem::WrongPassword);
        ASSERT_EQ(refused.setAside().size(), 2u);
        for (const std::string& copy : refused.setAside()) {
            EXPECT_NE(refused.openProblem().find(fs::path(copy).filename().string()), std::string::npos)
                << refused.openProblem();
        }
    }
    if (!fs::exists(path + "-journal")) crashMidWrite(path);
    SqlCipherRecordStore store(path, kPassword);
    ASSERT_TRUE(store.isOpen()) << store.openProblem();
    EXPECT_EQ(store.setAside().size(), 2u);
    EXPECT_FALSE(fs::exists(path + "-journal"));
    const std::optional<Record> kept = store.load("C0FFEE15");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text(field("P_ADC0_3")), std::string(40, '5'));

    // A writer that is alive owns its journal: nothing is copied.
    OtherProcess writer(path, OtherProcess::Hold::Write, kShortHoldMs);
    ASSERT_TRUE(writer.holding());
    const SqlCipherRecordStore beside(path, kPassword, StoreOptions{kWaitMs});
    EXPECT_TRUE(beside.isOpen()) << beside.openProblem();
    EXPECT_TRUE(beside.setAside().empty());
}

// Odd files in the database's place, each with its own cause; none of them
// blocks the opening, and the file is left as it was.
TEST_F(StoreFile, OddFilesNameTheirOwnCause)
{
    fill(60);
    const std::string whole = fileBytes(path);
    const std::size_t pages = whole.size() / 4096;
    ASSERT_GE(pages, 4u);
    const auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; };
    const struct {
        const char* what;
        std::function<void()> make;
        OpenProblem problem;
        std::string text;
    } cases[] = {
        {"a folder", [&] { fs::remove(path); fs::create_directory(path); }, OpenProblem::NotAFile,
         "GW700.dll不是普通文件（是文件夹、设备或管道），打不开。"},
        {"a pipe", [&] { fs::remove(path); ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, OpenProblem::NotAFile,
         "GW700.dll不是普通文件（是文件夹、设备或管道），打不开。"},
        {"a link to /dev/zero", [&] { fs::remove(path); fs::create_symlink("/dev/zero", path); }, OpenProblem::NotAFile,
         "GW700.dll不是普通文件（是文件夹、设备或管道），打不开。"},
        {"a journal that is a folder", [&] { write(whole); fs::create_directory(path + "-journal"); },
         OpenProblem::NotAFile, "GW700.dll-journal不是普通文件（是文件夹、设备或管道），打不开。"},
        {"zero length", [&] { write(""); }, OpenProblem::Empty, "GW700.dll是空文件（0字节），请用备份的文件替换。"},
        {"one page short", [&] { write(whole.substr(0, (pages - 1) * 4096)); }, OpenProblem::Truncated,
         "GW700.dll不完整（文件被截短了），请用备份的文件替换。"},
        {"only the first page", [&] { write(whole.substr(0, 4096)); }, OpenProblem::Truncated,
         "GW700.dll不完整（文件被截短了），请用备份的文件替换。"},
        {"a damaged page", [&] {
             std::string bytes = whole;
             bytes[2 * 4096 + 1500] = static_cast<char>(~bytes[2 * 4096 + 1500]);
             write(bytes);
         },
         OpenProblem::Damaged, "GW700.dll已损坏（第3页校验不符），请用备份的文件替换。"},
        {"a NUL in the path", [&] { write(whole); }, OpenProblem::Missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path + "-journal");
        fs::remove_all(path);
        c.make();
        const bool nul = c.text.empty();
        const std::string before = fs::is_regular_file(path) ? fileBytes(path) : "";
        const SqlCipherRecordStore store(nul ? path + std::string(1, '\0') + "x" : path, kPassword);
        EXPECT_FALSE(store.isOpen());
        EXPECT_EQ(store.problem(), c.problem) << store.openProblem();
        if (!nul) {
            EXPECT_EQ(store.openProblem(), c.text);
        }
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(fileBytes(path), before);
        }
    }
}

// Pages that no table uses any more (the free list) carry their check too:
// a flip there passes the engine's own quick check, but not the opening.
TEST_F(StoreFile, DamageInAFreePageIsFound)
{
    fill(10);
    {
        sqlite3* db = openRaw(path);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE filler (x); INSERT INTO filler VALUES (zeroblob(40000)); DROP TABLE filler",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(db);
    }
    std::string bytes = fileBytes(path);
    const std::size_t pages = bytes.size() / 4096;
    bytes[(pages - 1) * 4096 + 2000] ^= 0x5a;  // the last page, freed with the table
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    sqlite3* db = openRaw(path);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close_v2(db);

    const SqlCipherRecordStore store(path, kPassword);
    EXPECT_EQ(store.problem(), OpenProblem::Damaged);
    EXPECT_EQ(store.openProblem(),
              "GW700.dll已损坏（第" + std::to_string(pages) + "页校验不符），请用备份的文件替换。");
}

}  // namespace
