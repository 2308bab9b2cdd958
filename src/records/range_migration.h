// Range migration and scaling (the frame "高级功能  量程迁移和缩放" of the
// main page): a calibrated transmitter is given a new pressure range by
// changing only the final scale S (0xBC..0xBE) and offset OFF (0xB9..0xBB)
// of its output, which the chip applies last:
//
//     f = S * (w - OFF)        w the compensated output, f the fraction of
//                              the output path's full scale F
//
//   "读取板卡数据" Command_scale_read  OFF and S into the image and 原OFF:/原S:
//   "计算新数据"   Command_scal_en     the new OFF and S from the range ends,
//                                     written and stored in the EEPROM
//   "恢复初始状态" Command_fac         OFF 0 and S 1, stored
//
// The new values. The outputs LP1 and HP1 that the new range ends give today
// are to become LP0 and HP0 (the old range's ends); an output o becomes
//     o' = LP0 + (o - LP1) (HP0 - LP0) / (HP1 - LP1)
// which the chip gives with
//     S'   = S (HP0 - LP0) / (HP1 - LP1)
//     OFF' = OFF + (HP0 LP1 - LP0 HP1) / (F S (HP0 - LP0))
// For 4..20 mA on the 24 mA scale the offset term is
// (5 LP1 - HP1) / (6 S (HP0 - LP0)). Worked example: LP0 4, HP0 20, S 1,
// OFF 0, LP1 8, HP1 16: S' = 2, OFF' = (160 - 64) / (24 * 16) = 0.25. On the
// 5 V path (F 5.03) 0.5..4.5 V with LP1 1.5, HP1 3.5: S' = 2,
// OFF' = (6.75 - 1.75) / (5.03 * 4) = 0.248509.
//
// Register codes (board/registers.h): OFF = code / 2^23 (a code above 2^23
// is code - 2^24), so the codes hold -(2^23 - 1) .. 2^23, the values
// (-1, 1]; S = code / 2^16, 0 .. 2^24 - 1, the values 0 .. 255.99998. The
// new values are accepted only when their codes lie in those ranges: S = 256
// would be stored as 0 and OFF = -1 as +1.
//
// The store (calibrate and restore): RUN_MODE 0x33 until it reads back 51,
// EE_PROG 0x2E, then EE_PROG polled while it reads 46 (the burn runs); the
// store succeeded when the last reply is "0". Both waits are bounded; a
// chip that does not get there fails the store: the button turns red and
// is enabled again for another try, the chip is not restarted.
#pragma once

#include <cstdint>
#include <optional>

#include "workflow/context.h"
#include "workflow/outcome.h"

namespace rm::ui {
class CommandButton;
class TextBox;
}  // namespace rm::ui

namespace rm::records {

inline constexpr const char* kMessageNoNewHigh = "没有设置新的量程高";
inline constexpr const char* kMessageNoNewLow = "没有设置新的量程低";
inline constexpr const char* kMessageScaleInvalid = "数据S计算异常，可能是输入的数据不符合规范。导致计算出错";
// Not shown (the button turns red): why a store ended, for the caller.
inline constexpr const char* kOutcomeStoreFailed = "数据未存入EEPROM";

// Time limits and pauses (ms).
inline constexpr std::int32_t kWakeLimitMs = 500;          // "SEND_ACT!"
inline constexpr std::int32_t kReadStateLimitMs = 400;     // CHIP_STATE, "读取板卡数据"
inline constexpr std::int32_t kStoreStateLimitMs = 200;    // CHIP_STATE, before a store
inline constexpr std::int32_t kReadScalingLimitMs = 450;   // OFF, S: "读取板卡数据"
inline constexpr std::int32_t kStoreScalingLimitMs = 350;  // OFF, S: "计算新数据"
inline constexpr std::int32_t kStoreReadLimitMs = 350;     // read-backs of the store
inline constexpr int kComputePollPauseMs = 100;
inline constexpr int kRestorePollPauseMs = 200;
// Bounds of the store's two waits. RUN_MODE reads back at the first try on
// a chip that answers; a burn takes tens of milliseconds, so 50 polls wait
// at least 5 s.
inline constexpr int kRunModeAttempts = 10;
inline constexpr int kStorePolls = 50;

inline constexpr std::uint8_t kStoreRunMode = 0x33;
inline constexpr std::uint8_t kStartStore = 0x2E;

struct RangeEnds {
    double oldHigh, oldLow;  // HP0, LP0
    double newHigh, newLow;  // HP1, LP1: what the new range's ends give today
};

struct Scaling {
    double off;
    double s;
};

// The new OFF and S for the range ends on a path of full scale `fullScale`
// (the output at f = 1: 24 mA, 5.03 V, ...). Not finite when the ends or the
// old S leave the formulas undefined (HP1 = LP1, HP0 = LP0, S = 0). A new
// OFF strictly within ±2^-23 is 0.
Scaling newScaling(const RangeEnds& ends, Scaling old, double fullScale);
// Both values finite and their codes within the registers' ranges (see
// above): S 0 .. 2^24 - 1, OFF -(2^23 - 1) .. 2^23.
bool storable(Scaling s);

// The output at f = 1 of the marked targets' path (board/targets.h;
// the RTD window's voltage output, 10V beside PT100/PT1000, is 11); 24 with
// none marked.
double migrationFullScale(const board::TargetMarks& marks);

class RangeMigration final : public workflow::ScalingView {
public:
    explicit RangeMigration(const workflow::Context& ctx);
    RangeMigration(const RangeMigration&) = delete;
    RangeMigration& operator=(const RangeMigration&) = delete;

    // Each ends failed with the message or status text the operator was
    // shown; a store the chip did not finish shows only the red button.
    workflow::Outcome readBoard() override;  // "读取板卡数据"
    workflow::Outcome compute() override;    // "计算新数据"
    workflow::Outcome restore() override;    // "恢复初始状态"

    void setOriginalRange(const std::string& low, const std::string& high) override;
    void showNeutralScaling() override;
    void showScaling(double off, double scale) override;

private:
    // CHIP_STATE must read 129; else the button red and enabled, status.
    bool chipAnswers(ui::CommandButton& button, std::int32_t limitMs);
    // OFF and S into the image and the 原OFF:/原S: boxes; false (button red
    // and enabled, status) when a read fails.
    bool readScaling(ui::CommandButton& button, std::int32_t limitMs);
    // The image's OFF and S to the chip (RUN_MODE 0 first).
    void writeScaling();
    bool store(int pollPauseMs);
    void connectionFailed(ui::CommandButton& button);
    // What a step that found the chip silent ends with.
    static workflow::Outcome connectionLost();
    void restartChip();

    workflow::Context ctx_;
    ui::CommandButton& readButton_;
    ui::CommandButton& computeButton_;
    ui::CommandButton& restoreButton_;
    ui::TextBox& oldHigh_;
    ui::TextBox& oldLow_;
    ui::TextBox& newHigh_;
    ui::TextBox& newLow_;
    ui::TextBox& oldOff_;
    ui::TextBox& oldS_;
    ui::TextBox& newOff_;
    ui::TextBox& newS_;
};

}  // namespace rm::records
