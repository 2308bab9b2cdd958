#include "sqlcipher_record_store.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sqlite3.h>

#include "records/store/database_settings.h"

namespace rm::records {

namespace {

namespace fs = std::filesystem;

// The file format: SQLCipher 4's settings, stated so that a later engine
// keeps reading and writing the same format.
constexpr const char* kCipherFormat = "PRAGMA cipher_compatibility = 4";
// Stated on every connection rather than left to how the engine was built:
// a rollback journal beside the file (no side files left between commits)
// and every commit synced to the disk before it counts.
constexpr const char* kJournalMode = "PRAGMA journal_mode = DELETE";
constexpr const char* kSynchronous = "PRAGMA synchronous = FULL";
// A write that touches the file and is taken back at once: it fails when
// the file or its folder (where the journal goes) cannot be written.
constexpr const char* kWriteProbe = "BEGIN IMMEDIATE; PRAGMA user_version = %d; ROLLBACK";
constexpr int kBusyTimeoutMs = 2000;
// The opening's write probe waits longer: another program (the window, a
// line's stations) may be writing a record or opening the file itself.
constexpr int kOpeningWaitMs = 10000;
// SQLCipher 4 files are whole pages of 4096 bytes (1024 in older formats).
constexpr std::uintmax_t kSmallestPage = 1024;

fs::path toPath(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A name as an SQL identifier: in double quotes, inner quotes doubled.
std::string quoted(std::string_view name)
{
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string_view sqlType(FieldType type)
{
    switch (type) {
    case FieldType::Text: return "TEXT";
    case FieldType::Integer: return "INTEGER";
    case FieldType::Boolean: return "BOOLEAN";
    }
    return "";
}

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        rc_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    // The bound text must outlive the statement's last step.
    bool bindText(int index, std::string_view text)
    {
        return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
    }

    bool bind(int index, const FieldValue& value)
    {
        if (const auto* text = std::get_if<std::string>(&value)) return bindText(index, *text);
        if (const auto* number = std::get_if<int>(&value)) return sqlite3_bind_int(stmt_, index, *number) == SQLITE_OK;
        return sqlite3_bind_int(stmt_, index, std::get<bool>(value) ? 1 : 0) == SQLITE_OK;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// A column's value as the field's type; none for NULL or a value that does
// not fit the field.
std::optional<FieldValue> columnValue(sqlite3_stmt* stmt, int column, FieldType type)
{
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL) return std::nullopt;
    if (type == FieldType::Text) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        return FieldValue(std::in_place_type<std::string>, text ? std::string(text, static_cast<std::size_t>(size)) : "");
    }
    if (storage != SQLITE_INTEGER) return std::nullopt;
    const sqlite3_int64 number = sqlite3_column_int64(stmt, column);
    if (type == FieldType::Boolean) return FieldValue(std::in_place_type<bool>, number != 0);
    if (number < INT_MIN || number > INT_MAX) return std::nullopt;
    return FieldValue(std::in_place_type<int>, static_cast<int>(number));
}

std::string engineError(sqlite3* db, int rc)
{
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Opens (and with `create`, makes) the file and hands the password to the
// engine as its key. Null on failure, with the reason in `error`.
sqlite3* openKeyed(const std::string& path, std::string_view password, bool create, std::string& error)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_key(db, password.data(), static_cast<int>(password.size()));
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCipherFormat, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kJournalMode, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSynchronous, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = engineError(db, rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// A file that no password could open: not whole pages, or an unencrypted
// database (whose header is in the clear).
bool shapedLikeEncryptedDatabase(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size < kSmallestPage || size % kSmallestPage != 0) return false;
    char header[16] = {};
    std::ifstream(path, std::ios::binary).read(header, sizeof header);
    return std::string_view(header, sizeof header) != std::string_view("SQLite format 3\0", 16);
}

int intPragma(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

}  // namespace

std::unique_ptr<RecordStore> openRecordDatabase(const std::string& programDir)
{
    const PasswordSetting setting = passwordSetting(programDir);
    if (setting.problem != KeyFileProblem::None)
        return std::make_unique<UnopenedRecordStore>(keyFileProblemText(setting.problem));
    return std::make_unique<SqlCipherRecordStore>(databasePath(programDir), setting.password);
}

std::string recordTableDefinition()
{
    std::string sql = "CREATE TABLE " + quoted(kRecordTable) + " (" + quoted(kRecordKeyField) + " TEXT NOT NULL PRIMARY KEY";
    for (const FieldDescriptor& f : kRecordFields) {
        sql += ", ";
        sql += quoted(f.name);
        sql += ' ';
        sql += sqlType(f.type);
    }
    sql += ')';
    return sql;
}

SqlCipherRecordStore::SqlCipherRecordStore(const std::string& path, std::string_view password)
{
    const fs::path file = toPath(path);
    const std::u8string name = file.filename().u8string();
    fileName_.assign(name.begin(), name.end());
    if (password.empty()) {
        state_ = DatabaseState::Unreadable;
        problem_ = OpenProblem::NoPassword;
        lastError_ = "no password: the database is always encrypted";
        return;
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        state_ = DatabaseState::Missing;
        problem_ = OpenProblem::Missing;
        lastError_ = "no database file";
        return;
    }
    state_ = DatabaseState::Unreadable;
    problem_ = shapedLikeEncryptedDatabase(file) ? OpenProblem::WrongPassword : OpenProblem::NotADatabase;
    db_ = openKeyed(path, password, false, lastError_);
    if (!db_) return;

    // The key is only tried on the first read: a wrong password or a file
    // that is not encrypted with it fails here.
    Statement probe(db_, "SELECT count(*) FROM sqlite_master");
    if (!probe.prepared() || sqlite3_step(probe.get()) != SQLITE_ROW) {
        lastError_ = sqlite3_errmsg(db_);
        close();
        return;
    }

    Statement table(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    const int rc = table.prepared() && table.bindText(1, kRecordTable) ? sqlite3_step(table.get()) : SQLITE_ERROR;
    if (rc != SQLITE_ROW) {
        state_ = rc == SQLITE_DONE ? DatabaseState::NoTable : DatabaseState::Unreadable;
        problem_ = rc == SQLITE_DONE ? OpenProblem::NoTable : problem_;
        lastError_ = rc == SQLITE_DONE ? "no table beifen" : sqlite3_errmsg(db_);
        close();
        return;
    }

    // A statement left on a row holds the file's read lock: held into the
    // write probe below, another writer's lock would fail it at once.
    sqlite3_reset(probe.get());
    sqlite3_reset(table.get());

    // Every page is read once: a page damaged anywhere (its check fails
    // under the key) is found now, not at the next save. Nothing is written.
    const std::string verdict = [this] {
        Statement check(db_, "PRAGMA quick_check");
        const int checked = check.prepared() ? sqlite3_step(check.get()) : SQLITE_ERROR;
        const char* text =
            checked == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)) : nullptr;
        return std::string(text ? text : sqlite3_errmsg(db_));
    }();
    if (verdict != "ok") {
        lastError_ = verdict;
        state_ = DatabaseState::Unreadable;
        problem_ = OpenProblem::Damaged;
        close();
        return;
    }

    // Backups must be able to land: a file or folder that cannot be
    // written is found now, not at the first "备份数据".
    const std::string writeProbe = [this] {
        std::string sql = kWriteProbe;
        sql.replace(sql.find("%d"), 2, std::to_string(intPragma(db_, "PRAGMA user_version")));
        return sql;
    }();
    const bool readOnly = sqlite3_db_readonly(db_, "main") != 0;
    sqlite3_busy_timeout(db_, kOpeningWaitMs);
    const int probed = readOnly ? SQLITE_READONLY : sqlite3_exec(db_, writeProbe.c_str(), nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (probed != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        state_ = DatabaseState::Unreadable;
        // Still locked by another writer after the wait is not a read-only file.
        const int primary = probed & 0xff;
        problem_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? OpenProblem::Busy : OpenProblem::ReadOnly;
        close();
        return;
    }
    state_ = DatabaseState::Open;
    problem_ = OpenProblem::None;
    lastError_.clear();
    history_.setConnection(db_);
}

std::string SqlCipherRecordStore::openProblem() const
{
    switch (problem_) {
    case OpenProblem::None: return {};
    case OpenProblem::Missing: return "找不到数据库文件" + fileName_ + "。";
    case OpenProblem::NoPassword: return "没有数据库密码。";
    case OpenProblem::WrongPassword: return "数据库密码不对（或文件已损坏），打不开" + fileName_ + "。";
    case OpenProblem::NotADatabase: return fileName_ + "不是本程序的数据库文件。";
    case OpenProblem::NoTable: return fileName_ + "中没有备份表beifen。";
    case OpenProblem::Damaged: return fileName_ + "已损坏（" + lastError_ + "），请用备份的文件替换。";
    case OpenProblem::ReadOnly: return fileName_ + "或其所在的文件夹是只读的，无法保存。";
    case OpenProblem::Busy: return fileName_ + "正被其他程序写入，请稍后再打开。";
    }
    return {};
}

std::string SqlCipherRecordStore::journalMode() const
{
    if (!db_) return {};
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) mode = text;
    }
    sqlite3_finalize(stmt);
    return mode;
}

int SqlCipherRecordStore::synchronous() const
{
    return db_ ? intPragma(db_, "PRAGMA synchronous") : -1;
}

SqlCipherRecordStore::~SqlCipherRecordStore()
{
    close();
}

void SqlCipherRecordStore::close()
{
    history_.setConnection(nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::optional<Record> SqlCipherRecordStore::load(std::string_view id)
{
    if (!isOpen()) return std::nullopt;
    Statement select(db_, "SELECT * FROM " + quoted(kRecordTable) + " WHERE " + quoted(kRecordKeyField) + " = ?1");
    if (!select.prepared() || !select.bindText(1, id)) {
        lastError_ = sqlite3_errmsg(db_);
        return std::nullopt;
    }
    const int rc = sqlite3_step(select.get());
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) lastError_ = sqlite3_errmsg(db_);
        return std::nullopt;
    }
    Record record{std::string(id)};
    const int columns = sqlite3_column_count(select.get());
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(select.get(), c);
        const std::optional<FieldId> f = name ? findField(name) : std::nullopt;
        if (!f) continue;  // the key, or a column the program does not know
        if (std::optional<FieldValue> v = columnValue(select.get(), c, f->type())) record.setValue(*f, std::move(*v));
    }
    return record;
}

bool SqlCipherRecordStore::save(const Record& record)
{
    if (!isOpen() || record.id().empty()) return false;

    // INSERT ... ON CONFLICT DO UPDATE with the set fields only, so that an
    // existing record keeps the fields this record leaves unset.
    std::string columns = quoted(kRecordKeyField);
    std::string values = "?1";
    std::string updates;
    int parameter = 1;
    for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
        if (!record.has(FieldId{i})) continue;
        const std::string name = quoted(kRecordFields[i].name);
        columns += ", " + name;
        values += ", ?" + std::to_string(++parameter);
        updates += (updates.empty() ? "" : ", ") + name + " = excluded." + name;
    }
    const std::string sql = "INSERT INTO " + quoted(kRecordTable) + " (" + columns + ") VALUES (" + values +
                            ") ON CONFLICT(" + quoted(kRecordKeyField) + ") DO " +
                            (updates.empty() ? std::string("NOTHING") : "UPDATE SET " + updates);

