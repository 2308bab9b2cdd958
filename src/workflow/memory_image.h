// The memory image: the program's copy of the transmitter chip's 256-byte
// address space, and the register map that gives its bytes names.
//
// The program never edits the chip directly. It fills the image from chip
// reads, changes bytes in it, and writes stretches of it to the chip: a
// write always sends image bytes, so a caller stores the value first
// (MemoryImage::put does both).
//
// The configuration registers 0xA1..0xA6 (and the OWI time-out 0x62, the
// digital gain 0xD7 and STATUS 0x02) are described once, field by field, in
// registerFields(): address, bits, the control that shows the field, and
// whether that control is a list, a check box or a read-only status box.
// Decoding, encoding and the controls' names are all driven from that table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "board/registers.h"

namespace rm::link {
class ToolLink;
}

namespace rm::workflow {

// Addresses the program uses by name (board/registers.h).
namespace addr = board::addr;

// Register values with a meaning.
inline constexpr std::uint8_t kChipStateInOwi = 129;
inline constexpr std::uint8_t kChipRestart = 0x24;     // written to CHIP_STATE
inline constexpr std::uint8_t kRunModeStopped = 0;     // before configuration writes
inline constexpr std::uint8_t kRunModeContinuous = 3;  // "连续模式"
inline constexpr std::uint8_t kRunModeBurnPrep = 0x33;

enum class FieldKind {
    Check,   // a check box, value 0 or 1
    List,    // an option list whose entry index is the field code
    Status,  // a read-only check box of the STATUS frame
};

struct RegisterField {
    std::string_view name;     // the chip's own name ("OUT_MODE")
    std::uint8_t address;
    int lowBit;                // bit 0 is the least significant
    int width;                 // bits
    std::string_view control;  // the control that shows it ("Combo_OUT_MODE")
    FieldKind kind;
    bool encoded;              // rebuilt from its control by "更新内存、下载数据"

    constexpr unsigned mask() const { return ((1u << width) - 1u) << lowBit; }
    constexpr unsigned codes() const { return 1u << width; }
};

// Every field that a register control shows, in the order in which the
// decoding sets the controls (the order matters: each selection change
// fires the mirrors of its list).
std::span<const RegisterField> registerFields();
// The field of that name; throws std::out_of_range for an unknown name.
const RegisterField& registerField(std::string_view name);

// Bit field of a byte, and a byte with one field replaced.
constexpr unsigned fieldOf(std::uint8_t byte, const RegisterField& f) { return (byte & f.mask()) >> f.lowBit; }
constexpr std::uint8_t withField(std::uint8_t byte, const RegisterField& f, unsigned code)
{
    return static_cast<std::uint8_t>((byte & ~f.mask()) | ((code << f.lowBit) & f.mask()));
}

// The CRC of the memory image: polynomial 0xC003, initial value 0, most
// significant bit first, no reflection, no final XOR ("123456789" → D5F8).
std::uint16_t crcC003(std::span<const std::uint8_t> bytes);
// Addresses the CRC covers (0x80..0x84 and 0xA1..0xD9).
constexpr bool inCrcArea(int address)
{
    return (address >= 0x80 && address <= 0x84) || (address >= 0xA1 && address <= 0xD9);
}
inline constexpr std::size_t kCrcAreaSize = 62;

class MemoryImage {
public:
    static constexpr int kSize = 256;

    std::uint8_t operator[](std::uint8_t address) const { return bytes_[address]; }
    std::uint8_t& operator[](std::uint8_t address) { return bytes_[address]; }
    std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }
    void fill(std::uint8_t value) { bytes_.fill(value); }

    unsigned field(const RegisterField& f) const { return fieldOf(bytes_[f.address], f); }
    void setField(const RegisterField& f, unsigned code) { bytes_[f.address] = withField(bytes_[f.address], f, code); }

    // Words stored high byte first.
    std::uint32_t u16(std::uint8_t address) const;
    std::uint32_t u24(std::uint8_t address) const;
    void setU16(std::uint8_t address, std::uint32_t value);
    void setU24(std::uint8_t address, std::uint32_t value);

    // OFF and S (board/registers.h).
    double offValue() const;
    double scaleValue() const;

    // The 62 bytes the CRC covers: 0xA1..0xD9, then 0x80..0x84.
    std::array<std::uint8_t, kCrcAreaSize> crcArea() const;
    std::uint16_t crc() const { return crcC003(crcArea()); }

    // Sends image bytes address .. address+count−1 (count 1..4) to the chip
    // (OWI_WRITE, 400 ms); returns the tool's reply, which callers ignore.
    std::string write(link::ToolLink& link, std::uint8_t address, int count = 1) const;
    // Stores the value into the image and writes that one byte.
    std::string put(link::ToolLink& link, std::uint8_t address, std::uint8_t value);

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace rm::workflow
