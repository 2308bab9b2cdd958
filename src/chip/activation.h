// Waking the chip and reading it whole (step 3 of the main page):
//
//   "激活通信"  Command_WR_ACT    wake the chip, two-wire OWI mode, check
//                                CHIP_STATE; green on success, then the full
//                                read unless "全读数据" is green already
//   "全读数据"  Command_OWI_READ  0x80..0xDB into the memory image, the grid
//                                and the option controls; the marks of the
//                                later steps start over
//   Command2                     standard edition "读全部寄存器": the full
//                                read; 3V edition: "OWISTART" alone
#pragma once

#include <cstdint>

#include "workflow/context.h"

namespace rm::ui {
class CommandButton;
class Frame;
class Timer;
}  // namespace rm::ui

namespace rm::chip {

inline constexpr const char* kStatusReadingAll = "读取全部数据。";
inline constexpr const char* kStatusReadOk = "读取成功！";
inline constexpr const char* kStatusReadFailed = "读取失败，不能连接变送器！";
inline constexpr const char* kMessageChooseTarget = "请选择校准模式";
inline constexpr const char* kMessageCannotActivate = "无法激活连接。请检查变送器接线和调试器是否正常！";

// Time limits (ms).
inline constexpr std::int32_t kWakeLimitMs = 1000;
inline constexpr std::int32_t kWakeLimit3VMs = 600;
inline constexpr std::int32_t kReadBackLimitMs = 550;
inline constexpr std::int32_t kReadBackLimit3VMs = 350;
inline constexpr std::int32_t kChipStateLimitMs = 200;
inline constexpr std::int32_t kFullReadLimitMs = 500;

// A block of the full read that fails is read again, up to this many tries.
inline constexpr int kBlockReadAttempts = 3;

class Activation final : public workflow::ChipActivation {
public:
    explicit Activation(const workflow::Context& ctx);
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

    // "激活通信".
    workflow::Outcome activate() override;
    // Click of "全读数据": status text (standard edition), then the full read.
    bool readAllClick();
    // The full read of 0x80..0xDB; true when every block was read.
    bool OWI_READ_ALL();

private:
    struct Profile {
        std::int32_t wakeLimitMs;
        std::int32_t readBackLimitMs;
        std::int32_t engineeringLimitMs;  // "EGR" before the full read
        int restartPauseMs;               // after writing the restart code
        bool wakesTwice;                  // a second "SEND_ACT!" after the restart
        int pauseAfterReadBackMs;
        bool announcesFullRead;           // "读取全部数据。" on the click
        bool readsDacTrims;               // the full read takes the chip's DAC trims
        bool command2ReadsAll;            // Command2: the full read (else "OWISTART")
    };
    static const Profile& profileFor(const board::Edition& edition);

    void readFailed();
    void stepMarks(workflow::Mark mark);

    workflow::Context ctx_;
    const Profile& profile_;
    rm::ui::CommandButton& activateButton_;
    rm::ui::CommandButton& readButton_;
    rm::ui::Frame& targetFrame_;
    services::ProgressSink& progress_;
};

}  // namespace rm::chip
