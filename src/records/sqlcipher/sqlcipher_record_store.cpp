#include "sqlcipher_record_store.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The engine's result without its extended part.
int primary(int rc)
{
    return rc & 0xff;
}

bool busy(int rc)
{
    return primary(rc) == SQLITE_BUSY || primary(rc) == SQLITE_LOCKED;
}

// How a keyed opening failed: the engine's result (extended), its text and
// the system's error number.
struct KeyedOpening {
    int rc = SQLITE_OK;
    int systemError = 0;
    std::string error;
};

// Opens (and with `create`, makes) the file and hands the password to the
// engine as its key. The wait for other programs' locks is set before any
// statement, so that every one of them waits. `beforeFirstRead` runs after
// the file is open and before anything reads it; false from it stops the
// opening. `first`, when given, runs before the connection's settings.
// Null on failure, with why in `how`.
template <typename BeforeRead>
sqlite3* openKeyed(const std::string& path, std::string_view password, bool create, int waitMs, KeyedOpening& how,
                   BeforeRead beforeFirstRead, const char* first = nullptr)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, waitMs);
    if (rc == SQLITE_OK && !beforeFirstRead(db)) rc = SQLITE_ABORT;
    if (rc == SQLITE_OK) rc = sqlite3_key(db, password.data(), static_cast<int>(password.size()));
    if (rc == SQLITE_OK && first) rc = sqlite3_exec(db, first, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCipherFormat, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kJournalMode, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSynchronous, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        how.error = engineError(db, rc);
        how.rc = db ? sqlite3_extended_errcode(db) : rc;
        if (how.rc == SQLITE_OK) how.rc = rc;
        how.systemError = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

sqlite3* openKeyed(const std::string& path, std::string_view password, bool create, int waitMs, std::string& error)
{
    KeyedOpening how;
    sqlite3* db = openKeyed(path, password, create, waitMs, how, [](sqlite3*) { return true; });
    if (!db) error = how.error;
    return db;
}

std::string fileNameOf(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// A journal beside the file that the next read would roll into it: a
// rollback journal with content while no connection anywhere holds the
// file's write lock, or any write-ahead log (this program never makes one).
bool leftOverJournal(sqlite3* db, const fs::path& journal, bool rollback)
{
    std::error_code ec;
    if (!fs::is_regular_file(journal, ec)) return false;
    const std::uintmax_t size = fs::file_size(journal, ec);
    if (ec || size == 0) return false;
    if (!rollback) return true;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return true;
    int reserved = 0;
    if (file->pMethods->xCheckReservedLock(file, &reserved) != SQLITE_OK) return true;
    return reserved == 0;  // a writer holding the lock owns the journal
}

std::string timeStamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Copies `from` beside itself as "<name>.<time>.bak" (with "-2", "-3", ...
// when that name is taken), under a temporary name first. The copy's path,
// or none.
std::optional<fs::path> copyAside(const fs::path& from, const std::string& stamp)
{
    std::error_code ec;
    for (int n = 1; n < 100; ++n) {
        const std::string suffix = "." + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".bak";
        fs::path to = from;
        to += suffix;
        if (fs::exists(to, ec)) continue;
        fs::path partial = to;
        partial += ".part";
        if (!fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec) || ec) break;
        fs::rename(partial, to, ec);
        if (ec) {
            fs::remove(partial, ec);
            break;
        }
        return to;
    }
    return std::nullopt;
}

// The page a check's text names ("HMAC verification failed for page 27",
// "Page 5: ..."), or "".
std::string pageNamed(std::string_view text)
{
    for (std::size_t at = 0; (at = text.find("age ", at)) != std::string_view::npos; at += 4) {
        if (at == 0 || (text[at - 1] != 'p' && text[at - 1] != 'P')) continue;
        std::size_t end = at + 4;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > at + 4) return std::string(text.substr(at + 4, end - at - 4));
    }
    return {};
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

SqlCipherRecordStore::SqlCipherRecordStore(const std::string& path, std::string_view password, StoreOptions options)
    : waitMs_(options.waitMs)
{
    fileName_ = fileNameOf(toPath(path));
    open(path, password);
    if (state_ != DatabaseState::Open) close();
}

void SqlCipherRecordStore::fail(DatabaseState state, OpenProblem problem, std::string error)
{
    state_ = state;
    problem_ = problem;
    lastError_ = std::move(error);
}

namespace {

// Why a statement of the opening failed, from the engine's result. A file
// whose first page does not open under the key is a wrong password when it
// looks like an encrypted database at all.
OpenProblem problemOf(int rc, int systemError, bool shapedLikeDatabase)
{
    if (busy(rc)) return OpenProblem::Busy;
    switch (primary(rc)) {
    case SQLITE_CORRUPT: return OpenProblem::Damaged;
    case SQLITE_PERM:
    case SQLITE_AUTH: return OpenProblem::NoPermission;
    case SQLITE_READONLY: return OpenProblem::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: {
        if (systemError == EACCES || systemError == EPERM) return OpenProblem::NoPermission;
        if (systemError == EISDIR) return OpenProblem::NotAFile;
        break;
    }
    default: break;
    }
    return shapedLikeDatabase ? OpenProblem::WrongPassword : OpenProblem::NotADatabase;
}

}  // namespace

void SqlCipherRecordStore::open(const std::string& path, std::string_view password)
{
    if (password.empty())
        return fail(DatabaseState::Unreadable, OpenProblem::NoPassword, "no password: the database is always encrypted");

    // A NUL would cut the name short and open another file than the one named.
    if (path.find('\0') != std::string::npos)
        return fail(DatabaseState::Missing, OpenProblem::Missing, "no file by that name");
    // What is at the path is judged before the engine sees it: a pipe or a
    // device would block or never end, a folder is no database.
    const fs::path file = toPath(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) return fail(DatabaseState::Missing, OpenProblem::Missing, "no database file");
    if (!fs::is_regular_file(status)) return fail(DatabaseState::Unreadable, OpenProblem::NotAFile, "not a regular file");
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size == 0) return fail(DatabaseState::Unreadable, OpenProblem::Empty, "empty file");
    fs::path journal = file;
    journal += "-journal";
    fs::path wal = file;
    wal += "-wal";
    for (const fs::path& side : {journal, wal}) {
        const fs::file_status s = fs::status(side, ec);
        if (fs::exists(s) && !fs::is_regular_file(s)) {
            fileName_ = fileNameOf(side);
            return fail(DatabaseState::Unreadable, OpenProblem::NotAFile, "journal is not a regular file");
        }
    }
    const bool shaped = shapedLikeEncryptedDatabase(file);

    // A left-over journal is copied aside with the file before the first
    // read rolls it in; without the copies the file is not opened.
    bool copied = true;
    const auto setAsideJournals = [&](sqlite3* db) {
        const bool rollbackJournal = leftOverJournal(db, journal, true);
        const bool log = leftOverJournal(db, wal, false);
        if (!rollbackJournal && !log) return true;
        const std::string stamp = timeStamp();
        for (const fs::path& from : {file, rollbackJournal ? journal : fs::path(), log ? wal : fs::path()}) {
            if (from.empty()) continue;
            const std::optional<fs::path> to = copyAside(from, stamp);
            if (!to) {
                // The journal went meanwhile: another opening has dealt with it.
                if (from != file && !fs::exists(from, ec)) continue;
                copied = false;
                return false;
            }
            const std::u8string name = to->u8string();
            setAside_.emplace_back(name.begin(), name.end());
        }
        return true;
    };
    // The opening as a whole waits no longer than the limit: each statement
    // gets what the ones before it left.
    const auto started = std::chrono::steady_clock::now();
    const auto waitLeft = [&] {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        sqlite3_busy_timeout(db_, spent >= waitMs_ ? 1 : waitMs_ - static_cast<int>(spent));
    };
    KeyedOpening opening;
    db_ = openKeyed(path, password, false, waitMs_, opening, setAsideJournals);
    if (!copied) return fail(DatabaseState::Unreadable, OpenProblem::ReadOnly, "could not copy the journal aside");
    if (!db_) {
        fail(DatabaseState::Unreadable, problemOf(opening.rc, opening.systemError, shaped), opening.error);
        // The first page opened but claims more pages than the file has.
        if (problem_ == OpenProblem::Damaged && truncated(path, password)) problem_ = OpenProblem::Truncated;
        return;
    }

    const auto failedStep = [&](int step) {
        const int code = sqlite3_extended_errcode(db_);
        const OpenProblem problem = problemOf(step == SQLITE_ERROR ? code : step, sqlite3_system_errno(db_), shaped);
        fail(DatabaseState::Unreadable, problem, sqlite3_errmsg(db_));
        if (problem_ == OpenProblem::Damaged && truncated(path, password)) problem_ = OpenProblem::Truncated;
    };

    // The key is only tried on the first read: a wrong password or a file
    // that is not encrypted with it fails here.
    waitLeft();
    {
        Statement probe(db_, "SELECT count(*) FROM sqlite_master");
        const int read = probe.prepared() ? sqlite3_step(probe.get()) : sqlite3_extended_errcode(db_);
        if (read != SQLITE_ROW) return failedStep(read);
    }

    {
        Statement table(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        const int rc2 = table.prepared() && table.bindText(1, kRecordTable) ? sqlite3_step(table.get())
                                                                            : sqlite3_extended_errcode(db_);
        if (rc2 == SQLITE_DONE) return fail(DatabaseState::NoTable, OpenProblem::NoTable, "no table beifen");
        if (rc2 != SQLITE_ROW) return failedStep(rc2);
        // A statement left on a row would hold the file's read lock into
        // the write probe below; the scope ends it.
    }

    // Every page is read once, inside one read transaction: each page's
    // authentication code (free pages too), then the tree's structure. A
    // page damaged anywhere is found now, not at the next save. Nothing is
    // written.
    std::string verdict;
    waitLeft();
    int checked = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* sql : {"PRAGMA cipher_integrity_check", "PRAGMA quick_check"}) {
        if (checked != SQLITE_OK) break;
        Statement check(db_, sql);
        checked = check.prepared() ? SQLITE_OK : sqlite3_extended_errcode(db_);
        while (checked == SQLITE_OK) {
            const int step = sqlite3_step(check.get());
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) {
                checked = step;
                break;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
            const std::string line = text ? text : "";
            if (line != "ok" && verdict.empty()) verdict = line;
        }
        if (!verdict.empty()) break;
    }
    if (checked != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return failedStep(checked);
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (!verdict.empty()) {
        damagedPage_ = pageNamed(verdict);
        return fail(DatabaseState::Unreadable, OpenProblem::Damaged, verdict);
    }

    // Backups must be able to land: a file or folder that cannot be
    // written is found now, not at the first "备份数据".
    const std::string writeProbe = [this] {
        std::string sql = kWriteProbe;
        sql.replace(sql.find("%d"), 2, std::to_string(intPragma(db_, "PRAGMA user_version")));
        return sql;
    }();
    const bool readOnly = sqlite3_db_readonly(db_, "main") != 0;
    waitLeft();
    const int probed = readOnly ? SQLITE_READONLY : sqlite3_exec(db_, writeProbe.c_str(), nullptr, nullptr, nullptr);
    if (probed != SQLITE_OK) {
        const int code = readOnly ? SQLITE_READONLY : sqlite3_extended_errcode(db_);
        const std::string why = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Still locked by another program after the wait is not a read-only file.
        const bool denied = problemOf(code, sqlite3_system_errno(db_), true) == OpenProblem::NoPermission;
        const OpenProblem problem = busy(code) ? OpenProblem::Busy : denied ? OpenProblem::NoPermission : OpenProblem::ReadOnly;
        return fail(DatabaseState::Unreadable, problem, why);
    }
    // Each later save and append waits the whole limit again.
    sqlite3_busy_timeout(db_, waitMs_);
    state_ = DatabaseState::Open;
    problem_ = OpenProblem::None;
    lastError_.clear();
    history_.setConnection(db_);
    people_.setConnection(db_);
}

// Whether the file ends before the page count its first page states: on a
// connection of its own with the schema's checks relaxed, the first page
// reads.
bool SqlCipherRecordStore::truncated(const std::string& path, std::string_view password) const
{
    KeyedOpening opening;
    sqlite3* db = openKeyed(path, password, false, waitMs_, opening, [](sqlite3*) { return true; },
                            "PRAGMA writable_schema = ON");
    if (!db) return false;
    const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return rc == SQLITE_OK;
}

std::string SqlCipherRecordStore::openProblem() const
{
    std::string text;
    switch (problem_) {
    case OpenProblem::None: return {};
    case OpenProblem::Missing: text = "找不到数据库文件" + fileName_ + "。"; break;
    case OpenProblem::NoPassword: text = "没有数据库密码。"; break;
    case OpenProblem::WrongPassword: text = "数据库密码不对（或文件已损坏），打不开" + fileName_ + "。"; break;
    case OpenProblem::NotADatabase: text = fileName_ + "不是本程序的数据库文件。"; break;
    case OpenProblem::NotAFile: text = fileName_ + "不是普通文件（是文件夹、设备或管道），打不开。"; break;
    case OpenProblem::Empty: text = fileName_ + "是空文件（0字节），请用备份的文件替换。"; break;
    case OpenProblem::Truncated: text = fileName_ + "不完整（文件被截短了），请用备份的文件替换。"; break;
    case OpenProblem::NoTable: text = fileName_ + "中没有备份表beifen。"; break;
    case OpenProblem::Damaged:
        text = fileName_ + (damagedPage_.empty() ? "已损坏" : "已损坏（第" + damagedPage_ + "页校验不符）") +
               "，请用备份的文件替换。";
        break;
    case OpenProblem::ReadOnly: text = fileName_ + "或其所在的文件夹是只读的，无法保存。"; break;
    case OpenProblem::NoPermission: text = "没有读写" + fileName_ + "的权限。"; break;
    case OpenProblem::Busy:
        text = fileName_ + "正被其他程序使用，等了" + std::to_string(waitMs_ / 1000) + "秒仍未释放，请稍后再打开。";
        break;
    }
    if (!setAside_.empty()) {
        text += "打开前已将文件和遗留的日志另存为";
        for (std::size_t i = 0; i < setAside_.size(); ++i)
            text += (i ? "、" : "") + fileNameOf(toPath(setAside_[i]));
        text += "。";
    }
    return text;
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
    people_.setConnection(nullptr);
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
    sqlite3* db = openKeyed(buildPath, password, true, kDatabaseWaitMs, error);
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
