// What the steps of the workflow ask of one another. Each interface is
// implemented by the step that owns the answer and registered in the
// shared StepLinks when that step is built; a caller asks StepLinks for it
// and never reaches another step through that step's controls.
//
//   interface        owner (registers itself)        asked by
//   TargetQueries    the output target (step 2)      register work, calibration steps
//   TargetSelection  the output target (step 2)      release
//   AdcPoll          the ADC poll (Timer_adc)        activation, settings, burn
//   RegisterWork     the register option controls    activation, grid page, settings
//   MemoryView       the RAM page's grid             activation, register work
//   PointGrid        the calibration points (step 7) output target, RTD calibration
//   ChipActivation   activation and full read        link test, RTD calibration
//   EepromBurn       the EEPROM burn ("数据固化")     coefficient write, range migration
//   ChipRecords      the backup database step        coefficient write
//   ToolConnection   the tool handshake ("连接RM38")  backup database step
//   ToolMeterBlocks  the tool settings page          tool handshake
//   WindowOpener     the application shell           output target
//   SignalGenerator  the RTD window's generator      RTD calibration
//   DacCalibrationRun the DAC calibration (step 4)    RTD calibration
//   SettingsApplication the sensor settings ("应用设置") RTD calibration
//   CoefficientComputation the coefficient write    RTD calibration
//   Database         the application shell           backup database step
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace rm {
class RecordStore;
}

namespace rm::workflow {

// The output targets; which one is chosen lives in the green mark of its
// button (the output target step).
enum class Target { Absolute5V, Current, Ratio5V, Volt10, Pt100, Pt1000, Absolute3V };

class TargetQueries {
public:
    virtual ~TargetQueries() = default;
    virtual bool marked(Target target) const = 0;
    // At least one target button of the edition is marked.
    virtual bool anyTargetMarked() const = 0;
    // 电流, PT100 or PT1000 marked.
    virtual bool currentKind() const = 0;
    // Not current kind, or 10V marked.
    virtual bool voltageKind() const = 0;
    // Full-scale factor of the marked target; 0 with none marked.
    virtual double fullScaleFactor() const = 0;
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
};

class TargetSelection {
public:
    virtual ~TargetSelection() = default;
    // The target's selection, as a click of its button runs it.
    virtual void select(Target target) = 0;
};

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
};

class ChipActivation {
public:
    virtual ~ChipActivation() = default;
    // "激活通信", as its click runs it.
    virtual void activate() = 0;
};

class EepromBurn {
public:
    virtual ~EepromBurn() = default;
    // "数据固化": the chip's registers into its EEPROM. True when the chip
    // reported the burn done.
    virtual bool burn() = 0;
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
};

class Database {
public:
    virtual ~Database() = default;
    // The open backup database; null before start-up opened it.
    virtual RecordStore* store() = 0;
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
    virtual void openRtdWindow(const std::string& caption) = 0;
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
    // a generator that does not answer gets the message "通信断线。".
    virtual void outputOhms(const std::string& value) = 0;
    virtual void outputKiloOhms(const std::string& value) = 0;
    virtual void outputPt1000Temperature(const std::string& value) = 0;
    virtual void outputPt100Temperature(const std::string& value) = 0;
};

// "DAC校准", as its click runs it.
class DacCalibrationRun {
public:
    virtual ~DacCalibrationRun() = default;
    virtual void calibrateDac() = 0;
};

// "应用设置", as its click runs it (the ADC poll starts afresh).
class SettingsApplication {
public:
    virtual ~SettingsApplication() = default;
    virtual void applySettings() = 0;
};

// "计算写入": the coefficients from the calibration grid into the chip,
// as its click runs it.
class CoefficientComputation {
public:
    virtual ~CoefficientComputation() = default;
    virtual void computeAndWrite() = 0;
};

// The registry of the interfaces above. Asking for one that no step has
// registered is a composition fault and throws std::logic_error.
class StepLinks {
public:
    void provide(TargetQueries& s) { targets_ = &s; }
    void provide(TargetSelection& s) { selection_ = &s; }
    void provide(AdcPoll& s) { adcPoll_ = &s; }
    void provide(RegisterWork& s) { registers_ = &s; }
    void provide(MemoryView& s) { memory_ = &s; }
    void provide(PointGrid& s) { points_ = &s; }
    void provide(ChipActivation& s) { activation_ = &s; }
    void provide(EepromBurn& s) { burn_ = &s; }
    void provide(ChipRecords& s) { chipRecords_ = &s; }
    void provide(ToolConnection& s) { connection_ = &s; }
    void provide(Database& s) { database_ = &s; }
    void provide(ToolMeterBlocks& s) { meters_ = &s; }
    void provide(WindowOpener& s) { windows_ = &s; }
    void provide(SignalGenerator& s) { generator_ = &s; }
    void provide(DacCalibrationRun& s) { dac_ = &s; }
    void provide(SettingsApplication& s) { settings_ = &s; }
    void provide(CoefficientComputation& s) { coefficients_ = &s; }

    TargetQueries& targets() const { return need(targets_, "output target"); }
    TargetSelection& targetSelection() const { return need(selection_, "target selection"); }
    AdcPoll& adcPoll() const { return need(adcPoll_, "ADC poll"); }
    RegisterWork& registers() const { return need(registers_, "register work"); }
    MemoryView& memory() const { return need(memory_, "memory grid"); }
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

private:
    template <class T>
    static T& need(T* step, const char* what)
    {
        if (!step) throw std::logic_error(std::string("no step provides the ") + what);
        return *step;
    }

    TargetQueries* targets_ = nullptr;
    TargetSelection* selection_ = nullptr;
    AdcPoll* adcPoll_ = nullptr;
    RegisterWork* registers_ = nullptr;
    MemoryView* memory_ = nullptr;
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
};

}  // namespace rm::workflow
