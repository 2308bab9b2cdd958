// The calibration history: the same behaviour from the in-memory store and
// the encrypted database, the database's atomic appends under a killed
// writer and two writing processes, and the CSV export.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/comma_locale.h"
#include "records/history_csv.h"
#include "records/sqlcipher/sqlcipher_history.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/memory_record_store.h"
#include "sample_entry.h"
#include "temp_folder.h"

namespace {

using namespace rm::records;
using rmtest::sampleEntry;

// Runs one set of round-trip tests over two interchangeable history stores, then a second set on a
// real database file. The typed tests ask a backend for an open or a closed store and compare what
// they append with what they read back. The file tests start from a freshly created database,
// sometimes change it through a raw connection or a forked child, and then judge it through a
// newly opened store. The CSV tests need no store and build their records by hand. Ids come from
// the stores, so the expected values copy them in before whole structs are compared.
constexpr const char* kPassword = "test password";

AsLeftResult sampleAsLeft(bool passed)
{
    AsLeftResult r;
    r.dateTime = "2026-12-13T17:31:00";
    r.source = passed ? AsLeftSource::Check : AsLeftSource::RtdVerification;
    r.passed = passed;
    // An adjustment point, and a check point between the columns with
    // its bench pressure (or without one, as the window's checks are).
    r.points = {{0, 0, 4.001, 0.00625, -20.0, 4.0, std::nullopt, true, std::nullopt},
                {0, -1, 6.6632, -0.02, -20.0, 6.6664, passed ? std::optional(16.5) : std::nullopt, false,
                 passed ? std::nullopt : std::optional(119.4)}};
    // The failing sample is Indeterminate, not Fail, so a store that worked the verdict out again
    // from `passed` alone would not read it back equal.
    r.verdict = passed ? AsLeftVerdict::Pass : AsLeftVerdict::Indeterminate;
    r.tolerancePercent = passed ? 0.05 : 0.02;
    r.uncertaintyPercent = 0.00625;
    r.station = passed ? "工位2" : "QA-PC";
    r.operatorName = passed ? "张工" : "";
    return r;
}

struct MemoryBackend {
    std::unique_ptr<HistoryStore> open() { return std::make_unique<rm::records::MemoryRecordStore>(); }
    std::unique_ptr<HistoryStore> closed() { return std::make_unique<rm::records::MemoryRecordStore>(false); }
};

// The folder belongs to the backend and the backend to the fixture, so the file outlives the
// stores that a test body holds as locals.
struct SqlCipherBackend {
    TempFolder dir;
    std::unique_ptr<HistoryStore> open()
    {
        const std::string path = dir.file("GW700.dll");
        const rm::records::CreateOutcome made = rm::records::createRecordDatabase(path, kPassword, rm::records::Record{}, false);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a store.
        EXPECT_EQ(made.result, rm::records::CreateResult::Created) << made.error;
        return std::make_unique<rm::records::SqlCipherRecordStore>(path, kPassword);
    }
    std::unique_ptr<HistoryStore> closed()
    {
        // Nothing creates this path, so the store finds no database to open. The refusal test
        // relies on that.
        return std::make_unique<rm::records::SqlCipherRecordStore>(dir.file("absent.dll"), kPassword);
    }
};

// Typed tests derive from this template, so their bodies must reach the member as `this->backend`;
// the bare name would not be looked up in a dependent base.
template <typename Backend>
class HistoryBehaviour : public ::testing::Test {
protected:
    Backend backend;
};

using Backends = ::testing::Types<MemoryBackend, SqlCipherBackend>;
TYPED_TEST_SUITE(HistoryBehaviour, Backends);

TYPED_TEST(HistoryBehaviour, AnEntryReadsBackAsWrittenWithItsAsLeftResults)
{
    auto store = this->backend.open();
    const CalibrationEntry written = sampleEntry("1A2B3C4D", 1);  // with who calibrated
    // Guards the test itself: with an empty name, the comparison below would pass even if the
    // store lost the operator.
    ASSERT_FALSE(written.operatorName.empty());
    const AppendResult first = store->append(written);
    ASSERT_TRUE(first) << first.failure;

    const AsLeftResult check = sampleAsLeft(true);
    const AsLeftResult rtd = sampleAsLeft(false);
    ASSERT_TRUE(store->appendAsLeft(*first.id, check));
    ASSERT_TRUE(store->appendAsLeft(*first.id, rtd));

    const std::optional<HistoryRecord> loaded = store->loadEntry(*first.id);
    ASSERT_TRUE(loaded);
    // Only the id may differ from what was written, because the store assigns it. Everything else
    // is compared through the struct's own equality.
    CalibrationEntry expected = written;
    expected.id = *first.id;
    EXPECT_EQ(loaded->entry, expected);
    // Both kept, in order, whole: a second result never replaces the first.
    ASSERT_EQ(loaded->asLeft.size(), 2u);
    // Rising ids show that the results come back in the order they were appended.
    EXPECT_LT(loaded->asLeft[0].id, loaded->asLeft[1].id);
    for (std::size_t i = 0; i < 2; ++i) {
        AsLeftResult expectedResult = i == 0 ? check : rtd;
        expectedResult.id = loaded->asLeft[i].id;
        expectedResult.entryId = *first.id;
        EXPECT_EQ(loaded->asLeft[i], expectedResult) << i;
    }
}

TYPED_TEST(HistoryBehaviour, ListsNewestFirstByChipAndWithinTheLimit)
{
    auto store = this->backend.open();
    EXPECT_TRUE(store->list().empty());
    std::vector<std::int64_t> ids;
    // Even steps go to 1A2B3C4D and odd ones to 0000BEEF, so the first chip owns ids[0], ids[2]
    // and ids[4].
    for (int i = 0; i < 5; ++i) ids.push_back(*store->append(sampleEntry(i % 2 ? "0000BEEF" : "1A2B3C4D", i)).id);

    const auto all = store->list();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front().id, ids.back());
    EXPECT_EQ(all.back().id, ids.front());
    EXPECT_EQ(all.front().points.size(), 12u);
    EXPECT_EQ(all.front().coefficients.size(), 8u);

