// What the steps of the workflow ask of one another. Each interface is
// implemented by the step that owns the answer and registered in the
// shared StepLinks when that step is built; a caller asks StepLinks for it
// and never reaches another step through that step's controls.
//
// Each interface has exactly one provider, the step that owns the answer;
// StepLinks refuses a second one, and a composition test checks that a
// composed program of each edition leaves none unprovided (the 3V edition
// has no signal generator). Who asks is whoever calls `ctx.links.<name>()`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/range_change.h"
#include "board/targets.h"
#include "workflow/outcome.h"
#include "workflow/point_table.h"

namespace rm::records {
class RecordStore;
}

namespace rm::workflow {

class TargetQueries {
public:
    virtual ~TargetQueries() = default;
    virtual bool marked(board::Target target) const = 0;
    // At least one target button of the edition is marked.
    virtual bool anyTargetMarked() const = 0;
    // 电流, PT100 or PT1000 marked.
    virtual bool currentKind() const = 0;
    // Not current kind, or 10V marked.
    virtual bool voltageKind() const = 0;
    // The clamp factor of the marked targets (board/targets.h); 0 with none.
    virtual double fullScaleFactor() const = 0;
    // What an output of f = 1 means for the marked targets (board/targets.h).
    virtual double outputFullScale() const = 0;
    // Record code of the marked target; −1 with none marked.
    virtual int recordCode() const = 0;
    // Factor with which the clamp bytes are shown; nothing with no target
    // marked (the clamp texts then stay as they are).
    virtual std::optional<double> clampDisplayFactor() const = 0;
    // Factor with which a change of the high / low clamp list is encoded
    // into its byte; nothing when the marked target does not encode that
    // clamp (the byte then keeps its value).
    virtual std::optional<double> clampHighFactor() const = 0;
    virtual std::optional<double> clampLowFactor() const = 0;
    // An output end value as typed (Text_bs_vjl, Text_bs_vjh, Text_bs_ajl,
    // Text_bs_ajh by voltage and end: 0 low, 1 high).
    virtual std::string endValue(bool voltage, int end) const = 0;
};

class TargetSelection {
public:
    virtual ~TargetSelection() = default;
    // The target's selection, as a click of its button runs it.
    virtual void select(board::Target target) = 0;
    // Marks these targets (the RTD window's output choice); the buttons
    // follow. Nothing is sent.
    virtual void setMarks(const board::TargetMarks& marks) = 0;
    // An output end value (Text_bs_vjl, Text_bs_vjh, Text_bs_ajl,
    // Text_bs_ajh by voltage and end), with the handlers a typed change runs.
    virtual void setEndValue(bool voltage, int end, const std::string& text) = 0;
};

// The tool's two meters on the main window (Timer_VOT / Text_VOL and
// Timer_amp / Text_AMP).
enum class Meter { Volt, Amp };
class MeterReadouts {
public:
    virtual ~MeterReadouts() = default;
    virtual void poll(Meter meter, bool on) = 0;
    // The poll on, every intervalMs from now on.
    virtual void pollEvery(Meter meter, int intervalMs) = 0;
    virtual bool polling(Meter meter) const = 0;
    // The readout is held still ("-------") until clear() or show().
    virtual void hold(Meter meter) = 0;
    virtual bool held(Meter meter) const = 0;
    // The poll rests while the ADC poll has the tool ("------").
    virtual void rest(Meter meter) = 0;
    // The readout empty, or showing a reading taken elsewhere.
    virtual void clear(Meter meter) = 0;
    virtual void show(Meter meter, const std::string& text) = 0;
    // The board's output as the RTD window's live label shows it (the
    // latest voltmeter or ammeter readout, whichever changed last), as a
    // number; 0 for a readout that shows none.
    virtual double liveOutput() const = 0;
};

// The lists of the sensor settings frame (step 5) that other steps preset.
class SensorPresets {
public:
    virtual ~SensorPresets() = default;
    // An RTD element's rate, gain and excitation current.
    virtual void writeRtdPresets(const board::RtdPresets& presets) = 0;
    // The field rate list (Combo_odr_p_shidi) at the entry of the set rate
    // (Combo_odr_p_set), as showing a written image leaves them.
    virtual void fieldRateFromSetRate() = 0;
};

// The ADC poll's period, its status read's time limit, and how many of
// the newest pressure words make the reading it gives (1 s of reads).
inline constexpr int kAdcPollMs = 200;
inline constexpr std::int32_t kStatusReadLimitMs = 350;
inline constexpr std::size_t kAveragedWords = 5;

class AdcPoll {
public:
    virtual ~AdcPoll() = default;
    virtual void stop() = 0;
    // Every 200 ms from now on.
    virtual void start() = 0;
    virtual bool running() const = 0;
    // Forgets the readings averaged so far and empties the PADC readouts
    // (Text_PADC, Text_PADC_MV).
    virtual void resetAverage() = 0;
    // The PADC readouts (Text_PADC, and Text_PADC_MV unless nothing is
    // given for it) showing a word read elsewhere ("自动增益").
    virtual void showReadouts(const std::string& padc, const std::optional<std::string>& millivolts) = 0;
    // One read of the pressure word into the mean (`ADC_RD`), with its
    // status text and readouts; the latest PADC reading after it, nothing
    // when the word could not be read.
    virtual std::optional<std::int32_t> ADC_RD() = 0;
    // Why a collect cannot take the latest reading now, nothing when it
    // can: the tool port is gone, the poll is stopped, the chip has given no
    // word for several polls, or no word has been read under the present
    // configuration since the mean last started over.
    virtual std::optional<std::string> collectProblem() const = 0;
};

class RegisterWork {
public:
    virtual ~RegisterWork() = default;
    // "更新选项": memory image → register controls. Sends nothing.
    virtual void decodeOptions() = 0;
    // "更新内存、下载数据": controls → configuration bytes, grid, download;
    // false (nothing changed or sent) while an option list has no selection.
    virtual bool encodeOptionsAndDownload() = 0;
    // The configuration block from the memory image to the chip.
    virtual void download() = 0;
    // The clamp lists rebuilt for this full-scale factor, optionally with
    // both set to their first entry.
    virtual void rebuildClampLists(double factor, bool selectFirst) = 0;
    // The low clamp list at its first (lowest) entry, as choosing it runs.
    virtual void lowestLowClamp() = 0;
    // The clamp lists showing these texts (an RTD element's clamps), with
    // what a typed change of either runs.
    virtual void setClampTexts(const std::string& high, const std::string& low) = 0;
    // The input-swap list turned to the other entry ("正常输入" ⇄
    // "正负输入交换"); true when the input is swapped now. Sends nothing.
    virtual bool toggleInputSwap() = 0;
    // The OWI time-out byte its list selects; 0 while none is selected.
    virtual std::uint8_t owiTimeout() const = 0;
};

// The range-migration boxes of step 8 (原量程, 原OFF/原S and the new ones).
class ScalingView {
public:
    virtual ~ScalingView() = default;
    // 原量程低/高 (LP0, HP0).
    virtual void setOriginalRange(const std::string& low, const std::string& high) = 0;
    // The output scaling as the coefficient write leaves it: 原OFF 0, 原S 1,
    // the new range and scaling empty.
    virtual void showNeutralScaling() = 0;
    // 原OFF and 原S as the chip holds them (a full read, "更新选项").
    virtual void showScaling(double off, double scale) = 0;

