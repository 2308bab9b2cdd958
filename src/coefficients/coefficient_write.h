// "计算写入" (Command_XUJS, step 8 of the main page): from the pressure
// readings of the calibration grid to a chip that holds its compensation
// and has burnt it into its EEPROM.
//
//   1  the solver library zolvek is loaded (or the handler ends with a
//      message before anything is sent); ADC poll stopped, "OWISTART",
//      RUN_MODE 0
//   2  link test "OWIR-00-00" (400 ms); "Err": status, "全读数据" enabled,
//      the button red
//   3  a target must be marked, 4 a reading must be in Text_temp_0(0)
//   5  gain-scale search (coefficient_codec.h): GIG_GAIN 0xD7 bits 7..6,
//      PRE_OFFSET 0xC9..0xCB, PRE_GAIN 0xCC..0xCD written
//   6  points: standard value / target divisor, the row's temperature, the
//      normalised input; index j + P * k
//   7  CalibrateP (T0 25, target offset r) until every coefficient is in
//      range: SENS outside 0..2 raises the gain scale by 0.1 and starts again
//      at 5, OFFSET outside -1..1 tries r = 0, 0, 1/128 .. 127/128, the
//      others end with their message
//   8  RUN_MODE 0, the clamps, the eight coefficients, OUT_OFFSET = 128 r,
//      output scaling neutral (OFF 0, S 1), the DAC trims; grid and options
//   9  the chip's record (ChipRecords)
//  10  "更新内存、下载数据", RUN_MODE 3, "数据固化", status
//  11  the meter of the marked target
//
// Failure tail (after the gain and coefficient messages): RUN_MODE 3, the
// button enabled, progress 0, ADC poll started.
//
// A DAC calibration measured on another output than the one marked now
// (电流 against a voltage target, or one voltage target against another)
// stops step 6 as a missing one does: its trims and full scale would be
// burnt into the wrong output.
//
// 3V edition (its own handler): the gain scale is fixed at 1.2, targets are
// divided by the full scale of each voltage target, the DAC check applies
// to every target, SENS outside 0..2 ends with its message, and the meter
// of the marked target starts without the other one stopping.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "coefficients/coefficient_codec.h"
#include "coefficients/computation_steps.h"
#include "workflow/context.h"

namespace rm::ui {
class CommandButton;
class Timer;
}  // namespace rm::ui

namespace rm::coefficients {

inline constexpr const char* kMessageGain = "压力增益设置不合理，太小或者太大，请重新设定";
inline constexpr const char* kMessageNoDac = "没有做DAC校准，所以本计算不能进行下去，请返回去做DAC校准";
inline constexpr const char* kMessageOffset = "偏移值计算溢出，请重新设置放大倍数。";
inline constexpr const char* kMessageSensReversed = "P_PGA放大倍数设置太小或者输入信号为反方向,请重新设置！";
inline constexpr const char* kMessageSolverMissing = "无法载入计算库zolvek，系数没有计算，变送器未写入。";
inline constexpr const char* kMessageSolverInvalid = "计算库返回的系数不是有效数字，无法继续校准。";
inline constexpr const char* kStatusWriting = "系数计算完毕，正在写入数据！";
inline constexpr const char* kStatusDone = "数据保存完毕，校准结束，已释放变送器。";

// The message of a coefficient outside its range (none for OFFSET and
// SENS, which are retried).
std::optional<std::string> overflowMessage(Coefficient c);

inline constexpr double kReferenceTemperature = 25.0;
inline constexpr double kSensRetryStep = 0.1;
inline constexpr int kOffsetAttempts = 129;  // target offsets 0, 0, 1/128 .. 127/128

class CoefficientWrite final : public workflow::CoefficientComputation {
public:
    explicit CoefficientWrite(const workflow::Context& ctx);
    CoefficientWrite(const CoefficientWrite&) = delete;
    CoefficientWrite& operator=(const CoefficientWrite&) = delete;

    // The click of "计算写入" (the RTD calibration runs it too).
    // "计算写入": the edition's handler; failed at the first stop, with the
    // message the operator was shown.
    workflow::ComputationOutcome computeAndWrite() override;
    void setAvailable(bool available) override;
    // The model type of the latest computation (0 before the first).
    int modelType() const { return modelType_; }

private:
    struct Profile {
        void (CoefficientWrite::*handler)();
        std::span<const board::Target> voltmeterTargets;  // step 11
        bool stopsOtherMeter;
    };
    static const Profile& profileFor(const board::Edition& edition);

    void computeStandard();
    void computeThreeVolt();

    // Steps 1..4: the solver, or null when the handler has ended.
    services::Solver* start();
    GridValues readGrid();
    void writePreScaling(const PreScaling& p);
    // Step 6's DAC check: a DAC calibration must stand when `required`, and
    // one that stands must have measured the output now marked (its trims
    // and full scale are of that output).
    bool dacCalibrationFits(bool required) const;
    void buildPoints(const GridValues& grid, const PreScaling& p, double divisor);
    // Step 7.1: false (message shown) when a coefficient is not a number.
    bool solve(services::Solver& solver, double targetOffset);
    double coefficient(Coefficient c) const;
    // Step 7.4: the first of CT1, CT2, STC1, STC2, KS, KS3 out of range
    // shows its message; false then.
    bool temperatureAndLinearityFit();
    void writeAndFinish(double targetOffset);
    void startMeters();
    void stopWithMessage(const char* text);  // message, button enabled, progress 0
    void failureTail();

    workflow::Context ctx_;
    const Profile& profile_;
    ui::CommandButton& button_;
    services::ProgressSink& progress_;
    workflow::Outcome outcome_ = workflow::Outcome::done();
    int modelType_ = 0;
    int pointCount_ = 0;
    bool burnt_ = false;          // the latest run burnt the chip
    std::string recordFailure_;   // its chip record or history entry not stored
};

}  // namespace rm::coefficients