    // Three entries match this chip. A limit of 2 keeps ids[4] and ids[2] and drops ids[0], so the
    // limit has to count after the chip filter: the newest two of all the entries would hold only
    // one match.
    const auto one = store->list("1A2B3C4D", 2);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].id, ids[4]);
    EXPECT_EQ(one[1].id, ids[2]);
    EXPECT_TRUE(store->list("FFFFFFFF").empty());
    // An empty chip ID means no filter, so it is the limit of 0 alone that empties this list.
    EXPECT_TRUE(store->list({}, 0).empty());
}

TYPED_TEST(HistoryBehaviour, RefusesAsLeftResultsOfNoEntryAndEverythingWhenNotOpen)
{
    auto store = this->backend.open();
    // The store is new and holds no entries, so 42 names nothing. The lookup afterwards checks
    // that the refused append did not bring such an entry into being.
    const AppendResult orphan = store->appendAsLeft(42, sampleAsLeft(true));
    EXPECT_FALSE(orphan);
    EXPECT_EQ(orphan.failure, kHistoryNoEntry);
    EXPECT_FALSE(store->loadEntry(42));

    auto closed = this->backend.closed();
    const AppendResult refused = closed->append(sampleEntry("1A2B3C4D"));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.failure, kHistoryNotOpen);
    EXPECT_TRUE(closed->list().empty());
}

// `path` is initialised from `dir` and must stay declared after it. A fatal failure in SetUp keeps
// the test body from running, so the tests can take the created file for granted.
class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const rm::records::CreateOutcome made = rm::records::createRecordDatabase(path, kPassword, rm::records::initialCalibrationRecord(), false);
        ASSERT_EQ(made.result, rm::records::CreateResult::Created) << made.error;
    }
    TempFolder dir;
    std::string path = dir.file("GW700.dll");
};

TEST_F(HistoryFile, LivesBesideTheBackupTableWithoutChangingIt)
{
    rm::records::SqlCipherRecordStore store(path, kPassword);
    ASSERT_TRUE(store.isOpen());
    // Read before the first append, so the later comparison would catch a change made by the
    // history's own tables or rows.
    const std::optional<rm::records::Record> before = store.load(rm::records::kCalibrationRecordId);
    ASSERT_TRUE(store.append(sampleEntry("1A2B3C4D")));

    rm::records::SqlCipherRecordStore reopened(path, kPassword);
    ASSERT_TRUE(reopened.isOpen());
    EXPECT_EQ(reopened.load(rm::records::kCalibrationRecordId), before);
    EXPECT_EQ(reopened.list().size(), 1u);
    // The other direction: saving a backup record under the chip ID that the history entry also
    // carries must leave that entry listed.
    rm::records::Record chip{"1A2B3C4D"};
    chip.setText(rm::records::field("电流输出低"), "4");
    EXPECT_TRUE(reopened.save(chip));
    EXPECT_EQ(reopened.list("1A2B3C4D").size(), 1u);
}

