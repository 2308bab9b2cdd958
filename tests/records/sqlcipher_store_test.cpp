// The encrypted database file: what opens, what does not, and what is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/sqlcipher/sqlcipher_record_store.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The wrong passwords tried below include near misses of this one.
constexpr const char* kPassword = "right password";

// Reads the file unchanged, for comparing it before and after an operation. A file that cannot be
// opened gives an empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs SQL on a file through the engine without a key, as plain SQLite
// would. Returns the engine's result code.
int execPlain(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Creates the file if it is missing, which is how the tests make an unencrypted database.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // Closed on both paths, since SQLite usually hands out a handle even when opening fails;
    // closing a null handle does nothing.
    sqlite3_close_v2(db);
    return rc;
}

// Gives each test its own folder with a freshly made database holding the initial record under
// `kPassword`.
class SqlCipherFile : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on the file
    // being there.
    void SetUp() override
    {
        const rm::records::CreateOutcome made = rm::records::createRecordDatabase(path, kPassword, rm::records::initialCalibrationRecord(), false);
        ASSERT_EQ(made.result, rm::records::CreateResult::Created) << made.error;
    }
    // `path` is initialised from `dir`, and members are initialised in the order of declaration,
    // so `dir` has to stay first.
    TempFolder dir;
    const std::string path = dir.file("GW700.dll");
};

TEST_F(SqlCipherFile, IsEncryptedAndOpensOnlyWithItsPassword)
{
    const std::string bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 16u);
    // A plain SQLite file starts with these 16 bytes. The length is passed because the last of
    // them is a zero, at which a C string would end.
    EXPECT_NE(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
    // Neither the table's name nor a column's may be readable in the file; in a plain database
    // both stand in the stored CREATE TABLE text.
    EXPECT_EQ(bytes.find("beifen"), std::string::npos);
    EXPECT_EQ(bytes.find("电流输出低"), std::string::npos);

    EXPECT_NE(execPlain(path, "SELECT count(*) FROM sqlite_master"), SQLITE_OK);

    // One that differs, one a letter short and one in the other case: the match must be exact. The
    // error text must not repeat the password that was tried.
    for (const char* wrong : {"wrong password", "right passwor", "RIGHT PASSWORD"}) {
        const rm::records::SqlCipherRecordStore store(path, wrong);
        EXPECT_FALSE(store.isOpen()) << wrong;
        EXPECT_EQ(store.state(), rm::records::DatabaseState::Unreadable) << wrong;
        EXPECT_EQ(store.lastError().find(wrong), std::string::npos);
    }
    EXPECT_FALSE(rm::records::SqlCipherRecordStore(path, "").isOpen());
    EXPECT_EQ(fileBytes(path), bytes);  // failed opens change nothing

    rm::records::SqlCipherRecordStore store(path, kPassword);
    ASSERT_TRUE(store.isOpen()) << store.lastError();
    EXPECT_EQ(store.load("1"), rm::records::initialCalibrationRecord());
}

TEST_F(SqlCipherFile, RecordsSurviveReopening)
{
    // Only two of the fields are set, so the comparison after reopening also shows that the rest
    // come back unset and not as zero or empty text.
    rm::records::Record chip{"0A1BC2FF"};
    chip.setText(rm::records::field("P_ADC2_3"), "-8388608");
    chip.setInteger(rm::records::field("L_LAMP"), -1);
    {
        // The scope closes the first store, so what is loaded below comes from the file and not
        // from an open connection.
        rm::records::SqlCipherRecordStore store(path, kPassword);
        ASSERT_TRUE(store.save(chip)) << store.lastError();
    }
    rm::records::SqlCipherRecordStore reopened(path, kPassword);
    EXPECT_EQ(reopened.load("0A1BC2FF"), chip);
    EXPECT_EQ(reopened.load("1"), rm::records::initialCalibrationRecord());
}

