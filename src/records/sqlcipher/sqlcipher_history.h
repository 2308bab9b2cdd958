// The calibration history in the backup database file, beside table
// "beifen" and on the same connection.
//
// Tables (made by the first append, inside its own transaction; a file
// that never had an entry has none of them and lists nothing):
//   calibration_history  one row per entry; point_count and
//                        coefficient_count say how many rows it owns
//   calibration_point    (entry_id, seq) -> row, column, temperature, ...
//   calibration_coefficient (entry_id, seq) -> name, address, code, value
//   as_left_result       one row per as-left result, tied to entry_id
//   as_left_point        (result_id, seq) -> row, column, measured, error
//   as_left_judgement    result_id -> verdict, tolerance, uncertainty,
//                        station, operator; added later: a result without
//                        a row here is an older one (history.h, legacy),
//                        and the table is made by the first append that
//                        finds it missing, never changing older rows
//   calibration_operator entry_id -> who was signed in; an entry made
//                        while nobody was (or before the table) has no row
// Every append is one BEGIN IMMEDIATE ... COMMIT on a connection with a
// rollback journal and full sync: a process killed at any moment leaves the
// entry whole or absent, and two processes appending at once wait for each
// other (the connection's busy timeout) instead of losing an entry.
#pragma once

#include "records/history.h"

struct sqlite3;

namespace rm::records {

class SqlCipherHistory {
public:
    // Works on a connection that stays owned by the caller; null means not open.
    explicit SqlCipherHistory(sqlite3* db = nullptr) : db_(db) {}
    void setConnection(sqlite3* db) { db_ = db; }

    AppendResult append(const CalibrationEntry& entry);
    AppendResult appendAsLeft(std::int64_t entryId, const AsLeftResult& result);
    std::vector<CalibrationEntry> list(std::string_view chipId, std::size_t limit);
    std::optional<HistoryRecord> loadEntry(std::int64_t id);

    // The statements that make the history tables (each "IF NOT EXISTS").
    static const char* schema();

private:
    bool hasTables();
    bool hasTable(std::string_view name);
    sqlite3* db_;
};

}  // namespace rm::records