// A file written before results kept what they were judged by: made by the
// store, then taken back to that layout with the judgement table gone and
// a result as the program then wrote it.
TEST_F(HistoryFile, AnOlderFileReadsItsChecksBackAndTakesNewOnes)
{
    std::int64_t entryId = 0;
    {
        // The inner scope closes the store before the raw connection below starts dropping tables.
        rm::records::SqlCipherRecordStore store(path, kPassword);
        const AppendResult r = store.append(sampleEntry("1A2B3C4D"));
        ASSERT_TRUE(r) << r.failure;
        entryId = *r.id;
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_key(db, kPassword, static_cast<int>(std::strlen(kPassword))), SQLITE_OK);
        // The result row carries `passed` 0 and a point count of 2, but no tolerance, verdict or
        // station. The second point looks its result up with MAX(id), because inserting the first
        // point can change what last_insert_rowid() returns.
        const std::string sql =
            "PRAGMA cipher_compatibility = 4; DROP TABLE as_left_judgement; DROP TABLE as_left_bench;"
            "INSERT INTO as_left_result (entry_id, date_time, source, passed, point_count) VALUES (" +
            std::to_string(entryId) + ", '2026-12-01T08:00:00', 0, 0, 2);"
            "INSERT INTO as_left_point VALUES (last_insert_rowid(), 0, 0, 0, 4.02, 0.125);"
            "INSERT INTO as_left_point SELECT MAX(id), 1, 0, 1, 9.33, -0.02 FROM as_left_result;";
        char* error = nullptr;
        // EXPECT lets the test go on to free the message and close the connection when a statement
        // fails. sqlite3_free accepts the null pointer left by a success.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    rm::records::SqlCipherRecordStore store(path, kPassword);
    ASSERT_TRUE(store.isOpen()) << store.openProblem();
    std::optional<HistoryRecord> old = store.loadEntry(entryId);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->asLeft.size(), 1u);
    // A reference into `old`, which must stay alive and unchanged until the last comparison with
    // it near the end of the test.
    const AsLeftResult& legacy = old->asLeft[0];
    EXPECT_TRUE(legacy.legacy);
    // With no stored judgement, `passed` 0 reads back as Fail, the tolerance is borrowed from the
    // entry and the uncertainty is 0.
    EXPECT_EQ(legacy.verdict, AsLeftVerdict::Fail);
    EXPECT_DOUBLE_EQ(legacy.tolerancePercent, old->entry.tolerancePercent);
    EXPECT_DOUBLE_EQ(legacy.uncertaintyPercent, 0.0);
    // Its points are the entry's, where the bench was set to them.
    ASSERT_EQ(legacy.points.size(), 2u);
    // The old rows hold only a measured value and an error, so the set value and the temperature
    // come from the entry's point at the same place. The bench pressure stays unset rather than
    // becoming 0.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(legacy.points[i].adjustment);
        EXPECT_DOUBLE_EQ(legacy.points[i].standard, old->entry.points[i].standard);
        EXPECT_DOUBLE_EQ(legacy.points[i].temperature, old->entry.points[i].temperature);
        EXPECT_FALSE(legacy.points[i].pressureKpa);
    }
    EXPECT_EQ(store.list().size(), 1u);

    // A check now: the older one stays as it was, the new one whole.
    const AppendResult added = store.appendAsLeft(entryId, sampleAsLeft(true));
    ASSERT_TRUE(added) << added.failure;
    rm::records::SqlCipherRecordStore reopened(path, kPassword);
    const std::optional<HistoryRecord> now = reopened.loadEntry(entryId);
    ASSERT_TRUE(now);
    ASSERT_EQ(now->asLeft.size(), 2u);
    // Comparing against the copy read before the append shows that adding a new result does not
    // turn the older one into a current one.
    EXPECT_EQ(now->asLeft[0], legacy);
    AsLeftResult expected = sampleAsLeft(true);
    expected.id = *added.id;
    expected.entryId = entryId;
    EXPECT_EQ(now->asLeft[1], expected);
}

