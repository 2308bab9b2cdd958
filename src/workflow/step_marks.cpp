#include "workflow/step_marks.h"

#include "controls/controls.h"
#include "controls/window.h"

namespace rm::workflow {

std::string_view stepButton(Step step)
{
    switch (step) {
    case Step::Activate: return "Command_WR_ACT";
    case Step::ReadAll: return "Command_OWI_READ";
    case Step::DacCalibration: return "Command_dac_jz";
    case Step::AutoGain: return "Command_autoset_pga";
    case Step::ApplySettings: return "Command_set_ok";
    case Step::Burn: return "Command_EEPROM_WR";
    case Step::ComputeWrite: return "Command_XUJS";
    }
    return {};
}

ui::CommandButton& StepMarks::button(Step step) const { return main_.get<ui::CommandButton>(stepButton(step)); }

void StepMarks::set(Step step, ui::Color color) { button(step).setBackColor(color); }

bool StepMarks::isDone(Step step) const { return button(step).backColor() == ui::kGreen; }

}  // namespace rm::workflow
