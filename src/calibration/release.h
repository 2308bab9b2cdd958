// "释放板卡" (step 8 of the main page, Command_BS_JZ_END): ends the
// program's hold on the board without computing or burning anything. The
// chip leaves the one-wire command mode for good (quit_owi_cnt 0, then
// OWI_CMD 0x5D), the tool switches the board's supply off ("POWER_OFF!"),
// the marks of "全读数据", "激活通信", "应用设置" and "DAC校准" go back to
// the button face, and the marked output target is selected again so that
// the tool's measuring path follows it:
//
//   standard edition  5V绝对, then 电流 (also for PT100 / PT1000), then 5V比例
//   3V edition        5V绝对, then 电流, then 5V比例
//
// A 10 V (or 3V绝对) target is not selected again and keeps its mark.
#pragma once

#include <cstdint>

#include "workflow/context.h"

namespace rm::calibration {

inline constexpr std::int32_t kPowerOffLimitMs = 1000;
inline constexpr std::int32_t kPowerOffLimit3VMs = 500;

class Release {
public:
    explicit Release(const workflow::Context& ctx);
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

    // The click of "释放板卡".
    void release();

private:
    struct Profile {
        std::int32_t powerOffLimitMs;
        bool rtdIsCurrentKind;  // PT100 / PT1000 select the current path again
    };
    static Profile profileFor(const board::Edition& edition);

    workflow::Context ctx_;
    Profile profile_;
};

}  // namespace rm::calibration
