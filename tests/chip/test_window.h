// Builds a live window of the control model from a window table, for the
// workflow tests of the chip and calibration layers.
#pragma once

#include <memory>

#include "controls/ui.h"
#include "shell/forms/form_spec.h"

namespace rmtest {

std::unique_ptr<rm::ui::Window> buildTestWindow(const rm::forms::FormSpec& spec, rm::ui::EventLoop& loop);

}  // namespace rmtest