    Statement insert(db_, sql);
    bool bound = insert.prepared() && insert.bindText(1, record.id());
    parameter = 1;
    for (std::size_t i = 0; bound && i < kRecordFieldCount; ++i)
        if (const std::optional<FieldValue>& v = record.value(FieldId{i})) bound = insert.bind(++parameter, *v);
    if (!bound || sqlite3_step(insert.get()) != SQLITE_DONE) {
        lastError_ = sqlite3_errmsg(db_);
        return false;
    }
    lastError_.clear();
    return true;
}

CreateOutcome createRecordDatabase(const std::string& path, std::string_view password, const Record& initial,
                                   bool replace)
{
    if (password.empty()) return {CreateResult::Failed, "no password: the database is always encrypted"};
    const fs::path target = toPath(path);
    std::error_code ec;
    if (fs::exists(target, ec) && !replace) return {CreateResult::Exists, {}};

    // Built under a temporary name and moved into place when complete, so
    // that a failure never leaves a half-made database at the path.
    const std::string buildPath = path + ".new";
    const fs::path building = toPath(buildPath);
    fs::remove(building, ec);
    const auto fail = [&](std::string why) {
        std::error_code ignored;
        fs::remove(building, ignored);
        return CreateOutcome{CreateResult::Failed, std::move(why)};
    };

    std::string error;
    sqlite3* db = openKeyed(buildPath, password, true, error);
    if (!db) return fail(error);
    const int rc = sqlite3_exec(db, recordTableDefinition().c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) error = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) return fail(error);

    {
        SqlCipherRecordStore store(buildPath, password);
        if (!store.isOpen()) return fail(store.lastError());
        if (!initial.id().empty() && !store.save(initial)) return fail(store.lastError());
    }

    fs::rename(building, target, ec);
    if (ec) return fail(ec.message());
    return {CreateResult::Created, {}};
}

}  // namespace rm::records
