// Where backup records are kept.
//
// The program opens its store once at start-up and keeps it for the whole
// run; a store that is not open refuses every operation. Each operation
// reads or writes one record and holds nothing open afterwards.
//
//   std::optional<rm::Record> r = store.load(rm::kCalibrationRecordId);
//   if (r) { if (auto code = r->integer(rm::field("输出类型"))) ... }
//
//   rm::Record chip{rm::chipRecordId(image)};   // everything but "EEPROM"
//   chip.setText(rm::field("电流输出低"), "4");
//   store.save(chip);
#pragma once

#include <optional>
#include <string_view>

#include "record.h"

namespace rm {

class RecordStore {
public:
    virtual ~RecordStore() = default;

    virtual bool isOpen() const = 0;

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

}  // namespace rm
