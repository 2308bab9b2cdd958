#include "workflow/chip_checks.h"

#include "workflow/memory_image.h"
#include "link/chip_access.h"

namespace rm::chip {

bool linkProbeFails(ToolLink& link, std::int32_t limitMs)
{
    return PC_COMMAND(link, readCommand(addr::CHIP_STATE, 1), limitMs) == kErrTool;
}

bool chipStateOk(ToolLink& link, std::int32_t limitMs)
{
    return PC_COMMAND(link, readCommand(addr::CHIP_STATE, 1), limitMs) == std::to_string(kChipStateInOwi);
}

}  // namespace rm::chip