    // The migration's actions, as their clicks run them: "读取板卡数据",
    // "计算新数据", "恢复初始状态".
    virtual Outcome readBoard() = 0;
    virtual Outcome compute() = 0;
    virtual Outcome restore() = 0;
};

class MemoryView {
public:
    virtual ~MemoryView() = default;
    // The grid of the RAM page shows the memory image again.
    virtual void refreshGrid() = 0;
};

class PointGrid {
public:
    virtual ~PointGrid() = default;
    // "均分压力": the standard output values from the output end values.
    virtual void divideEqually() = 0;
    // The pressure-count handler: cells enabled by the counts, then the
    // equal division.
    virtual void pressureCountChanged() = 0;
    // Combo_jz_ylnum's entry (0: 2 columns ... 2: 4 columns), with its handler.
    virtual void setPressureCountIndex(int index) = 0;
    // The words of a row's pressure cells (Text_temp_0 .. Text_temp_2), as
    // collected from the chip.
    virtual void setRowWords(int row, const std::vector<long long>& words) = 0;
    // "采集" of a cell: the latest PADC reading into row `row`, column
    // `column`; failed silently with AdcPoll::collectProblem's reason.
    virtual Outcome collect(int row, int column) = 0;
    // What the grid holds (the run state's point table).
    virtual const PointTable& table() const = 0;

