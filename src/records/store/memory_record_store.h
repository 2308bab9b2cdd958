// A record store held in memory, for tests and for running without a
// database file. It behaves as the database store does, calibration
// history included.
#pragma once

#include <map>
#include <string>

#include "memory_history_store.h"
#include "record_store.h"

namespace rm::records {

class MemoryRecordStore final : public RecordStore, public records::MemoryHistoryStore {
public:
    explicit MemoryRecordStore(bool open = true) : records::MemoryHistoryStore(open), open_(open) {}

    bool isOpen() const override { return open_; }
    std::optional<Record> load(std::string_view id) override;
    bool save(const Record& record) override;

private:
    bool open_;
    std::map<std::string, Record, std::less<>> records_;
};

}  // namespace rm::records
