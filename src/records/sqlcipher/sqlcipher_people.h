// The station's people in the backup database file, on the same connection
// as table "beifen" and the history:
//   people  id (the order they were added), name (unique), role (0
//           操作员, 1 质量, 2 管理员), password_hash (the hasher's text),
//           added_at, added_by
// The table is made by the first person added, inside that insert's
// transaction; a file without it has nobody on the list.
#pragma once

#include "records/people.h"

struct sqlite3;

namespace rm::records {

class SqlCipherPeople {
public:
    explicit SqlCipherPeople(sqlite3* db = nullptr) : db_(db) {}
    void setConnection(sqlite3* db) { db_ = db; }

    std::vector<Person> people();
    std::optional<Person> findPerson(std::string_view name);
    AppendResult addPerson(const Person& person, bool onlyIfEmpty);

private:
    sqlite3* db_;
};

}  // namespace rm::records
