// The two checks that operations on the chip make before they start.
#pragma once

#include <cstdint>

namespace rm::link {
class ToolLink;
}

namespace rm::workflow {

inline constexpr std::int32_t kLinkProbeLimitMs = 500;

// The link probe: a one-byte read of CHIP_STATE, a register that always
// answers while the chip is reachable. Only the tool's failure answer "Err"
// counts as a dead link; a timeout or a garbled reply does not.
bool linkProbeFails(link::ToolLink& link, std::int32_t limitMs = kLinkProbeLimitMs);

// Reads CHIP_STATE ("OWIR-00-00"): true only when the reply is exactly "129".
bool chipStateOk(link::ToolLink& link, std::int32_t limitMs);

}  // namespace rm::workflow
