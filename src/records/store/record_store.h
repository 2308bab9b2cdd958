// Where backup records are kept.
//
// The program opens its store once at start-up and keeps it for the whole
// run; a store that is not open refuses every operation. Each operation
// reads or writes one record and holds nothing open afterwards.
//
//   std::optional<rm::records::Record> r = store.load(rm::records::kCalibrationRecordId);
//   if (r) { if (auto code = r->integer(rm::records::field("输出类型"))) ... }
//
//   rm::records::Record chip{rm::records::chipRecordId(image)};   // everything but "EEPROM"
//   chip.setText(rm::records::field("电流输出低"), "4");
//   store.save(chip);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "record.h"

namespace rm::records {

class RecordStore {
public:
    virtual ~RecordStore() = default;

    virtual bool isOpen() const = 0;

    // Why a store that is not open could not be opened, as a line for the
    // operator ("" when it is open or nothing more is known). Never holds a
    // password.
    virtual std::string openProblem() const { return {}; }

    // The record with this ID: every field the store has a value for is set,
    // the others are unset. None when there is no such record or the store
    // is not open.
    virtual std::optional<Record> load(std::string_view id) = 0;

    // Inserts the record, or updates the one with the same ID. Only the
    // fields the record has set are written: an existing record keeps the
    // stored values of the others, a new record has none for them. False
    // when the ID is empty, the store is not open or the write failed.
    virtual bool save(const Record& record) = 0;
};

// A store that could not be opened at all, with the reason.
class UnopenedRecordStore final : public RecordStore {
public:
    explicit UnopenedRecordStore(std::string problem) : problem_(std::move(problem)) {}
    bool isOpen() const override { return false; }
    std::string openProblem() const override { return problem_; }
    std::optional<Record> load(std::string_view) override { return std::nullopt; }
    bool save(const Record&) override { return false; }

private:
    std::string problem_;
};

}  // namespace rm::records
