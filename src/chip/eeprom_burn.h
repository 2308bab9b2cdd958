// The EEPROM burn "数据固化" (Command_EEPROM_WR, hidden on the step 8
// frame; run at the end of the coefficient write and the algorithm test):
// the chip stores its registers 0x80..0xFF in its EEPROM.
//
//   link probe; RUN_MODE 0; ADC poll stopped; CHIP_STATE must read 129
//   "EGR", RUN_MODE 0x33; "EGR", EE_PROG 0x2E (the burn starts)
//   poll EE_PROG every 100 ms until it reads 0 (kBurnPolls at most)
//   CHIP_STATE 0x24: the chip restarts from its EEPROM, OWI mode left
//
// A chip that never reports the burn done, or a link that goes dead during
// the poll, ends the burn as failed after kBurnPolls polls: red button and
// a message, the chip not restarted. After a burn that finished the steps
// from "激活通信" on show as not done; the ADC poll stays stopped.
#pragma once

#include <cstdint>

#include "chip/chip_texts.h"
#include "workflow/context.h"

namespace rm::ui {
class CommandButton;
}  // namespace rm::ui

namespace rm::chip {

inline constexpr const char* kStatusBurnStart = "开始烧写数据代码！";
inline constexpr const char* kStatusBurnDone = "烧写完毕。";
inline constexpr const char* kStatusBurnFailed = "烧写失败。";
inline constexpr const char* kMessageBurnFailed = "EEPROM烧写未完成：板卡没有报告烧写结束，请检查连接后重新烧写！";

inline constexpr std::int32_t kBurnChipStateMs = 500;
inline constexpr std::int32_t kBurnEngineeringMs = 200;
inline constexpr std::int32_t kBurnPollReadMs = 350;
inline constexpr int kBurnPollPauseMs = 100;
// Polls of EE_PROG before the burn counts as failed. A burn takes tens of
// milliseconds; 50 polls wait at least 5 s.
inline constexpr int kBurnPolls = 50;
inline constexpr std::uint8_t kStartBurn = 0x2E;

class EepromBurnStep final : public workflow::EepromBurn {
public:
    explicit EepromBurnStep(const workflow::Context& ctx);
    EepromBurnStep(const EepromBurnStep&) = delete;
    EepromBurnStep& operator=(const EepromBurnStep&) = delete;

    // "数据固化"; done when the chip reported the burn done.
    workflow::Outcome burn() override;

private:
    bool waitForBurn();
    void failed();

    workflow::Context ctx_;
    rm::ui::CommandButton& button_;
    services::ProgressSink& progress_;
};

}  // namespace rm::chip
