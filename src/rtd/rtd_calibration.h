// Steps 3 and 4 of the RTD window, the generator outputs and the automatic
// calibration with its verification.
//
//   "基准校准(1)"  Command_jiaozhun   activation, DAC calibration, RTD presets,
//                                    "应用设置" (the ADC poll starts)
//   "采集零位(2)"  Command1           the latest PADC reading into textadc(0)
//   "采集满度(3)"  Command2           ... into textadc(1)
//   "校准写入(4)"  Command3           the line ADC = d + s R through the two
//                                    collected points, the ADC words it
//                                    predicts at four equally spaced range
//                                    temperatures into the first grid row,
//                                    VREF_dis, then "计算写入"
//   "输出电阻"     Command_ohm_wr     the generator puts out Text_OHM
//   "温度输出"     Command6           the generator puts out Text_wd as a
//                                    temperature of the marked element
//   "自动校准1"    Command_pt100_auto the whole sequence with the generator as
//                                    the element: zero and full-scale
//                                    resistances, ten PADC words each,
//                                    the write, then (Check_yz) the check
//   "自动检验2"    Command_JY         the generator at the range's zero,
//                                    middle and full-scale temperatures; the
//                                    tool's ammeter against the span, within
//                                    ±kTolerance: "OK" (green) or "ERR" (red)
//                                    in Label_ok
//
// Resistances are in ohms for a PT100 element and in kilo-ohms for a
// PT1000 element, whichever target mark of the main window stands.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "workflow/context.h"

namespace rm::ui {
class TextBox;
}

namespace rm::rtd {

inline constexpr const char* kStatusStarted = "开始校准。";
inline constexpr const char* kStatusActivated = "已激活。";
inline constexpr const char* kStatusSettingOptions = "设置选项。";
inline constexpr const char* kStatusPreparingSettings = "adc采集模式准备应用设置";
inline constexpr const char* kStatusCurrentReady = "已使能，正在读取ADC.";
inline constexpr const char* kStatusVoltageReady =
    "电压模式，此时可以采集原始ADC数据了，根据软件提示输入标准电阻然后采集。";
inline constexpr const char* kMessageCannotCollect = "此状态无法采集数据，请执行电流校准";
inline constexpr const char* kMessageUnsuitableData = "采集数据不合适，请重新采集数据";
inline constexpr const char* kStatusAutoStart = "激活板卡并进行DAC校准。";
inline constexpr const char* kStatusCollectZero = "采集零位电阻值。";
inline constexpr const char* kStatusCollectFull = "采集满度电阻值。";
inline constexpr const char* kStatusComputing = "采集数据计算并写入。";
inline constexpr const char* kStatusVerifying = "自动验证校准结果。";
inline constexpr const char* kStatusFinished = "校准完毕。";
inline constexpr const char* kStatusOutputZero = "输出温度零点...";
inline constexpr const char* kStatusOutputMiddle = "输出温度中点...";
inline constexpr const char* kStatusOutputFull = "输出温度满点...";
inline constexpr const char* kVerdictOk = "OK";
inline constexpr const char* kVerdictErr = "ERR";
inline constexpr const char* kMessageNoReading = "调试器电流表没有给出读数。";

// The verification's tolerance, in output units (mA or V).
inline constexpr double kTolerance = 0.008;
inline constexpr int kGridPoints = 4;
inline constexpr int kWordsPerPoint = 10;
inline constexpr int kWordPauseMs = 80;
inline constexpr int kSettlePauseMs = 200;
inline constexpr int kVerifySettleMs = 800;
inline constexpr int kSendActLimitMs = 1000;
inline constexpr int kSysConfig2ReadMs = 600;
inline constexpr int kGeneratorQueryMs = 200;
inline constexpr const char* kMessageChooseOutput = "请先在步骤1选择“电流输出”或“电压输出”，再自动校准。";
inline constexpr const char* kMessageAutoStopped = "自动校准已停止：";
inline constexpr const char* kMessageAdcReadFailed = "读取ADC失败，不能连接变送器！";
inline constexpr const char* kMessageReconnect =
    "调试器连接已断开：请关闭本窗口，在主窗口点击“连接RM38”重新连接后再校准。";

// The line ADC = d + s R through the two collected points.
struct RtdLine {
    double s = 0;
    double d = 0;
};
RtdLine lineThrough(double r0, double a0, double r1, double a1);
// The ADC words the line predicts at the four grid temperatures
// T0 + i (T1 − T0) / 3, whole parts (rounded down).
std::array<long long, kGridPoints> gridWords(const RtdLine& line, double t0, double t1, bool pt1000);

// The three ammeter readings of the verification against the span: the
// zero point may sit on its lower bound, the middle and full-scale points
// must lie above theirs.
bool withinTolerance(double o0, double o1, double i0, double im, double i1);

// The steps of the RTD window's frames 1 and 5 (the window's own controls);
// everything on the main window is reached through the main window's steps.
// The automatic calibration chains them and stops at the first that fails,
// with its message, the button red. The boxes of the input resistances
// (Textsd) and of the generator's resistance output (Text_OHM) are its
// own; step 1 fills them through workflow::RtdResistances.
class RtdCalibration final : public workflow::RtdResistances {
public:
    // `ctx` is on the RTD window.
    explicit RtdCalibration(const workflow::Context& ctx);
    RtdCalibration(const RtdCalibration&) = delete;
    RtdCalibration& operator=(const RtdCalibration&) = delete;

    // "基准校准(1)": activation, DAC calibration, presets, settings.
    workflow::Outcome referenceCalibration();
    workflow::Outcome collect(int end);
    // "校准写入(4)".
    workflow::Outcome calibrationWrite();
    void outputResistance();
    void outputTemperature();
    void showInputResistance(int end, const std::string& text) override;
    void showOutputResistance(const std::string& text) override;
    // "自动校准1".
    workflow::Outcome autoCalibrate();
    // "自动检验2"; done when the verdict is "OK".
    workflow::Outcome autoVerify();

    // The ammeter readings of the latest verification (zero, middle, full).
    const std::array<double, 3>& verifiedReadings() const { return readings_; }

private:
    bool pt1000() const;
    double rangeEnd(int end) const;
    double spanEnd(int end) const;
    ui::TextBox& box(const char* array, int index) const;
    bool generatorAnswers();
    workflow::Outcome collectWithGenerator(int end, double celsius, const char* status);
    std::optional<double> generatorPointReading(double celsius);
    workflow::Outcome stopAuto(const workflow::Outcome& failed);

    workflow::Context ctx_;
    std::array<double, 3> readings_{};
};

}  // namespace rm::rtd
