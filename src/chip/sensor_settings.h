// Steps 5 and 6 of the main page: how the sensor bridge is excited, the
// configuration the calibration runs with, and the pressure gain.
//
//   "恒流" / "恒压"  Option_jl_a / _jl_v    constant current or constant
//                                           voltage: enables the current or
//                                           the reference lists
//   "推荐值"         Command_sensor_tuijian  recommended excitation for the
//                                           marked target, then the download
//   "应用设置"       Command_set_ok          the configuration and the neutral
//                                           compensation state into the chip,
//                                           then the ADC poll starts afresh
//   "自动增益"       Command_autoset_pga     the pressure word at the range's
//                                           high pressure with gain 1 picks
//                                           the gain, then "应用设置"
//
// The neutral state that "应用设置" leaves: continuous conversion,
// OFFSET = PRE_OFFSET = PRE_GAIN = 0, OFF = 0, S = 1.0, digital gain 1,
// uncalibrated PADC and TADC stored, pressure rate "10Hz(50/60Hz陷波器)";
// the raw words the ADC poll reads are then uncorrected.
//
// The gain rule: with d the pressure word at full pressure and gain 1,
// r = 0.5 · 2^23 / d is the gain that would bring d to half of full scale;
// the smallest table gain strictly above r puts the full-pressure reading
// between half and full scale. d = 600000 gives r ≈ 6.99 and gain 8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "chip/chip_texts.h"
#include "workflow/context.h"

namespace rm::ui {
class CommandButton;
class ComboBox;
}  // namespace rm::ui

namespace rm::chip {

inline constexpr const char* kMessageChooseMode = "请选择校准模式";
inline constexpr const char* kMessageNoExcitation = "没有选择激励模式";
// "推荐值" could not download: an option list has no selection.
inline constexpr const char* kMessageOptionsNotDownloaded = "有选项未选择，配置未下载";
inline constexpr const char* kMessageApplyHighPressure = "请加入量程高压力值，保持稳定，系统自动测算出合适的放大倍数";
inline constexpr const char* kStatusGainConfigured = "配置放大倍数为";
inline constexpr const char* kMessageMaximumGain = "设置到最大增益状态！";
// The pressure word could not be read, or read 0: no gain follows from it.
inline constexpr const char* kMessagePadcUnreadable = "读取压力信号失败，放大倍数未改变。";
inline constexpr const char* kMessagePadcZero = "压力信号为0，无法测算放大倍数，放大倍数未改变。";

// Time limits and pauses (ms).
inline constexpr std::int32_t kSettingsChipStateMs = 200;
inline constexpr std::int32_t kSettingsReadBackMs = 350;
inline constexpr std::int32_t kPadcReadMs = 350;
inline constexpr std::int32_t kSysConfig2ReadMs = 500;
inline constexpr int kGainSettlePauseMs = 100;  // conversions at gain 1 before the PADC read
inline constexpr int kPollRestartPauseMs = 20;

// List indexes the settings choose.
inline constexpr int kRateFieldStandard = 10;  // "5Hz(60Hz陷波器)"
inline constexpr int kRateFieldThreeVolt = 9;
inline constexpr int kRateCalibration = 9;     // "10Hz(50/60Hz陷波器)"
inline constexpr int kRawTemperature = 1;      // "未校准TADC存入"
inline constexpr int kMaxGainIndex = 14;       // "256"
inline constexpr std::uint8_t kGainOneRate150Hz = 0x04;

// The gain for a full-pressure word d taken at gain 1: the first entry of
// the table (indexes 0..14) whose gain is strictly above |0.5 · 2^23 / d|;
// nothing when none is (or d is 0).
std::optional<int> gainIndexFor(std::int32_t d, const workflow::GainTable& gains);

class SensorSettings final : public workflow::SettingsApplication, public workflow::SensorPresets {
public:
    explicit SensorSettings(const workflow::Context& ctx);
    SensorSettings(const SensorSettings&) = delete;
    SensorSettings& operator=(const SensorSettings&) = delete;

    // "推荐值": the recommended excitation of the marked target into the
    // lists, then the download.
    workflow::Outcome recommend();
    // "恒流" or "恒压" chosen, then "推荐值".
    workflow::Outcome recommend(bool constantCurrent) override;
    // "应用设置".
    workflow::Outcome applySettings() override;
    void writeRtdPresets(const board::RtdPresets& presets) override;
    void fieldRateFromSetRate() override;
    // "自动增益"; done when the gain is found and the settings applied with
    // it. A chip that stops answering on the way fails it with the message
    // the operator was shown.
    workflow::Outcome autoGain() override;
    void enableSensorType() override;

    // How an edition's "应用设置" differs, and how step 7 of it sets the
    // DAC reference per target: the first row whose target is marked.
    struct DacReference {
        board::Target target;
        std::uint8_t keepA5;      // 0xA5 ← (0xA5 & keepA5) | setA5 ...
        std::uint8_t setA5;
        bool writesA5;
        bool writesA2;            // ... then 0xA2 (| setA2) is written
        std::uint8_t setA2;
    };
    struct Profile {
        bool stopsPollFirst;
        bool rtdPresets;
        int fieldRateIndex;                   // Combo_odr_p_shidi before the chip check
        std::span<const DacReference> dacReferences;
        bool readsBackVrefForPt100;           // step 20
        bool pausesBeforeStart;               // a pause before the poll restarts
        bool decodesAfterStart;               // "更新选项" and "更新表格" after the poll starts
        void (SensorSettings::*recommendExcitation)(bool constantCurrent);
    };

private:
    static const Profile& profileFor(const board::Edition& edition);

    void showExcitation(bool constantCurrent);
    void recommendStandard(bool constantCurrent);
    void recommendThreeVolt(bool constantCurrent);
    void referenceSettings(int referenceSelect, int jfetLevel, int dacReference);
    void currents(int iexc1, int iexc2);
    void rtdPresets(const board::RtdPresets& presets);
    void rebuildSysConfig2();
    void setDacReference();
    void readBackVrefForPt100();
    workflow::Outcome chipDidNotAnswer(workflow::Step step);
    void clearPadcTexts();
    bool marked(board::Target target) const;
    rm::ui::ComboBox& list(const char* name) const;

    workflow::Context ctx_;
    const Profile& profile_;
    rm::ui::CommandButton& applyButton_;
    rm::ui::CommandButton& gainButton_;
};

}  // namespace rm::chip
