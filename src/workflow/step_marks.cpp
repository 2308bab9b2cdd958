/*
 * Ties each workflow step to its main-window button and keeps the stored mark and the button's
 * colour together. Both change in set(), so a mark changed elsewhere would leave the colour stale.
 */
#include "workflow/step_marks.h"

#include "ui/color.h"
#include "ui/controls.h"
#include "ui/window.h"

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
    // Reached only by a value outside the enumerators.
    return {};
}

void StepMarks::set(Step step, Mark mark)
{
    marks_[static_cast<std::size_t>(step)] = mark;
    const ui::Color color = mark == Mark::Done ? ui::kGreen : mark == Mark::Failed ? ui::kRed : ui::kButtonFace;
    main_.get<ui::CommandButton>(stepButton(step)).setBackColor(color);
}

}  // namespace rm::workflow
