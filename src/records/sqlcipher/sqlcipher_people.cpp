/*
 * Reads and adds people, with their role and password hash, over a database connection handed in
 * from outside. Both lookups check for the connection and the table first, so a missing one gives
 * an empty result instead of an SQL error. Adding makes the table if needed, checks for a conflict
 * and inserts, all in one transaction. Roles are stored as integers, and the two conversions
 * between role and code must stay in step.
 */
#include "records/sqlcipher/sqlcipher_people.h"

#include "records/sqlcipher/statement.h"

namespace rm::records {

namespace {

// AUTOINCREMENT never hands out an id twice, so ordering by id is the order of adding.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS people (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  role INTEGER NOT NULL,
  password_hash TEXT NOT NULL,
  added_at TEXT NOT NULL,
  added_by TEXT NOT NULL);
)sql";

// The order matters: personFrom reads these as columns 0 to 4, and addPerson binds them as ?1 to
// ?5.
constexpr const char* kColumns = "name, role, password_hash, added_at, added_by";

Person personFrom(const sql::Stmt& s)
{
    Person p;
    p.name = s.text(0);
    const int role = s.small(1);
    // Any code other than 1 or 2 reads as Operator, so an unknown value gives neither of the other
    // roles.
    p.role = role == 1 ? Role::Quality : role == 2 ? Role::Administrator : Role::Operator;
    p.passwordHash = s.text(2);
    p.addedAt = s.text(3);
    p.addedBy = s.text(4);
    return p;
}

int roleCode(Role role)
{
    switch (role) {
    case Role::Operator: return 0;
    case Role::Quality: return 1;
    case Role::Administrator: return 2;
    }
    return 0;
}

AppendResult failed(sqlite3* db, std::string_view failure)
{
    // The low byte is the primary result: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
    const int rc = sqlite3_extended_errcode(db) & 0xff;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return {std::nullopt, "用户未添加：" + std::string(kHistoryFileInUse), true};
    return {std::nullopt, "用户未添加：" + std::string(failure.empty() ? sqlite3_errmsg(db) : failure)};
}

}  // namespace

std::vector<Person> SqlCipherPeople::people()
{
    std::vector<Person> list;
    if (!db_ || !sql::tableExists(db_, "people")) return list;
    sql::Stmt s(db_, std::string("SELECT ") + kColumns + " FROM people ORDER BY id");
    while (s.row()) list.push_back(personFrom(s));
    return list;
}

std::optional<Person> SqlCipherPeople::findPerson(std::string_view name)
{
    if (!db_ || !sql::tableExists(db_, "people")) return std::nullopt;
    sql::Stmt s(db_, std::string("SELECT ") + kColumns + " FROM people WHERE name = ?1");
    s.bind(name);
    if (!s.row()) return std::nullopt;
    return personFrom(s);
}

AppendResult SqlCipherPeople::addPerson(const Person& p, bool onlyIfEmpty)
{
    if (!db_) return {std::nullopt, std::string(kPeopleNotOpen)};
    sql::WriteTransaction tx(db_);
    if (!tx.began() || sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return failed(db_, "");
    // An empty table cannot hold the name already, so only the other branch looks for it.
    if (onlyIfEmpty) {
        sql::Stmt anyone(db_, "SELECT 1 FROM people LIMIT 1");
        if (anyone.row()) return {std::nullopt, std::string(kNotFirstRun)};
    } else {
        sql::Stmt taken(db_, "SELECT 1 FROM people WHERE name = ?1");
        taken.bind(std::string_view(p.name));
        if (taken.row()) return {std::nullopt, std::string(kNameTaken)};
    }
    sql::Stmt insert(db_, std::string("INSERT INTO people (") + kColumns + ") VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(std::string_view(p.name)).bind(roleCode(p.role)).bind(std::string_view(p.passwordHash));
    insert.bind(std::string_view(p.addedAt)).bind(std::string_view(p.addedBy));
    if (!insert.run()) return failed(db_, "");
    // The id column is an INTEGER PRIMARY KEY, so the rowid is the person's id.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    if (!tx.commit()) return failed(db_, "");
    return {id, ""};
}

}  // namespace rm::records
