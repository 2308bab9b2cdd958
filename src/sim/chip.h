// The transmitter board's signal-conditioner chip as the tool reaches it over
// the one-wire interface (OWI), with the sensor on the bench at its input.
//
// Address space: 256 bytes. 0x80..0xFF are loaded from the EEPROM at power-up
// and at a restart, 0x00..0x7F are volatile. Registers with behaviour:
//   0x00 CHIP_STATE  reads 129 while in OWI mode; writing 0x24 restarts the
//                    chip (reload from EEPROM, OWI mode left)
//   0x02 STATUS      read only: bit 0 new pressure data (a conversion has
//                    completed since PADC was last read, see below), bit 1
//                    EEPROM loaded, bits 3..6 input faults (sensor faults on
//                    the bench, or set by a test, as bits 2..6)
//   0x06..0x08 PADC  read only, 24-bit two's complement, from the sensor, the
//                    excitation, the pressure gain (0xA4 bits 7..4) and the
//                    reference, negated when the inputs are swapped (0xA5
//                    bit 1); see signal_chain.h. With raw_p (0xA5 bit 0)
//                    clear the word holds the compensated value w * 2^23,
//                    which equals the raw word while the compensation is
//                    neutral. Reading the word takes the newest conversion
//                    and clears STATUS bit 0; it holds while RUN_MODE is not 3
//   0x09..0x0B TADC  read only: internal sensor degrees * 65536, or the
//                    external input (the bridge voltage, or a test's volts)
//                    * G_T / 4 * 2^23 (0xA6 bit 7); held while RUN_MODE is not 3
//   0x12..0x13 DAC_DATA, 0x62 quit_owi_cnt: plain registers
//   0x30 RUN_MODE    3: continuous conversion, one pressure conversion every
//                    1 / rate (0xA4 bits 3..0) of virtual time, counted from
//                    the write of 3, of 0xA4 or the restart; any other value
//                    stops conversions and holds the output where it was
//   0x61 OWI_CMD     0x5D: the DAC test starts: the DAC drives the output with
//                    DAC_DATA and the chip leaves OWI mode for 0x62 * 50 ms
//                    (0: until woken); reads 0. The DAC test ends at the next
//                    write of RUN_MODE, a restart or a power cycle
//   0x6A EE_PROG     0x2E: stores 0x80..0xFF into the EEPROM; reads 0x2E while
//                    the burn runs (kBurnMs), then 0
// Out of the DAC test and in continuous mode the output is the compensated
// output of signal_chain.h, computed from the registers and the bench.
// The configuration and calibration block 0x80..0xDB of a new board holds
// sensible option codes, neutral compensation (SENS 1.0, S 1.0, everything
// else 0), zero DAC trims and a chip identity at 0xD1..0xD4 drawn from the
// seed; the board's sensor is drawn from the same seed (sensor.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "signal_chain.h"

namespace rmsim {

namespace reg {
inline constexpr int kChipState = 0x00;
inline constexpr int kStatus = 0x02;
inline constexpr int kPadc = 0x06;
inline constexpr int kTadc = 0x09;
inline constexpr int kDacData = 0x12;
inline constexpr int kRunMode = 0x30;
inline constexpr int kOwiCmd = 0x61;
inline constexpr int kQuitOwiCnt = 0x62;
inline constexpr int kEeProg = 0x6A;
inline constexpr int kSysConfig1 = 0xA1;
inline constexpr int kPchConfig1 = 0xA4;
inline constexpr int kPchConfig2 = 0xA5;
inline constexpr int kTchConfig = 0xA6;
inline constexpr int kDacOffsetTrim = 0xC5;
inline constexpr int kDacGainTrim = 0xC7;
inline constexpr int kIdentity = 0xD1;

inline constexpr std::uint8_t kChipStateInOwi = 0x81;  // 129
inline constexpr std::uint8_t kRestart = 0x24;
inline constexpr std::uint8_t kStartDacOutput = 0x5D;
inline constexpr std::uint8_t kStartBurn = 0x2E;
inline constexpr std::uint8_t kContinuous = 3;
}  // namespace reg

enum class ChipFault {
    None,
    AnswersErr,  // the tool's OWI exchange fails at once: every request gets "Err"
    NoAnswer,    // the chip stays mute: the tool gives up after its own timeout, "Err"
};

class Chip {
public:
    static constexpr int kBurnMs = 40;

    explicit Chip(std::uint32_t seed = 1);

    // Board supply. A board starts powered, out of OWI mode.
    void powerOff();
    bool powered() const { return powered_; }