    // The production line's grid, set as a whole: one temperature row per
    // entry of `celsius` (1..3, more than the window's own count accepts)
    // with its set temperature, the standard output value of each pressure
    // column, and the chip's temperature word collected into a row.
    virtual void setTemperatureRows(const std::vector<double>& celsius) = 0;
    virtual void setStandardValues(const std::vector<double>& values) = 0;
    virtual Outcome collectTemperatureWord(int row) = 0;
};

class ChipActivation {
public:
    virtual ~ChipActivation() = default;
    // "激活通信", as its click runs it.
    virtual Outcome activate() = 0;
};

class EepromBurn {
public:
    virtual ~EepromBurn() = default;
    // "数据固化": the chip's registers into its EEPROM; done when the chip
    // reported the burn done. A failed burn's message is the status text it
    // left; one that found no tool at all fails silently.
    virtual Outcome burn() = 0;
};

class ChipRecords {
public:
    virtual ~ChipRecords() = default;
    // Saves the record of the chip whose identity the memory image holds.
    // Never throws. Empty when the record was kept, else a line for the
    // status bar saying why it was not (an identity never read, a database
    // that failed).
    virtual std::string saveChipRecord() = 0;
};

class ToolConnection {
public:
    virtual ~ToolConnection() = default;
    // "连接RM38": finds the tool again. True when a tool answered.
    virtual bool connect() = 0;
    // The tool port went away and has not been found again.
    virtual bool lost() const = 0;
};

class Database {
public:
    virtual ~Database() = default;
    // The open backup database; null before start-up opened it.
    virtual records::RecordStore* store() = 0;
};

class ToolMeterBlocks {
public:
    virtual ~ToolMeterBlocks() = default;
    // The tool's ammeter block, then its voltmeter block ("全读" of each).
    virtual void readBothMeters() = 0;
};

class WindowOpener {
public:
    virtual ~WindowOpener() = default;
    // The offline-defaults dialog, non-modal; returns at once.
    virtual void openOfflineDefaults() = 0;
    // The RTD window with this caption, modal; returns when it is closed.
    // Nothing in an edition without it.
    virtual void openRtdWindow(board::Target element) = 0;
    virtual void hideRtdWindow() = 0;
};

// The 11+ signal generator on its own port (RTD window, standard edition).
class SignalGenerator {
public:
    virtual ~SignalGenerator() = default;
    // One command and its reply between header and trailer ("" for none).
    virtual std::string Comm_xh(const std::string& command, int commdelay) = 0;
    // Each puts the generator on its function and range, sets the value,
    // switches the output on and reports in the RTD window's status bar;
    // a generator that does not answer gets the message "通信断线。". Done
    // when the generator output the value.
    virtual Outcome outputOhms(const std::string& value) = 0;
    virtual Outcome outputKiloOhms(const std::string& value) = 0;
    virtual Outcome outputPt1000Temperature(const std::string& value) = 0;
    virtual Outcome outputPt100Temperature(const std::string& value) = 0;
};

// "DAC校准", as its click runs it.
class DacCalibrationRun {
public:
    virtual ~DacCalibrationRun() = default;
    virtual Outcome calibrateDac() = 0;
};

// "应用设置", as its click runs it (the ADC poll starts afresh), and
// "自动增益", which ends with it.
class SettingsApplication {
public:
    virtual ~SettingsApplication() = default;
    // "恒流" (true) or "恒压" chosen, then "推荐值", as their clicks run them.
    virtual Outcome recommend(bool constantCurrent) = 0;
    virtual Outcome applySettings() = 0;
    virtual Outcome autoGain() = 0;
    // The frame "传感器类型选择" enabled (once the end values are saved).
    virtual void enableSensorType() = 0;
};

// How "计算写入" ended, with the history entry this run appended. A run
// that burnt the chip but could not store its chip record or its history
// entry has failed, with that message: the board is not on record.
class [[nodiscard]] ComputationOutcome : public Outcome {
public:
    ComputationOutcome(Outcome outcome, std::optional<std::int64_t> entry = std::nullopt, bool burnt = false)
        : Outcome(std::move(outcome)), entryId(entry), burnt(burnt)
    {
    }
    std::optional<std::int64_t> entryId;  // none when the run appended no entry
    bool burnt = false;                   // the coefficients are written and burnt
};

// "计算写入": the coefficients from the calibration grid into the chip,
// as its click runs it.
class CoefficientComputation {
public:
    virtual ~CoefficientComputation() = default;
    virtual ComputationOutcome computeAndWrite() = 0;
    // Whether "计算写入" may be pressed: not while a computation (its own
    // or the algorithm test's) writes the chip.
    virtual void setAvailable(bool available) = 0;
};

// The calibration history (records/calibration_history.h): every run that
// computed coefficients leaves an entry with its points, the registers as
// written and how it ended; the RTD window's verification is kept beside
// the entry it checked. Never throws and never stops the chip work: a store
// that fails is said in the status bar after what the run left there, and
// recordRun gives it back to the run. A chip whose identity was never read
// gets nothing.
enum class CalibrationRun { Computation, AlgorithmTest, RangeMigration };
enum class RunEnd { Written, BurnFailed, Stopped };
struct VerifiedOutput {
    double standard = 0;  // the output the element's temperature should give
    double measured = 0;  // what the tool's meter read
    double celsius = 0;   // the element's temperature the generator gave
    double ohms = 0;      // and its resistance
};
// The entry a run appended, or why none was (both empty: the chip's
// identity was never read).
struct RunRecord {
    std::optional<std::int64_t> entryId;
    std::string failure;
};
class CalibrationHistory {
public:
    virtual ~CalibrationHistory() = default;
    // `message`: what the operator was told when the run did not write.
    virtual RunRecord recordRun(CalibrationRun run, RunEnd end, const std::string& message) = 0;
    // A range migration's run with what it changed (none: it stopped before
    // it computed anything).
    virtual RunRecord recordMigration(RunEnd end, const std::string& message,
                                      const std::optional<board::RangeChange>& change)
    {
        (void)change;
        return recordRun(CalibrationRun::RangeMigration, end, message);
    }
    // "自动检验2": its readings against the chip's latest entry.
    virtual void recordVerification(const std::vector<VerifiedOutput>& outputs, bool passed) = 0;
};

// The RTD window's resistance boxes (rtd/rtd_calibration.h): the input
// resistance at each end of the range ("输入电阻") and the resistance the
// generator is to put out ("输出电阻").
class RtdResistances {
public:
    virtual ~RtdResistances() = default;
    virtual void showInputResistance(int end, const std::string& text) = 0;
    virtual void showOutputResistance(const std::string& text) = 0;
};

// The registry of the interfaces above. Each has exactly one provider:
// providing one twice, or asking for one that no step has provided, is a
// composition fault and throws std::logic_error.
class StepLinks {
public:
    void provide(TargetQueries& s) { set(targets_, s); }
    void provide(TargetSelection& s) { set(selection_, s); }
    void provide(MeterReadouts& s) { set(meterReadouts_, s); }
    void provide(SensorPresets& s) { set(presets_, s); }
    void provide(AdcPoll& s) { set(adcPoll_, s); }
    void provide(RegisterWork& s) { set(registers_, s); }
    void provide(MemoryView& s) { set(memory_, s); }
    void provide(ScalingView& s) { set(scaling_, s); }
    void provide(PointGrid& s) { set(points_, s); }
    void provide(ChipActivation& s) { set(activation_, s); }
    void provide(EepromBurn& s) { set(burn_, s); }
    void provide(ChipRecords& s) { set(chipRecords_, s); }
    void provide(ToolConnection& s) { set(connection_, s); }
    void provide(Database& s) { set(database_, s); }
    void provide(ToolMeterBlocks& s) { set(meters_, s); }
    void provide(WindowOpener& s) { set(windows_, s); }
    void provide(SignalGenerator& s) { set(generator_, s); }
    void provide(DacCalibrationRun& s) { set(dac_, s); }
    void provide(SettingsApplication& s) { set(settings_, s); }
    void provide(CoefficientComputation& s) { set(coefficients_, s); }
    void provide(CalibrationHistory& s) { set(history_, s); }
    void provide(RtdResistances& s) { set(rtdResistances_, s); }

