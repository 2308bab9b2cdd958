// The record store on an encrypted SQLCipher 4 database file.
//
// Opening never creates anything: a missing file, a file that cannot be read
// with the password (wrong password, an unencrypted or foreign file), a
// file without table "beifen" or one that cannot be written (a read-only
// file or folder) leaves the store not open. Every connection states its
// journal mode (a rollback journal) and full sync itself. Only
// createRecordDatabase makes a new file.
//
// Another program's lock (the window saving while a line appends, a long
// read) is waited out: the opening as a whole, every save and every append
// waits up to kDatabaseWaitMs, and a lock still held after that is
// reported as the file being in use, never as a wrong password or damage.
//
// A journal left beside the file by a crashed writer (GW700.dll-journal,
// or a GW700.dll-wal, which this program never makes) would be rolled
// into the file by the first read. Before that, the file and the journal are
// copied aside under names with the time (setAside()), so that a journal
// that does not belong to the file destroys nothing.
//
// The same file keeps the calibration history (sqlcipher_history.h), in
// tables of its own that the first append makes.
//
// The password is handed to the database engine as a key, never as SQL
// text; values always travel as bound parameters, and the only names in
// statements are the table's own, from kRecordFields.
//
//   rm::records::SqlCipherRecordStore store(rm::records::databasePath(dir), rm::records::databasePassword(dir));
//   if (!store.isOpen()) { /* "必要文件被删除，程序退出!" */ }
//   auto record = store.load(rm::records::kCalibrationRecordId);
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/history.h"
#include "records/people.h"
#include "records/sqlcipher/sqlcipher_history.h"
#include "records/sqlcipher/sqlcipher_people.h"
#include "records/store/record_store.h"

struct sqlite3;

namespace rm::records {

// How long an opening, a save or an append waits for another program's lock
// on the file.
inline constexpr int kDatabaseWaitMs = 10000;

struct StoreOptions {
    int waitMs = kDatabaseWaitMs;
};

enum class DatabaseState {
    Open,
    Missing,     // no file at the path
    Unreadable,  // not an SQLCipher database for this password, not a file, or not writable
    NoTable,     // readable, but without table "beifen"
};

// Why the file did not open, in the operator's terms.
enum class OpenProblem {
    None,
    Missing,        // no file at the path
    NoPassword,     // the password setting gave none
    WrongPassword,  // shaped like an encrypted database, but the password does not open it
    NotADatabase,   // a file of another kind (text, an unencrypted database)
    NotAFile,       // a folder, a device or a pipe at the path (or at its journal's)
    Empty,          // a file of no bytes
    Truncated,      // opens, but the file ends before its last page
    NoTable,        // opens, but without table "beifen"
    Damaged,        // opens, but a page does not pass its check
    ReadOnly,       // opens, but the file or its folder cannot be written
    NoPermission,   // the system refuses this user reading or writing the file
    Busy,           // another program kept it locked past the wait
};

class SqlCipherRecordStore final : public RecordStore, public records::HistoryStore, public records::PeopleStore {
public:
    // Opens the database file (a UTF-8 path) with the password.
    SqlCipherRecordStore(const std::string& path, std::string_view password, StoreOptions options = {});
    ~SqlCipherRecordStore() override;
    SqlCipherRecordStore(const SqlCipherRecordStore&) = delete;
    SqlCipherRecordStore& operator=(const SqlCipherRecordStore&) = delete;

    bool isOpen() const override { return state_ == DatabaseState::Open; }
    DatabaseState state() const { return state_; }
    OpenProblem problem() const { return problem_; }
    // One line for the operator naming the problem and the file.
    std::string openProblem() const override;

    // The connection's settings, stated when it opens: the journal mode
    // ("delete": a rollback journal beside the file, gone after each commit)
    // and the sync level (2, FULL: every commit is on the disk before it
    // counts). "" and -1 when not open.
    std::string journalMode() const;
    int synchronous() const;

    std::optional<Record> load(std::string_view id) override;
    bool save(const Record& record) override;

    // The calibration history on the same connection; refused while not open.
    records::AppendResult append(const records::CalibrationEntry& entry) override { return history_.append(entry); }
    records::AppendResult appendAsLeft(std::int64_t entryId, const records::AsLeftResult& result) override
    {
        return history_.appendAsLeft(entryId, result);
    }
    std::vector<records::CalibrationEntry> list(std::string_view chipId = {}, std::size_t limit = 100) override
    {
        return history_.list(chipId, limit);
    }
    std::optional<records::HistoryRecord> loadEntry(std::int64_t id) override { return history_.loadEntry(id); }

    // The station's people on the same connection (sqlcipher_people.h).
    std::vector<records::Person> people() override { return people_.people(); }
    std::optional<records::Person> findPerson(std::string_view name) override { return people_.findPerson(name); }
    records::AppendResult addPerson(const records::Person& person, bool onlyIfEmpty) override
    {
        return people_.addPerson(person, onlyIfEmpty);
    }

    // The database engine's text for the last failure (it never contains
    // the password); empty when there was none.
    const std::string& lastError() const { return lastError_; }

    // The copies made before a left-over journal was rolled into the file
    // (the file's first, then the journal's), as full paths; empty when
    // there was no such journal.
    const std::vector<std::string>& setAside() const { return setAside_; }

private:
    void open(const std::string& path, std::string_view password);
    void fail(DatabaseState state, OpenProblem problem, std::string error);
    bool truncated(const std::string& path, std::string_view password) const;
    void close();

    sqlite3* db_ = nullptr;
    records::SqlCipherHistory history_;
    records::SqlCipherPeople people_;
    DatabaseState state_ = DatabaseState::Missing;
    OpenProblem problem_ = OpenProblem::Missing;
    std::string fileName_;
    std::string lastError_;
    std::string damagedPage_;  // the page the check named, when it named one
    std::vector<std::string> setAside_;
    int waitMs_ = kDatabaseWaitMs;
};

// The backup database of the program's folder (databasePath) unlocked with
// the password setting (passwordSetting). A store that is not open tells
// why in openProblem(), an unusable db.key included.
std::unique_ptr<RecordStore> openRecordDatabase(const std::string& programDir);

// The statement that creates table "beifen": "ID" text primary key, then
// every field of kRecordFields with its type.
std::string recordTableDefinition();

enum class CreateResult {
    Created,
    Exists,  // a file is already at the path, and replacing was not asked for
    Failed,
};

struct CreateOutcome {
    CreateResult result;
    std::string error;  // why it failed; never contains the password
};

// Makes a new encrypted database file with table "beifen" and the record
// `initial`. The file is built beside the path and moved into place only
// when complete; an existing file is replaced only when `replace` is set.
// An empty password is refused: the file must be encrypted.
CreateOutcome createRecordDatabase(const std::string& path, std::string_view password, const Record& initial,
                                   bool replace);

}  // namespace rm::records
