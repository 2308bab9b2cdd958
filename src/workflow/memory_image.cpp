/*
 * Defines the table that maps named bit fields to register bytes, and the byte-level work on the
 * memory image: word access, the CRC and writes to the chip. Field lookups hand out views of one
 * constant table. For the CRC, crcArea gathers the covered bytes into one block and crcC003 runs
 * over it. Chip writes take their data from the image, so a byte has to be set before it is sent.
 * The accessors themselves do not touch the chip.
 */
#include "workflow/memory_image.h"

#include <algorithm>
#include <stdexcept>

#include "board/registers.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::workflow {

namespace {

using K = FieldKind;

// In decoding order. The encoding rebuilds each of 0xA1..0xA6 whole from
// its fields, so the bits that no field names are written 0.
constexpr RegisterField kFields[] = {
    // CURRENT_EXC
    {"IEXC1", addr::CURRENT_EXC, 4, 4, "Combo_IEXC1", K::List, true},
    {"IEXC2", addr::CURRENT_EXC, 0, 4, "Combo_IEXC2", K::List, true},
    // SYS_CONFIG2
    {"JEFT_dis", addr::SYS_CONFIG2, 7, 1, "Check_JEFT_dis", K::Check, true},
    {"JEFT_LVL", addr::SYS_CONFIG2, 6, 1, "Combo_JEFT_LVL", K::List, true},
    {"VREF_dis", addr::SYS_CONFIG2, 5, 1, "Check_VREF_dis", K::Check, true},
    {"ref_select", addr::SYS_CONFIG2, 4, 1, "Combo_ref_select", K::List, true},
    {"PWM_TADC", addr::SYS_CONFIG2, 3, 1, "Check_PWM_TADC", K::Check, true},
    {"OUT_MODE", addr::SYS_CONFIG2, 0, 3, "Combo_OUT_MODE", K::List, true},
    // SYS_CONFIG1 (bit 7 always 0)
    {"burount_en", addr::SYS_CONFIG1, 6, 1, "Check_burount_en", K::Check, true},
    {"fault_on", addr::SYS_CONFIG1, 5, 1, "Check_fault_on", K::Check, true},
    {"fault_lvl", addr::SYS_CONFIG1, 4, 1, "Combo_fault_lvl", K::List, true},
    {"OWI_AC_EN", addr::SYS_CONFIG1, 3, 1, "Combo_OWI_AC_EN", K::List, true},
    {"OWI_WINDOW", addr::SYS_CONFIG1, 2, 1, "Combo_OWI_WINDOW", K::List, true},
    {"OWI_DIS", addr::SYS_CONFIG1, 1, 1, "Check_OWI_DIS", K::Check, true},
    {"INT_EN", addr::SYS_CONFIG1, 0, 1, "Check_INT_EN", K::Check, true},
    // PCH_CONFIG1
    {"GAIN_P", addr::PCH_CONFIG1, 4, 4, "Combo_GAIN_P", K::List, true},
    {"odr_p", addr::PCH_CONFIG1, 0, 4, "Combo_odr_p", K::List, true},
    // PCH_CONFIG2 (bits 5..3 written 0)
    {"DAC_REF", addr::PCH_CONFIG2, 6, 2, "Combo_DAC_REF", K::List, true},
    {"CHOPING", addr::PCH_CONFIG2, 2, 1, "Check_CHOPING", K::Check, true},
    {"INPUT_SWAP", addr::PCH_CONFIG2, 1, 1, "Combo_INPUT_SWAP", K::List, true},
    {"raw_p", addr::PCH_CONFIG2, 0, 1, "Combo_raw_p", K::List, true},
    // OWI time-out: the whole byte is the list index
    {"quit_owi_cnt", addr::quit_owi_cnt, 0, 8, "Combo_quit_owi_cnt", K::List, false},
    // TCH_CONFIG
    {"EXT_TEMP", addr::TCH_CONFIG, 7, 1, "Combo_EXT_TEMP", K::List, true},
    {"GAIN_T", addr::TCH_CONFIG, 5, 2, "Combo_GAIN_T", K::List, true},
    {"ODR_T", addr::TCH_CONFIG, 1, 4, "Combo_ODR_T", K::List, true},
    {"RAW_T", addr::TCH_CONFIG, 0, 1, "Combo_RAW_T", K::List, true},
    // STATUS (bit 7 not shown)
    {"ERROR_CODE6", addr::STATUS, 6, 1, "Check_ERROR_CODE6", K::Status, false},
    {"ERROR_CODE5", addr::STATUS, 5, 1, "Check_ERROR_CODE5", K::Status, false},
    {"ERROR_CODE4", addr::STATUS, 4, 1, "Check_ERROR_CODE4", K::Status, false},
    {"ERROR_CODE3", addr::STATUS, 3, 1, "Check_ERROR_CODE3", K::Status, false},
    {"CRC_ERROR", addr::STATUS, 2, 1, "Check_CRC_ERROR", K::Status, false},
    {"loading_end", addr::STATUS, 1, 1, "Check_loading_end", K::Status, false},
    {"drdy", addr::STATUS, 0, 1, "Check_drdy", K::Status, false},
    // Digital gain exponent; bits 5..0 are not interpreted
    {"GIG_GAIN", addr::DIGITAL_GAIN, 6, 2, "Combo_GIG_GAIN", K::List, false},
};

}  // namespace