    TargetQueries& targets() const { return need(targets_, "output target"); }
    TargetSelection& targetSelection() const { return need(selection_, "target selection"); }
    MeterReadouts& meterReadouts() const { return need(meterReadouts_, "meter readouts"); }
    SensorPresets& sensorPresets() const { return need(presets_, "sensor presets"); }
    AdcPoll& adcPoll() const { return need(adcPoll_, "ADC poll"); }
    RegisterWork& registers() const { return need(registers_, "register work"); }
    MemoryView& memory() const { return need(memory_, "memory grid"); }
    ScalingView& scaling() const { return need(scaling_, "range migration boxes"); }
    PointGrid& points() const { return need(points_, "calibration points"); }
    ChipActivation& activation() const { return need(activation_, "activation"); }
    EepromBurn& burn() const { return need(burn_, "EEPROM burn"); }
    ChipRecords& chipRecords() const { return need(chipRecords_, "chip records"); }
    ToolConnection& connection() const { return need(connection_, "tool connection"); }
    Database& database() const { return need(database_, "backup database"); }
    ToolMeterBlocks& toolMeters() const { return need(meters_, "tool meter settings"); }
    WindowOpener& windows() const { return need(windows_, "window opener"); }
    SignalGenerator& generator() const { return need(generator_, "signal generator"); }
    DacCalibrationRun& dacCalibration() const { return need(dac_, "DAC calibration"); }
    SettingsApplication& settings() const { return need(settings_, "sensor settings"); }
    CoefficientComputation& coefficients() const { return need(coefficients_, "coefficient write"); }
    CalibrationHistory& history() const { return need(history_, "calibration history"); }
    RtdResistances& rtdResistances() const { return need(rtdResistances_, "RTD resistances"); }

