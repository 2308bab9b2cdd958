/*
 * Both checks send the same one-byte CHIP_STATE read through PC_COMMAND and differ in the reply
 * they compare with: the tool's failure answer or the expected state.
 */
#include "workflow/chip_checks.h"

#include "workflow/memory_image.h"
#include "link/chip_access.h"

namespace rm::workflow {

bool linkProbeFails(link::ToolLink& link, std::int32_t limitMs)
{
    return link::PC_COMMAND(link, link::readCommand(addr::CHIP_STATE, 1), limitMs) == link::kErrTool;
}

bool chipStateOk(link::ToolLink& link, std::int32_t limitMs)
{
    return link::PC_COMMAND(link, link::readCommand(addr::CHIP_STATE, 1), limitMs) == std::to_string(kChipStateInOwi);
}

}  // namespace rm::workflow
