// A board brought back to running its burnt coefficients, as a calibration
// leaves it after "数据固化": the chip restarted from its EEPROM
// (CHIP_STATE 0x24), which also ends its one-wire command mode. Before
// its output is measured, a board must run so: in command mode the chip
// holds its output still (RUN_MODE 0 since "激活通信"), and an output read
// then says nothing of the coefficients.
//
//   BoardWake w = wakeRunning(ctx, chip::kWakeLimitMs, 0x1A2B3C4D);
//   if (w.state == BoardState::OtherChip) ...   // nothing was changed
#pragma once

#include <cstdint>

#include "workflow/context.h"

namespace rm::workflow {

// The restart itself ("数据固化" ends with it).
void restartFromEeprom(link::ToolLink& link, MemoryImage& image);

enum class BoardState {
    Running,    // powered, the expected chip, restarted from its EEPROM
    NoAnswer,   // no board powered, or its chip does not answer
    OtherChip,  // another chip than expected: left as it was
};
struct BoardWake {
    BoardState state = BoardState::NoAnswer;
    std::uint32_t identity = 0;  // as read from the chip (0xD1..0xD4), when read
};

// The ADC poll stopped, the board powered and woken ("SEND_ACT!", which
// switches on a board that is off), CHIP_STATE checked, the identity read
// from the chip and compared with `expected`; then the restart, a pause for
// the chip to come up, and the marks of the steps the restart undoes
// cleared as after a burn.
BoardWake wakeRunning(const Context& ctx, std::int32_t wakeLimitMs, std::uint32_t expected);

}  // namespace rm::workflow
