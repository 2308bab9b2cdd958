// The few pieces every table of the station's database is read and written
// with: a prepared statement with bound values, and write and read
// transactions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace rm::records::sql {

// A prepared statement with positional binding, finalised when it goes.
class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql) { ok_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) == SQLITE_OK; }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(std::int64_t v) { return check(sqlite3_bind_int64(s_, ++n_, v)); }
    Stmt& bind(int v) { return check(sqlite3_bind_int64(s_, ++n_, v)); }
    Stmt& bind(std::uint32_t v) { return check(sqlite3_bind_int64(s_, ++n_, v)); }
    Stmt& bind(bool v) { return check(sqlite3_bind_int(s_, ++n_, v ? 1 : 0)); }
    Stmt& bind(double v) { return check(sqlite3_bind_double(s_, ++n_, v)); }
    // An empty optional is bound as NULL.
    Stmt& bind(const std::optional<double>& v) { return v ? bind(*v) : check(sqlite3_bind_null(s_, ++n_)); }
    // The text must outlive the step. An empty view may have no data: it
    // is bound as the empty text, never as NULL.
    Stmt& bind(std::string_view v)
    {
        return check(sqlite3_bind_text64(s_, ++n_, v.empty() ? "" : v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8));
    }
    // Runs a statement that returns no rows; then it may be bound again.
    bool run()
    {
        if (!ok_) return false;
        const bool done = sqlite3_step(s_) == SQLITE_DONE;
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        n_ = 0;
        return done;
    }
    bool row() { return ok_ && sqlite3_step(s_) == SQLITE_ROW; }
    bool null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }

    std::int64_t integer(int c) const { return sqlite3_column_int64(s_, c); }
    int small(int c) const { return static_cast<int>(sqlite3_column_int64(s_, c)); }
    double real(int c) const { return sqlite3_column_double(s_, c); }
    std::optional<double> optionalReal(int c) const { return null(c) ? std::nullopt : std::optional(real(c)); }
    std::string text(int c) const
    {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, c))) : std::string();
    }
    bool ok() const { return ok_; }

private:
    Stmt& check(int rc)
    {
        ok_ = ok_ && rc == SQLITE_OK;
        return *this;
    }
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
    int n_ = 0;
};

// One write transaction: rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : db_(db)
    {
        began_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteTransaction()
    {
        if (began_ && !committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    bool began() const { return began_; }
    bool commit()
    {
        committed_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return committed_;
    }

private:
    sqlite3* db_;
    bool began_ = false;
    bool committed_ = false;
};

// A read transaction, so that an entry and its rows are read as of one moment.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db) { sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); }
    ~ReadTransaction() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
};

inline bool tableExists(sqlite3* db, std::string_view name)
{
    Stmt s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    s.bind(name);
    return s.row();
}

}  // namespace rm::records::sql
