// The calibration page and the backup record, both ways, driven by the
// record's field table (records/store/record.h names each field's control):
//
//   loadRecordIntoControls  every field that has a control, in table order
//                           (the output end values, the point counts, the
//                           calibration grid texts, the excitation options
//                           and the ten option list indexes). A field the
//                           record lacks, or one that does not fit its
//                           control (a list index the list does not have),
//                           is skipped and the next one is loaded.
//   recordFromControls      the same fields read from their controls: text
//                           boxes by their text, lists by their index (−1
//                           with no selection), option buttons by their state.
#pragma once

#include <optional>
#include <string>

#include "records/store/record.h"

namespace rm::ui {
class Window;
}

namespace rm::records {

// Throws std::logic_error when a field names a control the window lacks.
void loadRecordIntoControls(const Record& record, ui::Window& frmTest);
void requireRecordControls(const ui::Window& frmTest);

// A record with this ID holding every field that has a control.
Record recordFromControls(std::string id, const ui::Window& frmTest);

// The record's output type ("输出类型"), if it has one.
std::optional<int> storedOutputType(const Record& record);

}  // namespace rm::records