TEST(SqlCipherOpen, MissingFileIsNotOpenedAndNotCreated)
{
    TempFolder dir;
    // Once the file alone is missing, once its folder too. Opening must create neither, or a
    // mistyped path would leave an empty database behind.
    for (const std::string& path : {dir.file("GW700.dll"), dir.file("no folder/GW700.dll")}) {
        const rm::records::SqlCipherRecordStore store(path, kPassword);
        EXPECT_FALSE(store.isOpen());
        EXPECT_EQ(store.state(), rm::records::DatabaseState::Missing);
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // An existing path that is a folder is no database either.
    const rm::records::SqlCipherRecordStore folder(dir.str(), kPassword);
    EXPECT_FALSE(folder.isOpen());
}

TEST(SqlCipherOpen, ForeignFilesAreNotOpened)
{
    TempFolder dir;
    const std::string text = dir.file("text.dll");
    std::ofstream(text, std::ios::binary) << "not a database at all\n";
    const std::string plain = dir.file("plain.dll");
    // The plain file has exactly the right table, so it is refused for not being encrypted and not
    // for its contents.
    ASSERT_EQ(execPlain(plain, rm::records::recordTableDefinition().c_str()), SQLITE_OK);
    const std::string plainBytes = fileBytes(plain);

    for (const std::string& path : {text, plain}) {
        const rm::records::SqlCipherRecordStore store(path, kPassword);
        EXPECT_EQ(store.state(), rm::records::DatabaseState::Unreadable) << path;
    }
    // Being refused must not alter a file that belongs to something else.
    EXPECT_EQ(fileBytes(text), "not a database at all\n");
    EXPECT_EQ(fileBytes(plain), plainBytes);
}

TEST(SqlCipherOpen, DatabaseWithoutTheTableIsNotOpened)
{
    TempFolder dir;
    const std::string path = dir.file("GW700.dll");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        // The key has to be set before the first statement touches the file, since that statement
        // already reads or writes encrypted pages. The length is passed because the key is taken
        // as bytes, without the closing zero.
        ASSERT_EQ(sqlite3_key(db, kPassword, static_cast<int>(std::char_traits<char>::length(kPassword))), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (ID TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(db);
    }
    const rm::records::SqlCipherRecordStore store(path, kPassword);
    EXPECT_FALSE(store.isOpen());
    // The password fits and the file can be read, so the state differs from `Unreadable`: only the
    // table is missing.
    EXPECT_EQ(store.state(), rm::records::DatabaseState::NoTable);
}

TEST(SqlCipherOpen, TableWithFewerColumnsLoadsWhatItHas)
{
    TempFolder dir;
    const std::string path = dir.file("GW700.dll");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_key(db, kPassword, static_cast<int>(std::char_traits<char>::length(kPassword))), SQLITE_OK);
        // SQLite keeps 'x' as text in an INTEGER column because it cannot be converted, so the row
        // holds a value of the wrong type. The column `extra` is one that no field names.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE beifen (ID TEXT PRIMARY KEY, \"输出类型\" INTEGER, \"电流输出低\" TEXT, "
                               "\"H_LAMP\" INTEGER, extra TEXT);"
                               "INSERT INTO beifen VALUES ('1', 3, NULL, 'x', 'y')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(db);
    }
    rm::records::SqlCipherRecordStore store(path, kPassword);
    ASSERT_TRUE(store.isOpen()) << store.lastError();
    rm::records::Record expected{"1"};
    expected.setInteger(rm::records::field("输出类型"), 3);  // NULL and the unusable 'x' stay unset
    EXPECT_EQ(store.load("1"), expected);

    // Saving a field whose column is missing fails as a whole and is reported. The load afterwards
    // shows that the row kept its earlier values.
    rm::records::Record withEeprom{"1"};
    withEeprom.setText(rm::records::field("EEPROM"), "1,");
    EXPECT_FALSE(store.save(withEeprom));  // no such column
    EXPECT_FALSE(store.lastError().empty());
    EXPECT_EQ(store.load("1"), expected);
}

