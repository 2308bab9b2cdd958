/*
 * Keeps entries in a map by id, each with its as-left results, and people in a vector. Writes
 * check the open flag first and refuse with a text and no id; reads hand out copies, so a caller
 * cannot alter what is stored.
 */
#include "memory_history_store.h"

namespace rm::records {

AppendResult MemoryHistoryStore::append(const CalibrationEntry& entry)
{
    if (!historyOpen_) return {std::nullopt, std::string(kHistoryNotOpen)};
    HistoryRecord record{entry, {}};
    // Replaces any id the caller set. The counter moves only after the open check, so a refused
    // append uses up no number.
    record.entry.id = ++lastEntry_;
    records_.emplace(record.entry.id, std::move(record));
    return {lastEntry_, {}};
}

AppendResult MemoryHistoryStore::appendAsLeft(std::int64_t entryId, const AsLeftResult& result)
{
    if (!historyOpen_) return {std::nullopt, std::string(kHistoryNotOpen)};
    const auto it = records_.find(entryId);
    if (it == records_.end()) return {std::nullopt, std::string(kHistoryNoEntry)};
    AsLeftResult stored = result;
    // One counter serves all entries: results added to entries 1, 2 and 1 get ids 1, 2 and 3.
    stored.id = ++lastAsLeft_;
    stored.entryId = entryId;
    it->second.asLeft.push_back(std::move(stored));
    return {lastAsLeft_, {}};
}

std::vector<CalibrationEntry> MemoryHistoryStore::list(std::string_view chipId, std::size_t limit)
{
    std::vector<CalibrationEntry> out;
    if (!historyOpen_) return out;
    // Ids only grow, so walking backwards gives the newest first. The limit counts matches, not
    // entries passed over.
    for (auto it = records_.rbegin(); it != records_.rend() && out.size() < limit; ++it)
        if (chipId.empty() || it->second.entry.chipId == chipId) out.push_back(it->second.entry);
    return out;
}

std::optional<HistoryRecord> MemoryHistoryStore::loadEntry(std::int64_t id)
{
    if (!historyOpen_) return std::nullopt;
    const auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

std::optional<Person> MemoryHistoryStore::findPerson(std::string_view name)
{
    for (const Person& p : people_)
        if (p.name == name) return p;
    return std::nullopt;
}

AppendResult MemoryHistoryStore::addPerson(const Person& person, bool onlyIfEmpty)
{
    if (!historyOpen_) return {std::nullopt, std::string(kPeopleNotOpen)};
    if (onlyIfEmpty && !people_.empty()) return {std::nullopt, std::string(kNotFirstRun)};
    if (findPerson(person.name)) return {std::nullopt, std::string(kNameTaken)};
    people_.push_back(person);
    // People are never removed, so the new count serves as the id, starting at 1.
    return {static_cast<std::int64_t>(people_.size()), ""};
}

}  // namespace rm::records
