// The live readings of the chip while it converts continuously.
//
// The ADC poll Timer_adc (200 ms) reads the read-only STATUS register 0x02,
// shows its bits in the seven boxes of the engineering page's "只读STATUS"
// frame, raises one message box for each input fault bit that is set, and,
// when bit 0 (new data) is set, reads the 24-bit pressure word PADC:
//
//   bit  box                 on the main window
//   6    Check_ERROR_CODE6   message "VIP开路或者与VREF短路"
//   5    Check_ERROR_CODE5   message "VIP与GND短路"
//   4    Check_ERROR_CODE4   message "VIN开路或者与VREF短路"
//   3    Check_ERROR_CODE3   message "VIN与GND短路"
//   2    Check_CRC_ERROR     shown only
//   1    Check_loading_end   shown only
//   0    Check_drdy          the pressure word is read
//
// ADC words (decoded by board::signedWord, board/registers.h):
//
//   "OWIR-06-02" -> "255 255 255"   PADC -1
//   "OWIR-09-02" -> "50 0 0"        TADC 3 276 800 = 50.0 ℃ (internal sensor)
//
// Pressure millivolts v / 2^23 / G * 4 * 1000 with G the pressure gain the
// chip's image holds (GAIN_P of PCH_CONFIG1; code 15, "1禁用BUFFER", is
// gain 1), shown "0.0000" + "mV"; temperature
// v / 65536 ℃ (internal sensor, "0.0" + "℃") or v / 2^23 * 4 V (external,
// "0.0000" + "V").
//
// The reading the "采集" buttons collect (RunState::latestPadc) is the mean
// of the newest kAveragedWords pressure words, the word of the latest read
// always among them: a steady pressure gives a steady reading, and a new
// pressure has fully arrived kAveragedWords reads after it was applied.
// resetAverage() starts the mean over (the next word alone).
//
// A collect takes the reading only when it holds a word read under the
// present configuration since the mean started over, the poll runs, the
// tool port is there and the chip gave a word within kStaleTicks polls;
// otherwise it is refused with the reason. Beside the P: readout,
// Label_PADC_settle tells whether the readings have settled by the rule the
// production line waits on (settle_rule.h): "稳定" or "未稳定", nothing
// before the first word.
//
// Five status reads answered "Err" in a row without a ready flag between
// them stop the poll. While a fault message box of a tick is open, ticks
// delivered by the box's own event loop do nothing, so boxes never pile up.
//
// "正负切换" (Command_ZF) swaps the pressure inputs (Combo_INPUT_SWAP) and
// downloads the configuration.
#pragma once

#include <array>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "calibration/settle_rule.h"
#include "workflow/context.h"

namespace rm::ui {
class Timer;
}

namespace rm::calibration {

using workflow::kAdcPollMs;
using workflow::kStatusReadLimitMs;
inline constexpr std::int32_t kAdcWordLimitMs = 350;
inline constexpr std::int32_t kOwiStartLimitMs = 500;
inline constexpr int kStatusFailuresTolerated = 4;  // the fifth stops the poll
using workflow::kAveragedWords;
inline constexpr int kStaleTicks = 3;  // polls without a word: the reading is no longer the board's

inline constexpr const char* kStatusPolling = "已进入定时采集模式...";
inline constexpr const char* kStatusReadingPadc = "进入采集adc函数...";
inline constexpr const char* kStatusStatusReadError = "读取状态错误";
inline constexpr const char* kCaptionNegativeInput = "负输入";
inline constexpr const char* kCaptionPositiveInput = "正输入";
inline constexpr const char* kCaptionSettled = "稳定";
inline constexpr const char* kCaptionMoving = "未稳定";

// Why a collect is refused.
inline constexpr const char* kMessageAdcNotRunning = "ADC没有在读取，请先应用设置。";
inline constexpr const char* kMessageToolGone = "调试器无应答，不能采集。";
inline constexpr const char* kMessageChipSilent = "芯片无应答，不能采集。";
inline constexpr const char* kMessageNoNewWord = "还没有新的ADC读数，请稍候再采集。";

// The signed word of a three-byte read reply; nothing for "Err", a timeout
// text or a reply with fewer than three byte values.
std::optional<std::int32_t> adcWordOfReply(std::string_view reply);
// The pressure gain of a GAIN_P code: the gain table's entry listed at that
// index, 1 for the code past the table ("1禁用BUFFER"); 0 when the table has
// none (not filled yet).
double pressureGain(unsigned gainCode, const workflow::GainTable& gains);
// Text_PADC_MV for word v at gain G; nothing when G is not positive.
std::optional<std::string> pressureMillivoltsText(std::int32_t v, double gain);
// Text_tADC_MV for temperature word v: degrees with the internal sensor,
// volts with the external input.
std::string temperatureText(std::int32_t v, bool internalSensor);

// The temperature word ("OWIR-09-02", 350 ms); nothing when it was not read.
std::optional<std::int32_t> readTemperatureWord(link::ToolLink& link);

class AdcPollTimer final : public workflow::AdcPoll {
public:
    explicit AdcPollTimer(const workflow::Context& ctx);
    AdcPollTimer(const AdcPollTimer&) = delete;
    AdcPollTimer& operator=(const AdcPollTimer&) = delete;

    void stop() override;
    void start() override;
    bool running() const override;
    void resetAverage() override;
    void showReadouts(const std::string& padc, const std::optional<std::string>& millivolts) override;
    std::optional<std::int32_t> ADC_RD() override;
    std::optional<std::string> collectProblem() const override;

    // One tick of Timer_adc.
    void tick();
    // Reads the pressure word into the mean and shows the reading (the
    // previous one when the read failed); false when no word came.
    bool readPressure();
    // "正负切换".
    void swapPolarity();

    int statusFailures() const { return failures_; }

private:
    struct Profile {
        bool statusTexts;        // the 3V edition shows none
        bool rtdIsCurrentKind;   // PT100 / PT1000 count as current kind
    };
    static Profile profileFor(const board::Edition& edition);

    void status(const char* text);
    void holdMeterReadouts();
    void showStatus(std::uint8_t bits);
    void showPressure();
    // The words and the settle rule start over.
    void forgetWords();
    void showSettled();

    workflow::Context ctx_;
    Profile profile_;
    // The configuration registers SYS_CONFIG1..TCH_CONFIG the averaged words
    // were read under.
    using Configuration = std::array<std::uint8_t, 6>;
    Configuration configuration() const;
    Configuration wordsConfiguration_{};
    ui::Timer& timer_;
    std::deque<std::int32_t> words_;  // the newest words, oldest first
    SettleRule settle_{kWindowSettleCounts, kWindowSettleReads, static_cast<int>(kAveragedWords)};
    int ticksWithoutWord_ = 0;
    std::int16_t failures_ = 0;
    bool inTick_ = false;
};

}  // namespace rm::calibration
