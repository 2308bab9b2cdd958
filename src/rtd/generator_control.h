// The signal generator controls of the RTD window (frame "11+信号发生器控制"):
// the search for the generator's port ("连接11+"), the room temperature
// ("11+室温": the Timer_shiwen poll and "室温读取") and the four output
// routines that the RTD calibration calls (workflow::SignalGenerator). Reports go to the RTD window's
// status bar: panel 1 for texts, panel 2 for the port being tried.
#pragma once

#include "rtd/generator_link.h"
#include "rtd/generator_protocol.h"
#include "workflow/context.h"

namespace rm::ui {
class StatusBar;
class TextBox;
class Timer;
}  // namespace rm::ui

namespace rm::rtd {

inline constexpr const char* kGeneratorFound = "信号发生器连接成功！";
inline constexpr const char* kGeneratorNotFound = "找不到信号发生器！";
inline constexpr const char* kLinkBroken = "通信断线。";
inline constexpr const char* kGeneratorOutputOff = "信号发生器没有打开输出。";
inline constexpr const char* kResistanceRefused = "输出电阻值失败！";
inline constexpr const char* kTemperatureRefused = "输出温度值失败！";
inline constexpr const char* kGeneratorOutputs = "信号发生器输出";
inline constexpr const char* kResistanceUnit = "电阻值";
inline constexpr const char* kCelsius = "℃";
inline constexpr const char* kRoomUnreadable = "错误";

inline constexpr int kRoomPollAfterSearchMs = 300;
inline constexpr int kRoomPollAfterReadMs = 1000;
// Queries of the output function before a generator that keeps reporting
// another one counts as lost.
inline constexpr int kFunctionAttempts = 4;

class GeneratorControl final : public workflow::SignalGenerator {
public:
    // `ctx` is on the RTD window; its generator port must be present.
    // Registers itself as the workflow's SignalGenerator.
    explicit GeneratorControl(const workflow::Context& ctx);
    GeneratorControl(const GeneratorControl&) = delete;
    GeneratorControl& operator=(const GeneratorControl&) = delete;

    // "连接11+": ports 1 to 16 in turn; the first that answers "0SF?" stays open.
    void search();
    // A tick of Timer_shiwen.
    void roomTemperatureTick();
    // "室温读取".
    void readRoomTemperature();

    std::string Comm_xh(const std::string& command, int commdelay) override;
    workflow::Outcome outputOhms(const std::string& value) override;
    workflow::Outcome outputKiloOhms(const std::string& value) override;
    workflow::Outcome outputPt1000Temperature(const std::string& value) override;
    workflow::Outcome outputPt100Temperature(const std::string& value) override;

private:
    // One output routine: its function number, range command and format.
    struct Routine {
        char function;          // '2' resistance, '4' RTD temperature
        const char* range;      // "0SR0", "0SR1", "0SR3"
        bool rangeAlways;       // resistance: the range is sent unconditionally
        ValueFormat format;
        const char* refused;    // status when the read-back differs
        const char* unit;       // after the value in the final status
    };
    static const Routine kOhms, kKiloOhms, kPt1000, kPt100;

    workflow::Outcome output(const Routine& routine, const std::string& value);
    // Puts the generator on the routine's function; false (after the
    // message) when it is silent or will not switch.
    bool selectFunction(char function);
    void startRoomPoll(int intervalMs);

    workflow::Context ctx_;
    GeneratorLink link_;
    ui::StatusBar& statusBar_;
    ui::TextBox& roomText_;
    ui::Timer& roomTimer_;
};

}  // namespace rm::rtd