// Rows the child process has inserted, and the one it dies at.
int gRowsInserted = 0;
// The counters are globals because SQLite takes the hooks as plain function pointers, so the
// lambdas can capture nothing. Each forked child starts with its own copies at zero, since the
// parent never changes them. A target of 0 switches that kill off: the counts are raised before
// the comparison and so start at 1.
int gKillAtRow = 0;
int gCommits = 0;
int gKillAtCommit = 0;

// In a child process: appends entries on a connection opened as the store
// opens its own (key, rollback journal, full sync) and is killed by the
// engine's hooks at one moment of the write, without any timing: when it
// inserts row `killAtRow` (counting over all appends) or as it starts
// commit number `killAtCommit`. Never returns.
[[noreturn]] void appendUntilKilled(const std::string& path, int killAtRow, int killAtCommit)
{
    // Failures leave through _exit, so the child never runs the parent's test teardown or exit
    // handlers. Code 2 means the setup failed and 3 that an append was refused; the parent accepts
    // neither, only death by a signal.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(2);
    if (sqlite3_key(db, kPassword, static_cast<int>(std::strlen(kPassword))) != SQLITE_OK) _exit(2);
    if (sqlite3_exec(db, "PRAGMA cipher_compatibility = 4; PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        _exit(2);
    gKillAtRow = killAtRow;
    gKillAtCommit = killAtCommit;
    // SQLite calls this once for each row changed in an ordinary table, but not for its own schema
    // tables, so creating tables does not count. The numbers in the kill list hold only while an
    // append does nothing but insert rows.
    sqlite3_update_hook(
        db,
        [](void*, int, const char*, const char*, sqlite3_int64) {
            if (++gRowsInserted == gKillAtRow) raise(SIGKILL);
        },
        nullptr);
    // Called just before a transaction commits, when its rows are written but not yet final.
    // Returning 0 lets the commit go on; another value would turn it into a rollback.
    sqlite3_commit_hook(
        db,
        [](void*) {
            if (++gCommits == gKillAtCommit) raise(SIGKILL);
            return 0;
        },
        nullptr);
    // Built after the hooks are in place, so all the writes it makes are counted.
    SqlCipherHistory history(db);
    for (int i = 0;; ++i)
        if (!history.append(sampleEntry("1A2B3C4D", i))) _exit(3);
}

// Checks that an entry is complete, not merely present. The size test guards back() against an
// empty list, and the last point's row index of 2 shows that the points also came back in order.
void expectWhole(const std::vector<CalibrationEntry>& entries)
{
    for (const CalibrationEntry& e : entries) {
        EXPECT_EQ(e.points.size(), 12u) << "entry " << e.id;
        EXPECT_EQ(e.coefficients.size(), 8u) << "entry " << e.id;
        if (e.points.size() == 12u) {
            EXPECT_EQ(e.points.back().row, 2);
        }
    }
}

TEST_F(HistoryFile, AWriterKilledMidAppendLeavesOnlyWholeEntries)
{
    // One entry is 33 rows: itself, 12 points and their words, 8
    // coefficients. Each round
    // lets one append through and kills the next at each of its rows in
    // turn, then once as it commits; the very first round dies inside the
    // first append ever, which also makes the tables.
    constexpr int kRowsPerEntry = 33;
    // A 0 in either field means that kind of kill is not used in the round.
    struct Kill {
        int row;
        int commit;
    };
    std::vector<Kill> kills{{1, 0}};
    // Row 33 finishes the first append, so rows 34 to 66 are the second append from its first row
    // to its last.
    for (int row = 1; row <= kRowsPerEntry; ++row) kills.push_back({kRowsPerEntry + row, 0});
    // Commit 1 is the first append of the round and commit 2 the second, which dies with all its
    // rows inserted. This counts on one commit for each append.
    kills.push_back({0, 2});
    std::size_t expected = 0;
    for (const Kill& kill : kills) {
        // No store is open in the parent here, because `reopened` ends with each round. An SQLite
        // connection must not be carried into a child.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) appendUntilKilled(path, kill.row, kill.commit);
        int status = 0;
        waitpid(child, &status, 0);
        // Proves that a hook really fired. A child that exited by itself would otherwise look like
        // a round in which nothing was lost.
        ASSERT_TRUE(WIFSIGNALED(status)) << "row " << kill.row << " exit " << WEXITSTATUS(status);
        // Only the first round, killed at row 1, completes no append. The other 34 rounds add one
        // entry each, so the count runs from 0 to 34.
        if (kill.row != 1) ++expected;  // the append before the killed one

        // The killed writer may leave a rollback journal beside the file. Reading through this new
        // connection makes SQLite undo the unfinished append first.
        rm::records::SqlCipherRecordStore reopened(path, kPassword);
        ASSERT_TRUE(reopened.isOpen()) << reopened.openProblem();
        const auto entries = reopened.list({}, 1000);
        EXPECT_EQ(entries.size(), expected) << "killed at row " << kill.row << ", commit " << kill.commit;
        expectWhole(entries);
    }
}

TEST_F(HistoryFile, TwoProcessesAppendingAtOnceLoseNothing)
{
    // The window program keeps its store open (and appends) while another
    // process appends to the same file.
    rm::records::SqlCipherRecordStore program(path, kPassword);
    ASSERT_TRUE(program.isOpen());
    constexpr int kEach = 15;
    // The child sends one byte once its store is open, and the parent waits for it before
    // appending, so the two runs of appends can overlap without any sleep.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // The child opens a store of its own and leaves the inherited `program` alone, since a
        // connection cannot be used on both sides of a fork.
        rm::records::SqlCipherRecordStore other(path, kPassword);
        const char go = 1;
        if (!other.isOpen() || write(pipeEnds[1], &go, 1) != 1) _exit(2);
        for (int i = 0; i < kEach; ++i)
            if (!other.append(sampleEntry("0000BEEF", i))) _exit(1);
        _exit(0);
    }
    // The parent must drop its copy of the write end. If the child dies before it writes, read
    // then returns 0 and the test fails instead of waiting for ever.
    close(pipeEnds[1]);
    char go = 0;
    ASSERT_EQ(read(pipeEnds[0], &go, 1), 1);  // both are open now
    close(pipeEnds[0]);
    for (int i = 0; i < kEach; ++i) {
        const AppendResult r = program.append(sampleEntry("1A2B3C4D", i));
        EXPECT_TRUE(r) << r.failure;
        EXPECT_FALSE(program.list({}, 1).empty());  // reading between the other's writes
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Code 1 would mean that one of the child's appends was refused, and 2 that it could not open
    // the store or signal.
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto entries = program.list({}, 1000);
    EXPECT_EQ(entries.size(), 2u * kEach);
    EXPECT_EQ(program.list("0000BEEF", 1000).size(), static_cast<std::size_t>(kEach));
    // A set drops duplicates, so equal sizes mean that the two processes never received the same
    // id.
    std::set<std::int64_t> ids;
    for (const CalibrationEntry& e : entries) ids.insert(e.id);
    EXPECT_EQ(ids.size(), entries.size());
    expectWhole(entries);
}

TEST(HistoryCsv, OneLinePerPointAndCheckPointWithDotDecimalsInAnyLocale)
{
    const std::string comma = rmtest::commaLocale();
    if (comma.empty()) GTEST_SKIP() << rmtest::kNoCommaLocale;
    // While this object lives, numbers formatted through the C locale get a decimal comma, which
    // would split 0.05 into two fields.
    rmtest::NumericLocale scoped(comma);

    CalibrationEntry e = sampleEntry("1E3A0000");  // a number to a spreadsheet, unless written as text
    e.id = 7;
    e.rows = 1;
    e.columns = 2;
    // The second cell's word was never collected: no 0 in its place.
    e.points = {{0, 0, 25.5, 4.0, -2500000, 1671168, 4.0003, 0.001875, true, true},
                {0, 1, 25.5, 20.0, 0, 1671168, 19.9994, -0.00376, false, true}};
    // The expected lines have no place for this message, so its comma and quotes must not turn up
    // in them.
    e.outcomeMessage = "a, \"quoted\" text";
    e.operatorName = "王工";  // who calibrated; the check below names nobody
    AsLeftResult check;
    check.dateTime = "2026-12-14T09:00:00";
    check.verdict = AsLeftVerdict::Fail;
    check.tolerancePercent = 0.05;
    check.uncertaintyPercent = 0.00625;
    check.station = "工位1";
    AsLeftPoint adjusted;
    adjusted.measured = 4.00012;
    adjusted.errorPercent = 0.00076;
    adjusted.temperature = 25.5;
    adjusted.standard = 4.0;
    // A pressure of 0 is a reading and is written as 0. The calibration lines, which have no bench
    // pressure, leave that field empty.
    adjusted.pressureKpa = 0.0;
    AsLeftPoint between = adjusted;
    // Column -1 marks a point between the columns, and its column field is written empty. The
    // others are written counting from 1, so row 0 becomes 1. The error fits the span: (11.8776 -
    // 12) / 16 is -0.765 %.
    between.column = -1;
    between.adjustment = false;
    between.standard = 12.0;
    between.pressureKpa = 50.0;
    between.measured = 11.8776;
    between.errorPercent = -0.765;
    check.points = {adjusted, between};
    CalibrationEntry empty = sampleEntry("0000BEEF");
    empty.id = 8;
    // An entry without points still gets one line, so a stopped calibration does not vanish from
    // the export.
    empty.points.clear();
    empty.outcome = CalibrationOutcome::Stopped;
    empty.withinTolerance = false;
    empty.rtdInput = rm::board::RtdInput{false, -50.0, 150.5};
    const std::vector<HistoryRecord> records{{e, {check}}, {empty, {}}};

    const std::string csv = historyCsv(records);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> lines;
    // Starts after the three bytes of the byte-order mark. The last line needs its CR LF too, or
    // the find fails.
    for (std::size_t at = 3; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    // The header, two calibration points, two check points and one line for the entry without
    // points.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("编号,芯片ID,时间,", 0), 0u);
    // The chip ID is written as the formula ="1E3A0000". Its quotes are doubled and the field is
    // quoted once more, as CSV requires.
    const std::string head = "7,\"=\"\"1E3A0000\"\"\",2026-12-13T17:30:00,RM38V104,校准,电流,4,20,mA,24,已写入,0.05,是,,,,";
    EXPECT_EQ(lines[1], head + "校准,,,,王工,,,,校准点,1,1,25.5,,,4.0000,-2500000,1671168,4.0003,0.0019,,");
    EXPECT_EQ(lines[2], head + "校准,,,,王工,,,,校准点,1,2,25.5,,,20.0000,,1671168,19.9994,-0.0038,,");
    EXPECT_EQ(lines[3], head + "核验,1,2026-12-14T09:00:00,工位1,未登录,不合格,0.05,0.00625,校准点,1,1,25.5,0,,4.0000,,,,,4.0001,0.0008");
    EXPECT_EQ(lines[4], head + "核验,1,2026-12-14T09:00:00,工位1,未登录,不合格,0.05,0.00625,核验点,1,,25.5,50,,12.0000,,,,,11.8776,-0.7650");
    EXPECT_EQ(lines[5].rfind("8,\"=\"\"0000BEEF\"\"\",2026-12-13T17:30:00,RM38V104,校准,电流,4,20,mA,24,已停止,0.05,否,PT100,-50,150.5,校准,,,,未登录,", 0), 0u)
        << lines[5];
    // Every line has as many fields as the header names.
    const auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
    for (const std::string& line : lines) EXPECT_EQ(fields(line), fields(lines[0])) << line;
}

TEST(HistoryTime, IsLocalIsoTextWithoutZone)
{
    const std::string now = localDateTime(std::chrono::system_clock::now());
    // Nineteen characters are just the date, the T and the time to the second, which leaves no
    // room for a fraction or a zone suffix.
    ASSERT_EQ(now.size(), 19u) << now;
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[16], ':');
    EXPECT_EQ(now.rfind("20", 0), 0u) << now;
}

TEST(HistoryCsv, NumbersReadBackExactly)
{
    // The comparison is exact, so the text must carry enough digits to give back the same double;
    // 1/3 cut to six decimals would fail. Since -0.0 equals 0.0, the sign of zero is not tested.
    for (const double v : {0.0, -0.0, 0.05, 1e-7, -2500000.0, 19.99941234567891, 1.0 / 3.0}) {
        const std::string text = plainNumber(v);
        EXPECT_EQ(text.find(','), std::string::npos);
        EXPECT_EQ(std::stod(text), v) << text;
    }
}

}  // namespace
