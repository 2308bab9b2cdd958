/*
 * Wakes a board and restarts its chip from EEPROM, giving up at the first step that fails. An
 * early return hands back the BoardWake as filled so far, so its state stays NoAnswer until the
 * identity is compared. CHIP_STATE is written only after that identity has matched.
 */
#include "workflow/running_board.h"

#include <optional>
#include <vector>

#include "link/chip_access.h"
#include "workflow/chip_checks.h"

namespace rm::workflow {

namespace {

constexpr std::int32_t kReadLimitMs = 500;
constexpr int kRestartPauseMs = 100;

}  // namespace

void restartFromEeprom(link::ToolLink& link, MemoryImage& image)
{
    image.put(link, addr::CHIP_STATE, kChipRestart);
}

BoardWake wakeRunning(const Context& ctx, std::int32_t wakeLimitMs, std::uint32_t expected)
{
    link::ToolLink& link = ctx.link();
    ctx.links.adcPoll().stop();
    BoardWake w;
    // Only kErrTool ends the wake here; any other result is left to the CHIP_STATE check below.
    if (link::PC_COMMAND(link, "SEND_ACT!", wakeLimitMs) == link::kErrTool) return w;
    if (!chipStateOk(link, kReadLimitMs)) return w;
    const std::optional<std::vector<std::uint8_t>> id = link::readRegisters(link, addr::CHIP_ID, 4, kReadLimitMs);
    if (!id) return w;
    // The first register becomes the highest byte: 0x1A, 0x2B, 0x3C, 0x4D give 0x1A2B3C4D.
    for (const std::uint8_t b : *id) w.identity = w.identity << 8 | b;
    if (w.identity != expected) {
        w.state = BoardState::OtherChip;
        return w;
    }
    restartFromEeprom(link, ctx.image());
    ctx.clock().pause(kRestartPauseMs);
    ctx.marks.clear({Step::ReadAll, Step::Activate, Step::AutoGain, Step::ApplySettings, Step::DacCalibration});
    w.state = BoardState::Running;
    return w;
}

}  // namespace rm::workflow
