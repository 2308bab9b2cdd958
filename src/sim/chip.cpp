#include "chip.h"

#include <algorithm>
#include <cmath>

#include "board.h"

namespace rmsim {
namespace {

constexpr int kPressureGains[16] = {1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 1};
constexpr double kFullCode = 8388608.0;  // 2^23

void put24(std::array<std::uint8_t, 256>& r, int at, double value)
{
    const auto v = static_cast<std::int32_t>(std::clamp(std::round(value), -kFullCode, kFullCode - 1));
    const auto u = static_cast<std::uint32_t>(v) & 0xFFFFFFu;
    r[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(u >> 16);
    r[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(u >> 8);
    r[static_cast<std::size_t>(at + 2)] = static_cast<std::uint8_t>(u);
}

std::array<std::uint8_t, 256> newBoardEeprom(std::uint32_t seed)
{
    std::array<std::uint8_t, 256> e{};
    // Factory bytes at the start of the block.
    e[0x80] = 0x5A;
    e[0x81] = 0x26;
    e[0x83] = 0x10;
    e[0x84] = 0x03;
    e[0xA1] = 0x00;  // SYS_CONFIG1: no diagnostics, single-wire OWI, 10-80 ms window
    e[0xA2] = 0x02;  // SYS_CONFIG2: current-loop output, VDD 5.0 V, VREFP 4.0 V
    e[0xA3] = 0x88;  // CURRENT_EXC: 400 uA on both sources
    e[0xA4] = 0x79;  // PCH_CONFIG1: gain 24, 10 Hz (50/60 Hz notch)
    e[0xA5] = 0x04;  // PCH_CONFIG2: DAC reference 5.0 V, chopping on
    e[0xA6] = 0x12;  // TCH_CONFIG: internal sensor, gain 1, 10 Hz
    e[0xA7] = 32;    // CLAMPH: 22.5 mA
    e[0xA8] = 75;    // CLAMPL: 3.516 mA
    e[0xAF] = 0x80;  // SENS = 1.0 (2^15); the other coefficients 0
    e[0xBC] = 0x01;  // S = 1.0; OFF = 0
    // 0xC5..0xC8 DAC trims 0: an uncalibrated board.
    const auto id = static_cast<std::uint32_t>((seededUnit(seed, 31) + 1.0) * 2147483648.0) | 0x01000000u;
    e[0xD1] = static_cast<std::uint8_t>(id >> 24);
    e[0xD2] = static_cast<std::uint8_t>(id >> 16);
    e[0xD3] = static_cast<std::uint8_t>(id >> 8);
    e[0xD4] = static_cast<std::uint8_t>(id);
    return e;
}

}  // namespace

Chip::Chip(std::uint32_t seed) : eeprom_(newBoardEeprom(seed)), seed_(seed) { restart(); }

void Chip::restart()
{
    std::fill(regs_.begin(), regs_.begin() + 0x80, std::uint8_t{0});
    std::copy(eeprom_.begin() + 0x80, eeprom_.end(), regs_.begin() + 0x80);
    regs_[reg::kRunMode] = reg::kContinuous;
    link_ = false;
    engineering_ = false;
    owiBackAt_.reset();
    burnDoneAt_ = 0;
    outputCode_ = 10923;
    convert();
}

void Chip::powerOff()
{
    powered_ = false;
    link_ = false;
    engineering_ = false;
    owiBackAt_.reset();
}

bool Chip::wake(std::int64_t /*nowMs*/)
{
    if (fault_ != ChipFault::None) return false;
    if (!powered_) {
        powered_ = true;
        restart();
    }
    link_ = true;
    owiBackAt_.reset();
    return true;
}

bool Chip::linkOpen(std::int64_t nowMs)
{
    if (!link_ && owiBackAt_ && nowMs >= *owiBackAt_) {
        link_ = true;
        owiBackAt_.reset();
    }
    return powered_ && link_ && fault_ == ChipFault::None;
}

std::uint32_t Chip::identity() const
{
    return static_cast<std::uint32_t>(regs_[reg::kIdentity]) << 24 | static_cast<std::uint32_t>(regs_[reg::kIdentity + 1]) << 16 |
           static_cast<std::uint32_t>(regs_[reg::kIdentity + 2]) << 8 | regs_[reg::kIdentity + 3];
}

void Chip::freeze(int address, bool frozen)
{
    if (frozen) {
        frozen_.insert(address);
    } else {
        frozen_.erase(address);
    }
}

std::int16_t Chip::offsetTrim() const
{
    return static_cast<std::int16_t>(regs_[reg::kDacOffsetTrim] << 8 | regs_[reg::kDacOffsetTrim + 1]);
}

std::int16_t Chip::gainTrim() const
{
    return static_cast<std::int16_t>(regs_[reg::kDacGainTrim] << 8 | regs_[reg::kDacGainTrim + 1]);
}

void Chip::convert()
{
    if (regs_[reg::kRunMode] != reg::kContinuous) return;  // no conversions: the words hold
    double p = bridgeMv_ / 1000.0 * kPressureGains[regs_[reg::kPchConfig1] >> 4] / 4.0 * kFullCode;
    if (regs_[reg::kPchConfig2] & 0x02) p = -p;
    put24(regs_, reg::kPadc, p);
    const bool external = regs_[reg::kTchConfig] & 0x80;
    put24(regs_, reg::kTadc, external ? externalVolts_ / 4.0 * kFullCode : temperature_ * 65536.0);
}

std::uint8_t Chip::readByte(int address, std::int64_t nowMs)
{
    switch (address) {
    case reg::kChipState: return chipState_.value_or(reg::kChipStateInOwi);
    case reg::kStatus: {
        const bool fresh = regs_[reg::kRunMode] == reg::kContinuous;
        return static_cast<std::uint8_t>(statusFaults_ | 0x02 | (fresh ? 0x01 : 0x00));
    }
    case reg::kOwiCmd: return 0;
    case reg::kEeProg: return nowMs < burnDoneAt_ ? reg::kStartBurn : 0;
    default: return regs_[static_cast<std::size_t>(address)];
    }
}

void Chip::writeByte(int address, std::uint8_t value, std::int64_t nowMs)
{
    if (frozen_.count(address) != 0) return;
    switch (address) {
    case reg::kChipState:
        if (value == reg::kRestart) restart();
        return;
    case reg::kStatus:
    case reg::kPadc:
    case reg::kPadc + 1:
    case reg::kPadc + 2:
    case reg::kTadc:
    case reg::kTadc + 1:
    case reg::kTadc + 2: return;  // read only
    case reg::kOwiCmd:
        if (value == reg::kStartDacOutput) {
            outputCode_ = regs_[reg::kDacData] << 8 | regs_[reg::kDacData + 1];
            link_ = false;
            engineering_ = false;
            const int quit = regs_[reg::kQuitOwiCnt];
            if (quit == 0) {
                owiBackAt_.reset();
            } else {
                owiBackAt_ = nowMs + 50 * quit;
            }
        }
        return;
    case reg::kEeProg:
        regs_[reg::kEeProg] = value;
        if (value == reg::kStartBurn) {
            std::copy(regs_.begin() + 0x80, regs_.end(), eeprom_.begin() + 0x80);
            burnDoneAt_ = nowMs + kBurnMs;
        }
        return;
    default: regs_[static_cast<std::size_t>(address)] = value;
    }
}

std::optional<std::vector<std::uint8_t>> Chip::read(int address, int count, std::int64_t nowMs)
{
    if (!linkOpen(nowMs)) return std::nullopt;
    convert();
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) out.push_back(readByte(address + i, nowMs));
    return out;
}

bool Chip::write(int address, const std::vector<std::uint8_t>& bytes, std::int64_t nowMs)
{
    if (!linkOpen(nowMs)) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) writeByte(address + static_cast<int>(i), bytes[i], nowMs);
    return true;
}

}  // namespace rmsim