    // The tool's wake-up: powers the board if needed and opens the OWI link.
    // False when the chip does not respond (a fault).
    bool wake(std::int64_t nowMs);
    bool linkOpen(std::int64_t nowMs);
    void setEngineering(bool on) { engineering_ = on; }
    bool engineering() const { return engineering_; }

    // Register access over the link. Nothing when the chip does not answer.
    // Addresses must stay within 0x00..0xFF.
    std::optional<std::vector<std::uint8_t>> read(int address, int count, std::int64_t nowMs);
    bool write(int address, const std::vector<std::uint8_t>& bytes, std::int64_t nowMs);

    // Direct access for tests, without side effects and regardless of the link.
    std::uint8_t peek(int address) const { return regs_.at(static_cast<std::size_t>(address)); }
    void poke(int address, std::uint8_t value) { regs_.at(static_cast<std::size_t>(address)) = value; }
    std::array<std::uint8_t, 256>& eeprom() { return eeprom_; }
    std::uint32_t identity() const;

    // Test hooks: misbehaviour and the sensor.
    void setFault(ChipFault fault) { fault_ = fault; }
    ChipFault fault() const { return fault_; }
    void freeze(int address, bool frozen = true);  // writes to it are ignored
    void setChipStateValue(std::optional<std::uint8_t> value) { chipState_ = value; }
    void setStatusFaults(std::uint8_t bits) { statusFaults_ = bits & 0x7C; }
    // A fixed input in millivolts instead of the sensor, until useSensor().
    void setBridgeMillivolts(double mv) { bridgeMv_ = mv; }
    void useSensor() { bridgeMv_.reset(); }
    // Bench temperature: the sensor, the RTD element and the chip (limited
    // to kMinTemperature..kMaxTemperature).
    void setTemperature(double celsius);
    // A fixed voltage at the external temperature input instead of the
    // bridge voltage.
    void setExternalVolts(double volts) { externalVolts_ = volts; }

    // The sensor and what the bench applies to it (bench.h gives the
    // technician's view with its limits).
    SensorTraits& sensor() { return sensor_; }
    const SensorTraits& sensor() const { return sensor_; }
    BenchConditions& conditions() { return bench_; }
    const BenchConditions& conditions() const { return bench_; }

    // The chip's notion of now: every access with a time moves it forward.
    void tick(std::int64_t nowMs);
    std::int64_t now() const { return nowMs_; }

    // The signal chain at the latest time seen, without side effects.
    double inputVolts() const;
    std::int32_t rawPadc() const;
    double outputFraction() const;  // S * (w - OFF) before the clamps
    bool inDacTest() const { return dacTest_; }
    std::uint8_t statusFaults() const { return static_cast<std::uint8_t>(statusFaults_ | bench_.faults); }

    // What drives the output: the DAC code and the trims now in the
    // registers, and the DAC reference's share of the nominal 5.0 V.
    int dacCode() const;
    std::int16_t offsetTrim() const;
    std::int16_t gainTrim() const;
    double dacReferenceScale() const { return rmsim::dacReferenceScale(regs_); }

private:
    void restart();
    std::uint8_t readByte(int address, std::int64_t nowMs);
    void writeByte(int address, std::uint8_t value, std::int64_t nowMs);
    void restartConversions();
    // Conversions completed by the latest time seen (0 when not converting).
    std::int64_t conversions() const;
    bool newData() const { return conversions() > taken_; }
    double noiseAt(std::int64_t conversion) const;
    std::int32_t padcAt(std::int64_t conversion) const;
    void latchPadc();
    void latchTadc();
    int compensatedCode() const;

    std::array<std::uint8_t, 256> regs_{};
    std::array<std::uint8_t, 256> eeprom_{};
    std::uint32_t seed_;
    bool powered_ = true;
    bool link_ = false;
    bool engineering_ = false;
    std::optional<std::int64_t> owiBackAt_;  // end of a timed absence from OWI mode
    std::int64_t burnDoneAt_ = 0;
    std::int64_t nowMs_ = 0;
    std::optional<std::int64_t> convStart_;  // unknown: conversions ran before the first time seen
    std::int64_t taken_ = 0;                 // conversions already read out of PADC
    bool dacTest_ = false;
    int outputCode_ = 0;                     // DAC_DATA of the DAC test
    int heldCode_ = 10923;                   // output while conversions are stopped

    ChipFault fault_ = ChipFault::None;
    std::set<int> frozen_;
    std::optional<std::uint8_t> chipState_;
    std::uint8_t statusFaults_ = 0;
    SensorTraits sensor_;
    BenchConditions bench_;
    std::optional<double> bridgeMv_;
    std::optional<double> externalVolts_;
};

}  // namespace rmsim