std::span<const RegisterField> registerFields() { return kFields; }

// A linear search by exact, case-sensitive name. The reference points into the static table, so
// callers may keep it.
const RegisterField& registerField(std::string_view name)
{
    for (const RegisterField& f : kFields)
        if (f.name == name) return f;
    throw std::out_of_range("no register field " + std::string(name));
}

// Feeds one message bit at a time, without appended zero bits. The single byte 0x01 leaves the
// register at 0 for seven bits, and its last bit then gives 0xC003. For 0x02 that value appears
// one bit earlier and the final step turns it into 0x4005.
std::uint16_t crcC003(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint16_t kPoly = 0xC003;
    std::uint16_t crc = 0;
    for (std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            // The top bit has to be taken before the shift below discards it.
            const bool out = (crc & 0x8000u) != 0;
            const bool in = ((byte >> bit) & 1u) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            // The polynomial is applied when the outgoing bit and the message bit differ; when
            // both are 1 they cancel.
            if (out != in) crc ^= kPoly;
        }
    }
    return crc;
}

// The cast on the second index wraps it at 256, so an address of 0xFF takes its low byte from 0x00
// and never reads past the array.
std::uint32_t MemoryImage::u16(std::uint8_t address) const
{
    return static_cast<std::uint32_t>(bytes_[address]) << 8 | bytes_[static_cast<std::uint8_t>(address + 1)];
}

// Wraps in the same way: address 0xFE combines the bytes at 0xFE, 0xFF and 0x00, in that order.
// The result is unsigned, with bits 31 to 24 zero.
std::uint32_t MemoryImage::u24(std::uint8_t address) const
{
    return static_cast<std::uint32_t>(bytes_[address]) << 16 |
           static_cast<std::uint32_t>(bytes_[static_cast<std::uint8_t>(address + 1)]) << 8 |
           bytes_[static_cast<std::uint8_t>(address + 2)];
}

// Bits above the low 16 are dropped without notice: 0x12345 is stored as 0x23, 0x45. Only the
// image changes; sending the bytes is a separate step.
void MemoryImage::setU16(std::uint8_t address, std::uint32_t value)
{
    bytes_[address] = static_cast<std::uint8_t>(value >> 8);
    bytes_[static_cast<std::uint8_t>(address + 1)] = static_cast<std::uint8_t>(value);
}

// Keeps the low 24 bits, so a negative number converted to unsigned is stored in two's complement:
// -1 becomes FF FF FF.
void MemoryImage::setU24(std::uint8_t address, std::uint32_t value)
{
    bytes_[address] = static_cast<std::uint8_t>(value >> 16);
    bytes_[static_cast<std::uint8_t>(address + 1)] = static_cast<std::uint8_t>(value >> 8);
    bytes_[static_cast<std::uint8_t>(address + 2)] = static_cast<std::uint8_t>(value);
}

double MemoryImage::offValue() const { return board::offValue(u24(addr::OFF)); }

double MemoryImage::scaleValue() const { return board::scaleValue(u24(addr::S)); }

std::array<std::uint8_t, kCrcAreaSize> MemoryImage::crcArea() const
{
    std::array<std::uint8_t, kCrcAreaSize> area{};
    // The end addresses are exclusive: 0xA1 to 0xD9 gives 57 bytes and 0x80 to 0x84 another 5.
    // kCrcAreaSize has to change along with these ranges, because the copies do not check the
    // array's size.
    auto out = std::copy(bytes_.begin() + 0xA1, bytes_.begin() + 0xDA, area.begin());
    // Continues where the first copy ended. The higher addresses come first, and swapping the two
    // blocks would change the CRC.
    std::copy(bytes_.begin() + 0x80, bytes_.begin() + 0x85, out);
    return area;
}

std::string MemoryImage::write(link::ToolLink& link, std::uint8_t address, int count) const
{
    // OWI_WRITE is given the count less one: 1 to 4 bytes go out as 0 to 3. Counts outside that
    // range are clamped, so 0 sends one byte and 9 sends four.
    return link::OWI_WRITE(link, bytes_, link::hexText(address, 2), static_cast<std::int16_t>(std::clamp(count, 1, 4) - 1));
}

std::string MemoryImage::put(link::ToolLink& link, std::uint8_t address, std::uint8_t value)
{
    // Stored first, since write sends what the image holds. The image keeps the new value whatever
    // the tool replies.
    bytes_[address] = value;
    return write(link, address);
}

}  // namespace rm::workflow
