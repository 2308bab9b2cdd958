// "DAC校准" (step 4 of the main page, Command_dac_jz): trims the chip's
// output DAC against the debugging tool's own meter.
//
// The DAC is driven at three codes, those of 5, 12 and 20 mA on a 24 mA
// scale whatever the target (3V edition: 4 mA instead of 5 mA), and the
// board's output is measured each time with the voltmeter ("V_ADP") for a
// voltage target or the ammeter ("A_ADP") for a current target:
//
//   point   code    wait: voltmeter  ammeter
//   low     13653   400 ms           1000 ms      (3V edition: 10923)
//   middle  32768   400 ms           1000 ms      shown only
//   high    54613   550 ms           1000 ms
//
// A straight line through the low and high readings gives the codes at
// which the board puts out the ends of its range (4 and 20 mA, or 4/24 and
// 20/24 of the voltage full scale F), and from them a gain and an offset
// correction, written as 16-bit two's-complement trims into 0xC5..0xC6
// (offset) and 0xC7..0xC8 (gain) and read back:
//
//   k = (M_high - M_low) / (c_high - c_low)        c exact: 13653.33.., 54613.33..
//   b = M_low - k c_low
//   code_hi = (20 - b) / k,  code_lo = (4 - b) / k
//   G = (code_hi - code_lo) / 43691 - 1,  O = 10922 / 65535 - (code_lo / 65535) / (G + 1)
//   gain trim = round(65535 G),  offset trim = round(32767 O)   (halves to even)
//
// Worked example (current): 5.120 mA and 20.250 mA give k = 0.000369384765625,
// b = 0.0766667, gain trim -564 (0xFD 0xCC), offset trim 104 (0x00 0x68).
//
// Readings that give no usable line stop the calibration before any trim is
// written (red button, message): a reading that is not a number (a meter
// that does not answer), a high reading not above the low one (an open
// loop, a meter not connected), trims that do not fit 16 bits. A read-back
// that differs from what was written repeats the pass, at most kDacPasses
// times. The high reading stays as the DAC high-point reading for the
// coefficient computation; for a voltage target the voltage full scale too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "workflow/context.h"

namespace rm::ui {
class CommandButton;
class TextBox;
}  // namespace rm::ui

namespace rm::calibration {

inline constexpr int kDacLowCode = 13653;      // 65536 * 5/24
inline constexpr int kDacLowCode3V = 10923;    // 65536 * 4/24
inline constexpr int kDacMiddleCode = 32768;   // 65536 * 12/24
inline constexpr int kDacHighCode = 54613;     // 65536 * 20/24
inline constexpr double kDacLowExact = 13653.3333333333;
inline constexpr double kDacLowExact3V = 10922.6666666667;
inline constexpr double kDacHighExact = 54613.3333333333;

inline constexpr int kDacPasses = 5;
inline constexpr std::int32_t kDacActivationLimitMs = 800;
inline constexpr std::int32_t kDacActivationLimit3VMs = 500;
inline constexpr std::int32_t kDacPassActivationLimitMs = 500;
inline constexpr std::int32_t kDacChipStateLimitMs = 200;
inline constexpr std::int32_t kDacMeasureLimitMs = 400;
inline constexpr std::int32_t kDacReadBackLimitMs = 350;
inline constexpr int kDacSettleMs = 50;
inline constexpr int kVoltmeterWaitMs = 400;
inline constexpr int kVoltmeterHighWaitMs = 550;
inline constexpr int kAmmeterWaitMs = 1000;

inline constexpr const char* kMessageNoTarget = "请选择校准模式";
inline constexpr const char* kStatusDacLinkFailed = "连接失败，请检查端口是否正确，调试器是否正常！";
inline constexpr const char* kStatusDacDone = "DAC校准结束，结果已写入板卡。";
inline constexpr const char* kMessageDacBadReading =
    "DAC校准失败：调试器表头没有给出读数，请检查调试器与板卡的连接。板卡的DAC校准值已清零，请重新做DAC校准。";
inline constexpr const char* kMessageDacNoLine =
    "DAC校准失败：高点读数不大于低点读数，请检查输出回路是否断开、表头是否接好。板卡的DAC校准值已清零，请重新做DAC校准。";
inline constexpr const char* kMessageDacTrimRange =
    "DAC校准失败：计算出的校准值超出范围，请检查输出回路和表头。板卡的DAC校准值已清零，请重新做DAC校准。";
inline constexpr const char* kMessageDacReadBack =
    "DAC校准失败：写入的校准值多次读回不一致，请检查板卡和调试器，并重新做DAC校准。";

// The trims of one pair of readings, or why there are none.
struct DacTrims {
    enum class Outcome { Ok, NoLine, OutOfRange };
    Outcome outcome = Outcome::Ok;
    std::int16_t offset = 0;
    std::int16_t gain = 0;
};

// From the low and high readings at the exact low code cLow (and
// kDacHighExact): on the current loop (ammeter) when fullScale is nothing,
// else at voltage full scale fullScale.
DacTrims dacTrims(double low, double high, double cLow, std::optional<double> fullScale);

class DacCalibration final : public workflow::DacCalibrationRun {
public:
    explicit DacCalibration(const workflow::Context& ctx);
    DacCalibration(const DacCalibration&) = delete;
    DacCalibration& operator=(const DacCalibration&) = delete;

    // The click of "DAC校准".
    workflow::Outcome calibrateDac() override;

private:
    enum class PassEnd { Matched, Mismatch, Stopped };

    struct Profile {
        int lowCode;
        double lowExact;
        std::int32_t activationLimitMs;   // before the target check
        bool pauseAtLowPoint;             // the 50 ms pauses after the low point's activation
        bool (*ammeter)(const workflow::TargetQueries&);
        // The voltage full scale for a voltmeter measurement.
        double (*voltageFullScale)(const workflow::TargetQueries&, double high);
        bool threeVoltReference;          // 3V绝对 sets DAC_REF "3.3V"
    };
    static Profile profileFor(const board::Edition& edition);

    PassEnd pass();
    void activate();
    void writeStopped();
    void configBit(std::uint8_t address, std::uint8_t mask);
    void clearWords(std::uint8_t address);
    void dacReference(bool tenVolt);
    void startDac(int code);
    std::optional<double> measure(int voltmeterWaitMs);
    void fail(const char* message);

    workflow::Context ctx_;
    Profile profile_;
    ui::CommandButton& button_;
    services::ProgressSink& progress_;
    std::string failure_;       // what the last stopped run told the operator
    double highReading_ = 0;    // the high point of the pass under way
    bool useAmmeter_ = false;
};

}  // namespace rm::calibration
