// Loading the calibration record into the calibration page at start-up:
// every field that has a control, in the order of the record's field table
// (the output end values, the point counts, the calibration grid texts, the
// excitation options and the ten option list indexes). A field the record
// lacks, or one that does not fit its control (a list index the list does
// not have), is skipped and the next one is loaded.
#pragma once

#include <optional>

#include "records/store/record.h"

namespace rm::ui {
class Window;
}

namespace rm::shell {

void loadRecordIntoControls(const Record& record, ui::Window& frmTest);

// The record's output type ("输出类型"), if it has one.
std::optional<int> storedOutputType(const Record& record);

}  // namespace rm::shell
