/*
 * Keeps records in a map by ID; a save merges into the stored record instead of replacing it.
 */
#include "memory_record_store.h"

namespace rm::records {

std::optional<Record> MemoryRecordStore::load(std::string_view id)
{
    if (!open_) return std::nullopt;
    const auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

bool MemoryRecordStore::save(const Record& record)
{
    if (!open_ || record.id().empty()) return false;
    // A new ID starts with every field unset, then takes the same merge.
    auto [it, inserted] = records_.try_emplace(record.id(), Record{record.id()});
    it->second.assignSetFields(record);
    return true;
}

}  // namespace rm::records
