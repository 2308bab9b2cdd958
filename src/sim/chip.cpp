/*
 * Models the chip as a 256-byte register array backed by an EEPROM image, with the time supplied
 * by the caller. Reads and writes first pass linkOpen, which advances the clock and ends a timed
 * absence, and then go byte by byte through the registers that have side effects. Conversions are
 * not scheduled: their number follows from elapsed time, and taken_ holds the number last read, so
 * new data means that the count is ahead of it. The output code is computed on demand unless a DAC
 * test or a stopped run mode fixes it.
 */
#include "chip.h"

#include <algorithm>
#include <cmath>

#include "board.h"

namespace rmsim {
namespace {

// Stores the low 24 bits, most significant byte first, so -2 becomes FF FF FE.
void put24(std::array<std::uint8_t, 256>& r, int at, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
    r[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(u >> 16);
    r[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(u >> 8);
    r[static_cast<std::size_t>(at + 2)] = static_cast<std::uint8_t>(u);
}

bool overlaps(int address, int count, int first, int last) { return address <= last && address + count - 1 >= first; }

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
    // Most significant byte first, the order identity() reads. The bit set above keeps this first
    // byte nonzero for every seed.
    e[0xD1] = static_cast<std::uint8_t>(id >> 24);
    e[0xD2] = static_cast<std::uint8_t>(id >> 16);
    e[0xD3] = static_cast<std::uint8_t>(id >> 8);
    e[0xD4] = static_cast<std::uint8_t>(id);
    return e;
}

}  // namespace

Chip::Chip(std::uint32_t seed) : eeprom_(newBoardEeprom(seed)), seed_(seed), sensor_(sensorTraitsFor(seed))
{
    restart();
    convStart_.reset();  // a board on the bench has been converting for a while
}

// Register changes at 0x80 and above that were not burned are lost here, DAC trims included. Test
// settings such as faults and frozen addresses survive, and so does the bench.
void Chip::restart()
{
    std::fill(regs_.begin(), regs_.begin() + 0x80, std::uint8_t{0});
    std::copy(eeprom_.begin() + 0x80, eeprom_.end(), regs_.begin() + 0x80);
    regs_[reg::kRunMode] = reg::kContinuous;
    link_ = false;
    engineering_ = false;
    owiBackAt_.reset();
    burnDoneAt_ = 0;
    dacTest_ = false;
    restartConversions();
}

void Chip::tick(std::int64_t nowMs)
{
    // With no start time yet, conversions count from one second before the first time seen, so at
    // 10 Hz ten are already complete and the first status read reports new data.
    if (!convStart_) convStart_ = nowMs - 1000;
    nowMs_ = std::max(nowMs_, nowMs);
}

void Chip::setTemperature(double celsius)
{
    // NaN is ignored because a clamp would let it through.
    if (!std::isnan(celsius)) bench_.temperature = std::clamp(celsius, kMinTemperature, kMaxTemperature);
}

void Chip::restartConversions()
{
    // Counting begins again at zero, so no new data appears until a full period has passed, 100 ms
    // at 10 Hz.
    convStart_ = nowMs_;
    taken_ = 0;
}

std::int64_t Chip::conversions() const
{
    const double rate = pressureRateHz(regs_);
    // While stopped, the count equals taken_, which makes newData() false and leaves the PADC word
    // alone.
    if (regs_[reg::kRunMode] != reg::kContinuous || rate <= 0) return taken_;
    const std::int64_t start = convStart_.value_or(nowMs_ - 1000);
    // Only finished conversions count: 250 ms at 10 Hz gives 2.
    const auto n = static_cast<std::int64_t>(std::floor(static_cast<double>(nowMs_ - start) * rate / 1000.0));
    return std::max(n, taken_);
}

// Noise depends only on the seed and the conversion number, so repeated looks at one conversion
// agree. Each conversion uses three salts of its own: 0x1000 to 0x1002 for number 0, 0x1003 to
// 0x1005 for number 1.
double Chip::noiseAt(std::int64_t conversion) const
{
    if (!(bench_.noiseCounts > 0)) return 0.0;
    // Three uniform draws of variance 1/3 each: near-normal, one count r.m.s.
    const auto salt = static_cast<std::uint32_t>(conversion) * 3u + 0x1000u;
    const double n = seededUnit(seed_, salt) + seededUnit(seed_, salt + 1) + seededUnit(seed_, salt + 2);
    return bench_.noiseCounts * n;
}

double Chip::inputVolts() const
{
    if (bridgeMv_) return *bridgeMv_ / 1000.0;
    // The qualifier is needed because the member function hides the free function of the same
    // name.
    return rmsim::inputVolts(regs_, sensor_, bench_);
}

std::int32_t Chip::padcAt(std::int64_t conversion) const
{
    return padcWord(regs_, inputVolts(), noiseAt(conversion));
}

std::int32_t Chip::rawPadc() const { return padcAt(conversions()); }

double Chip::outputFraction() const
{
    return scaledFraction(regs_, compensatedFraction(regs_, rawPadc(), bench_.temperature));
}

int Chip::compensatedCode() const { return outputCode(regs_, outputFraction(), statusFaults()); }

int Chip::dacCode() const
{
    // The DAC test is checked first, so it drives the output even while conversions are stopped.
    if (dacTest_) return outputCode_;
    if (regs_[reg::kRunMode] != reg::kContinuous) return heldCode_;
    return compensatedCode();
}

void Chip::latchPadc()
{
    // Without a newer conversion the registers keep the previous word.
    if (!newData()) return;
    const std::int64_t n = conversions();
    const std::int32_t raw = padcAt(n);
    const bool rawWord = regs_[reg::kPchConfig2] & 0x01;
    const double w = compensatedFraction(regs_, raw, bench_.temperature);
    put24(regs_, reg::kPadc, rawWord ? raw : saturatedWord(w * kFullCode));
    // This is what clears STATUS bit 0. Conversions that completed between two reads are skipped,
    // as only the newest is taken.
    taken_ = n;
}

void Chip::latchTadc()
{
    if (regs_[reg::kRunMode] != reg::kContinuous) return;
    const double volts = externalVolts_.value_or(excitation(regs_, sensor_, bench_.temperature).bridgeVolts);
    put24(regs_, reg::kTadc, tadcWord(regs_, bench_.temperature, volts));
}

// The registers keep their contents while the power is off; the next wake() reloads them through
// restart(). A wake-up of a board that is still powered does not restart it.
void Chip::powerOff()
{
    powered_ = false;
    dacTest_ = false;
    link_ = false;
    engineering_ = false;
    owiBackAt_.reset();
}

bool Chip::wake(std::int64_t nowMs)
{
    tick(nowMs);
    if (fault_ != ChipFault::None) return false;
    if (!powered_) {
        powered_ = true;
        restart();
    }
    // Must follow restart(), which closes the link.
    link_ = true;
    owiBackAt_.reset();
    return true;
}

bool Chip::linkOpen(std::int64_t nowMs)
{
    tick(nowMs);
    // The link comes back lazily, at the first access at or after the due time; no timer runs.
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

std::uint8_t Chip::readByte(int address, std::int64_t nowMs)
{
    switch (address) {
    case reg::kChipState: return chipState_.value_or(reg::kChipStateInOwi);
    case reg::kStatus: return static_cast<std::uint8_t>(statusFaults() | 0x02 | (newData() ? 0x01 : 0x00));
    case reg::kOwiCmd: return 0;
    // Progress is judged by time alone, so the stored command byte is not what a read returns.
    case reg::kEeProg: return nowMs < burnDoneAt_ ? reg::kStartBurn : 0;
    default: return regs_[static_cast<std::size_t>(address)];
    }
}

void Chip::writeByte(int address, std::uint8_t value, std::int64_t nowMs)
{
    // Checked before the switch, so a frozen command register does not trigger its action either.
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
    case reg::kRunMode: {
        // The output holds what drove it; a DAC test ends here.
        heldCode_ = dacCode();
        // This and the mode change below must come after dacCode(), which picks its source from
        // both. Cleared earlier in continuous mode, the flag would make the output hold the
        // compensated code instead of the test code.
        dacTest_ = false;
        // Writing 3 while already converting does not reset the count.
        const bool starts = value == reg::kContinuous && regs_[reg::kRunMode] != reg::kContinuous;
        regs_[reg::kRunMode] = value;
        if (starts) restartConversions();
        return;
    }
    case reg::kPchConfig1:
        // A new gain or rate starts the filter afresh.
        regs_[reg::kPchConfig1] = value;
        restartConversions();
        return;    case reg::kOwiCmd:
        if (value == reg::kStartDacOutput) {
            // DAC_DATA and the quit count are sampled now, so they must be written before the
            // command. Later writes to DAC_DATA do not move the running test.
            outputCode_ = regs_[reg::kDacData] << 8 | regs_[reg::kDacData + 1];
            dacTest_ = true;
            link_ = false;
            engineering_ = false;
            const int quit = regs_[reg::kQuitOwiCnt];
            if (quit == 0) {
                owiBackAt_.reset();
            } else {
                // A count of 4 brings the link back after 200 ms.
                owiBackAt_ = nowMs + 50 * quit;
            }
        }
        return;
    case reg::kEeProg:
        regs_[reg::kEeProg] = value;
        if (value == reg::kStartBurn) {
            // The EEPROM image changes at once; only the busy indication lasts kBurnMs.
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
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const int a = address + i;
        // Latches once, at the first PADC byte within the block, so the bytes returned all belong
        // to one conversion. A read from 0x05 latches at 0x06, a read from 0x07 at 0x07. The
        // overlap test is needed because for blocks starting above PADC the maximum is simply the
        // start address. STATUS earlier in the same block still shows the new-data bit.
        if (a == std::max(address, reg::kPadc) && overlaps(address, count, reg::kPadc, reg::kPadc + 2)) latchPadc();
        if (a == std::max(address, reg::kTadc) && overlaps(address, count, reg::kTadc, reg::kTadc + 2)) latchTadc();
        out.push_back(readByte(a, nowMs));
    }
    return out;
}

bool Chip::write(int address, const std::vector<std::uint8_t>& bytes, std::int64_t nowMs)
{
    if (!linkOpen(nowMs)) return false;
    // Bytes take effect in ascending address order, and the link is checked once for the whole
    // block.
    for (std::size_t i = 0; i < bytes.size(); ++i) writeByte(address + static_cast<int>(i), bytes[i], nowMs);
    return true;
}

}  // namespace rmsim
