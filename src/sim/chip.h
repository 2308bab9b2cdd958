// The transmitter board's signal-conditioner chip as the tool reaches it over
// the one-wire interface (OWI).
//
// Address space: 256 bytes. 0x80..0xFF are loaded from the EEPROM at power-up
// and at a restart, 0x00..0x7F are volatile. Registers with behaviour:
//   0x00 CHIP_STATE  reads 129 while in OWI mode; writing 0x24 restarts the
//                    chip (reload from EEPROM, OWI mode left)
//   0x02 STATUS      read only: bit 0 new data (set while RUN_MODE is 3),
//                    bit 1 EEPROM loaded, bits 2..6 faults set by a test
//   0x06..0x08 PADC  read only, 24-bit two's complement, from the bridge
//                    signal and the pressure gain (0xA4 bits 7..4), negated
//                    when the inputs are swapped (0xA5 bit 1); frozen while
//                    RUN_MODE is not 3
//   0x09..0x0B TADC  read only: internal sensor degrees * 65536, or the
//                    external voltage / 4 * 2^23 (0xA6 bit 7)
//   0x12..0x13 DAC_DATA, 0x30 RUN_MODE, 0x62 quit_owi_cnt: plain registers
//   0x61 OWI_CMD     0x5D: the DAC starts driving the output with DAC_DATA and
//                    the chip leaves OWI mode for 0x62 * 50 ms (0: until woken);
//                    reads 0
//   0x6A EE_PROG     0x2E: stores 0x80..0xFF into the EEPROM; reads 0x2E while
//                    the burn runs (kBurnMs), then 0
// The configuration and calibration block 0x80..0xDB of a new board holds
// sensible option codes, neutral compensation (SENS 1.0, S 1.0, everything
// else 0), zero DAC trims and a chip identity at 0xD1..0xD4 drawn from the
// seed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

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
    void setBridgeMillivolts(double mv) { bridgeMv_ = mv; }
    void setTemperature(double celsius) { temperature_ = celsius; }
    void setExternalVolts(double volts) { externalVolts_ = volts; }

    // What drives the output: the DAC code and the trims now in the registers.
    int dacCode() const { return outputCode_; }
    std::int16_t offsetTrim() const;
    std::int16_t gainTrim() const;

private:
    void restart();
    std::uint8_t readByte(int address, std::int64_t nowMs);
    void writeByte(int address, std::uint8_t value, std::int64_t nowMs);
    void convert();

    std::array<std::uint8_t, 256> regs_{};
    std::array<std::uint8_t, 256> eeprom_{};
    std::uint32_t seed_;
    bool powered_ = true;
    bool link_ = false;
    bool engineering_ = false;
    std::optional<std::int64_t> owiBackAt_;  // end of a timed absence from OWI mode
    std::int64_t burnDoneAt_ = 0;
    int outputCode_ = 10923;  // about 4 mA on the current scale until the DAC is driven

    ChipFault fault_ = ChipFault::None;
    std::set<int> frozen_;
    std::optional<std::uint8_t> chipState_;
    std::uint8_t statusFaults_ = 0;
    double bridgeMv_ = 1.0;
    double temperature_ = 25.0;
    double externalVolts_ = 1.2;
};

}  // namespace rmsim