TEST(CreateRecordDatabase, NeverOverwritesUnlessAsked)
{
    TempFolder dir;
    const std::string path = dir.file("GW700.dll");
    ASSERT_EQ(rm::records::createRecordDatabase(path, kPassword, rm::records::initialCalibrationRecord(), false).result,
              rm::records::CreateResult::Created);
    {
        rm::records::SqlCipherRecordStore store(path, kPassword);
        // Stores 3 where the initial record has 1, so the file differs from a newly made one and a
        // silent overwrite would lose something visible.
        rm::records::Record changed = rm::records::initialCalibrationRecord();
        changed.setInteger(rm::records::field("输出类型"), 3);
        ASSERT_TRUE(store.save(changed));
    }
    const std::string before = fileBytes(path);
    EXPECT_EQ(rm::records::createRecordDatabase(path, kPassword, rm::records::initialCalibrationRecord(), false).result,
              rm::records::CreateResult::Exists);
    EXPECT_EQ(fileBytes(path), before);

    // Replacing makes a new file, here with another password.
    const rm::records::CreateOutcome replaced = rm::records::createRecordDatabase(path, "new password", rm::records::initialCalibrationRecord(), true);
    ASSERT_EQ(replaced.result, rm::records::CreateResult::Created) << replaced.error;
    // The old password no longer opens the file, so it was made anew under the new one and not
    // merely refilled.
    EXPECT_FALSE(rm::records::SqlCipherRecordStore(path, kPassword).isOpen());
    // This store is still open when the folder is counted below, so neither the replacing nor an
    // open connection may leave a second file there.
    rm::records::SqlCipherRecordStore store(path, "new password");
    EXPECT_EQ(store.load("1"), rm::records::initialCalibrationRecord());

    // Nothing but the database is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// An empty password is refused because the file would then be unencrypted. In the second case the
// folder does not exist: it is not created, and the error must give a reason without showing the
// password.
TEST(CreateRecordDatabase, RefusesAnEmptyPasswordAndLeavesNothingOnFailure)
{
    TempFolder dir;
    const rm::records::CreateOutcome unencrypted = rm::records::createRecordDatabase(dir.file("GW700.dll"), "", rm::records::Record{}, false);
    EXPECT_EQ(unencrypted.result, rm::records::CreateResult::Failed);
    const rm::records::CreateOutcome noFolder =
        rm::records::createRecordDatabase(dir.file("no folder/GW700.dll"), kPassword, rm::records::Record{}, false);
    EXPECT_EQ(noFolder.result, rm::records::CreateResult::Failed);
    EXPECT_FALSE(noFolder.error.empty());
    EXPECT_EQ(noFolder.error.find(kPassword), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(SqlCipherFile, OpeningStatesTheJournalAndSyncSettings)
{
    // A file left in another journal mode by some other program is put back
    // to a rollback journal, with every commit synced in full.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_key(db, kPassword, static_cast<int>(std::char_traits<char>::length(kPassword))), SQLITE_OK);
        // WAL mode is recorded in the database file itself, so it outlasts this connection and the
        // store meets it on opening.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(db);
    }
    rm::records::SqlCipherRecordStore store(path, kPassword);
    ASSERT_TRUE(store.isOpen()) << store.lastError();
    EXPECT_EQ(store.journalMode(), "delete");
    EXPECT_EQ(store.synchronous(), 2);  // FULL
    // Commits a change while the store stays open. In WAL mode that would create the "-wal" file
    // looked for next; after closing, its absence would prove little, as SQLite normally removes
    // it then.
    ASSERT_TRUE(store.save(rm::records::Record{"0A0B0C0D"}));
    EXPECT_FALSE(fs::exists(path + "-wal"));
}

TEST_F(SqlCipherFile, EachFailureToOpenNamesItsCauseWithoutThePassword)
{
    const std::string text = dir.file("text.dll");
    std::ofstream(text, std::ios::binary) << "not a database at all\n";
    const std::string plain = dir.file("plain.dll");
    ASSERT_EQ(execPlain(plain, rm::records::recordTableDefinition().c_str()), SQLITE_OK);

    // One row for each cause. An empty `text` means that the message is not compared, which is so
    // for the good file and for the folder.
    struct Case {
        std::string path;
        std::string password;
        rm::records::OpenProblem problem;
        const char* text;
    } cases[] = {
        {path, kPassword, rm::records::OpenProblem::None, ""},
        {dir.file("absent.dll"), kPassword, rm::records::OpenProblem::Missing, "找不到数据库文件absent.dll。"},
        {path, "wrong password", rm::records::OpenProblem::WrongPassword, "数据库密码不对（或文件已损坏），打不开GW700.dll。"},
        {text, kPassword, rm::records::OpenProblem::NotADatabase, "text.dll不是本程序的数据库文件。"},
        {plain, kPassword, rm::records::OpenProblem::NotADatabase, "plain.dll不是本程序的数据库文件。"},
        {dir.str(), kPassword, rm::records::OpenProblem::NotAFile, ""},
        {path, "", rm::records::OpenProblem::NoPassword, "没有数据库密码。"},
    };
    for (const Case& c : cases) {
        const rm::records::SqlCipherRecordStore store(c.path, c.password);
        EXPECT_EQ(store.problem(), c.problem) << c.path;
        EXPECT_EQ(store.isOpen(), c.problem == rm::records::OpenProblem::None);
        if (*c.text) {
            EXPECT_EQ(store.openProblem(), c.text);
        }
        // Searching for an empty string succeeds at position 0, so the row without a password
        // would fail this check whatever the message says.
        if (!c.password.empty()) {
            EXPECT_EQ(store.openProblem().find(c.password), std::string::npos);
        }
    }
}

// Four bytes flipped inside a data page past the first: the open check reads
// every page, so the damage is found at start-up and the file is left as it is.
TEST_F(SqlCipherFile, APageDamagedAnywhereIsFoundAtOpenAndTheFileLeftUntouched)
{
    {
        rm::records::SqlCipherRecordStore store(path, kPassword);
        ASSERT_TRUE(store.isOpen());
        // Sixty rows with ids C0FFEE10 to C0FFEE69 make the table grow over several pages; the
        // initial record alone would not ensure a page to damage past the first two.
        for (int i = 0; i < 60; ++i) {
            rm::records::Record r{"C0FFEE" + std::to_string(10 + i)};
            r.setText(rm::records::field("P_ADC0_3"), std::string(40, static_cast<char>('0' + i % 10)));
            ASSERT_TRUE(store.save(r));
        }
    }
    std::string bytes = fileBytes(path);
    // Makes sure that the bytes changed below lie inside the file and that the third page is
    // complete.
    ASSERT_GT(bytes.size(), 3u * 4096u) << "the records span several pages";
    // 2 * 4096 + 1500 = 9692, which is 1500 bytes into the third page. The first page stays
    // intact, so the password still proves right and the cause is `Damaged`, not `WrongPassword`.
    const std::size_t at = 2 * 4096 + 1500;
    // Inverting all bits makes each of the four bytes differ from what it was, whatever its value.
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(~bytes[at + i]);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const rm::records::SqlCipherRecordStore store(path, kPassword);
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(store.problem(), rm::records::OpenProblem::Damaged);
    // `rfind` from position 0 tests only how the message starts; what follows is left open.
    EXPECT_EQ(store.openProblem().rfind("GW700.dll已损坏", 0), 0u) << store.openProblem();
    EXPECT_EQ(fileBytes(path), bytes);
}

TEST_F(SqlCipherFile, AReadOnlyFolderIsNotOpenedAndSaysSo)
{
    // In a child process without the right to write the folder (root gives
    // that right up first), the file itself writable.
    fs::permissions(path, fs::perms::all);
    // SQLite creates its rollback journal beside the database, so a folder without write
    // permission prevents saving even though the file itself is writable.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is given up first, because after `setuid` the process would no longer have the
        // right to change it. Exit code 3 tells a failed change of user from a failed check, which
        // gives 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const rm::records::SqlCipherRecordStore store(path, kPassword);
        const bool named = store.openProblem() == "GW700.dll或其所在的文件夹是只读的，无法保存。";
        // `_exit` ends the child without running destructors, so its copy of the fixture does not
        // clean up the folder that the parent still uses.
        _exit(store.problem() == rm::records::OpenProblem::ReadOnly && !store.isOpen() && named ? 0 : 1);
    }
    int status = 0;
    // The parent waits before it restores the permissions, since the child must find the folder
    // read-only. They are restored before the ASSERT, so a failure does not leave the folder
    // locked.
    waitpid(child, &status, 0);
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same file opens once the folder can be written, so the refusal came from the permissions
    // alone.
    EXPECT_TRUE(rm::records::SqlCipherRecordStore(path, kPassword).isOpen());
}

// Another program writing the file (the window saving while a line's
// stations open it) holds its write lock for seconds: the opening waits it
// out and opens, rather than calling the file read-only.
TEST_F(SqlCipherFile, AnOpeningWaitsForAnotherWriterInsteadOfCallingTheFileReadOnly)
{
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(writer, kPassword, static_cast<int>(std::char_traits<char>::length(kPassword))), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first change. It has to
    // succeed before the thread starts, or the store would have nothing to wait for.
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA cipher_compatibility = 4; BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Releases the lock after three seconds, while the main thread is inside the store's
    // constructor. That constructor has to keep trying for longer than this.
    std::thread release([writer] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    });
    const rm::records::SqlCipherRecordStore store(path, kPassword);
    // Joined before the connection is closed, because the thread still uses it for the COMMIT. No
    // ASSERT may stand between starting and joining: returning early would destroy a running
    // `std::thread`, which ends the program.
    release.join();
    sqlite3_close_v2(writer);
    EXPECT_TRUE(store.isOpen()) << store.openProblem();
    EXPECT_EQ(store.problem(), rm::records::OpenProblem::None);
}

}  // namespace
