// The record store on an encrypted SQLCipher 4 database file.
//
// Opening never creates anything: a missing file, a file that cannot be read
// with the password (wrong password, an unencrypted or foreign file) or a
// file without table "beifen" leaves the store not open. Only
// createRecordDatabase makes a new file.
//
// The password is handed to the database engine as a key, never as SQL
// text; values always travel as bound parameters, and the only names in
// statements are the table's own, from kRecordFields.
//
//   rm::SqlCipherRecordStore store(rm::databasePath(dir), rm::databasePassword(dir));
//   if (!store.isOpen()) { /* "必要文件被删除，程序退出!" */ }
//   auto record = store.load(rm::kCalibrationRecordId);
#pragma once

#include <string>
#include <string_view>

#include "records/store/record_store.h"

struct sqlite3;

namespace rm {

enum class DatabaseState {
    Open,
    Missing,     // no file at the path
    Unreadable,  // not an SQLCipher database for this password, or not a file
    NoTable,     // readable, but without table "beifen"
};

class SqlCipherRecordStore final : public RecordStore {
public:
    // Opens the database file (a UTF-8 path) with the password.
    SqlCipherRecordStore(const std::string& path, std::string_view password);
    ~SqlCipherRecordStore() override;
    SqlCipherRecordStore(const SqlCipherRecordStore&) = delete;
    SqlCipherRecordStore& operator=(const SqlCipherRecordStore&) = delete;

    bool isOpen() const override { return state_ == DatabaseState::Open; }
    DatabaseState state() const { return state_; }

    std::optional<Record> load(std::string_view id) override;
    bool save(const Record& record) override;

    // The database engine's text for the last failure (it never contains
    // the password); empty when there was none.
    const std::string& lastError() const { return lastError_; }

private:
    void close();

    sqlite3* db_ = nullptr;
    DatabaseState state_ = DatabaseState::Missing;
    std::string lastError_;
};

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

}  // namespace rm