    // From now on a provider may replace the one before it: a test's
    // stand-in in place of a composed step, or a front end's own (a program
    // with no one at it opens no window).
    void allowStandIns() { standIns_ = true; }

    // The interfaces no step has provided, by the names above.
    std::vector<std::string_view> unprovided() const
    {
        std::vector<std::string_view> names;
        auto check = [&names](const void* p, std::string_view name) {
            if (!p) names.push_back(name);
        };
        check(targets_, "output target");
        check(selection_, "target selection");
        check(meterReadouts_, "meter readouts");
        check(presets_, "sensor presets");
        check(adcPoll_, "ADC poll");
        check(registers_, "register work");
        check(memory_, "memory grid");
        check(scaling_, "range migration boxes");
        check(points_, "calibration points");
        check(activation_, "activation");
        check(burn_, "EEPROM burn");
        check(chipRecords_, "chip records");
        check(connection_, "tool connection");
        check(database_, "backup database");
        check(meters_, "tool meter settings");
        check(windows_, "window opener");
        check(generator_, "signal generator");
        check(dac_, "DAC calibration");
        check(settings_, "sensor settings");
        check(coefficients_, "coefficient write");
        check(history_, "calibration history");
        check(rtdResistances_, "RTD resistances");
        return names;
    }

private:
    template <class T>
    void set(T*& slot, T& step)
    {
        if (slot && slot != &step && !standIns_) throw std::logic_error("two steps provide the same link");
        slot = &step;
    }
    template <class T>
    static T& need(T* step, const char* what)
    {
        if (!step) throw std::logic_error(std::string("no step provides the ") + what);
        return *step;
    }

    bool standIns_ = false;
    TargetQueries* targets_ = nullptr;
    TargetSelection* selection_ = nullptr;
    MeterReadouts* meterReadouts_ = nullptr;
    SensorPresets* presets_ = nullptr;
    AdcPoll* adcPoll_ = nullptr;
    RegisterWork* registers_ = nullptr;
    MemoryView* memory_ = nullptr;
    ScalingView* scaling_ = nullptr;
    PointGrid* points_ = nullptr;
    ChipActivation* activation_ = nullptr;
    EepromBurn* burn_ = nullptr;
    ChipRecords* chipRecords_ = nullptr;
    ToolConnection* connection_ = nullptr;
    Database* database_ = nullptr;
    ToolMeterBlocks* meters_ = nullptr;
    WindowOpener* windows_ = nullptr;
    SignalGenerator* generator_ = nullptr;
    DacCalibrationRun* dac_ = nullptr;
    SettingsApplication* settings_ = nullptr;
    CoefficientComputation* coefficients_ = nullptr;
    CalibrationHistory* history_ = nullptr;
    RtdResistances* rtdResistances_ = nullptr;
};

}  // namespace rm::workflow
