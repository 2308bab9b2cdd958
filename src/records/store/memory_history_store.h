// A calibration history and the station's people held in memory, for tests
// and for running without a database file. It behaves as the database's
// tables do: ids count up from 1, an append is whole or refused, nothing is
// ever changed.
#pragma once

#include <map>

#include "records/history.h"
#include "records/people.h"

namespace rm::records {

class MemoryHistoryStore : public HistoryStore, public PeopleStore {
public:
    explicit MemoryHistoryStore(bool open = true) : historyOpen_(open) {}

    AppendResult append(const CalibrationEntry& entry) override;
    AppendResult appendAsLeft(std::int64_t entryId, const AsLeftResult& result) override;
    std::vector<CalibrationEntry> list(std::string_view chipId = {}, std::size_t limit = 100) override;
    std::optional<HistoryRecord> loadEntry(std::int64_t id) override;

    std::vector<Person> people() override { return people_; }
    std::optional<Person> findPerson(std::string_view name) override;
    AppendResult addPerson(const Person& person, bool onlyIfEmpty) override;

private:
    bool historyOpen_;
    std::int64_t lastEntry_ = 0;
    std::int64_t lastAsLeft_ = 0;
    std::map<std::int64_t, HistoryRecord> records_;
    std::vector<Person> people_;
};

}  // namespace rm::records
