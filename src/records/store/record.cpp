/*
 * Gives typed access to a record's fields: the setters all go through setValue, which checks the
 * type before storing, and the typed getters check it before reading. It also finds numbered
 * fields at run time, forms a chip's ID from its memory image and builds the starting calibration
 * record.
 */
#include "record.h"

#include <string>

namespace rm::records {

namespace {

constexpr std::string_view typeName(FieldType type)
{
    switch (type) {
    case FieldType::Text: return "text";
    case FieldType::Integer: return "integer";
    case FieldType::Boolean: return "boolean";
    }
    return "?";
}

void requireType(FieldId f, FieldType wanted)
{
    if (f.type() != wanted)
        throw std::logic_error("field " + std::string(f.name()) + " is " + std::string(typeName(f.type())) +
                               ", not " + std::string(typeName(wanted)));
}

template <typename T>
std::optional<T> typedRead(const std::optional<FieldValue>& v)
{
    if (!v) return std::nullopt;
    // Cannot meet the wrong alternative: the getters have checked the field's type, and setValue
    // stores only a matching one.
    return std::get<T>(*v);
}

}  // namespace

FieldId indexedField(std::string_view stem, int index)
{
    std::string name(stem);
    name += std::to_string(index);
    // A negative index needs no check of its own: it forms a name such as "P_ADC0_-1", which
    // matches no field and ends in the throw.
    if (const std::optional<FieldId> id = findField(name)) return *id;
    throw std::out_of_range("no field " + name + " in table beifen");
}

std::optional<std::string> Record::text(FieldId f) const
{
    requireType(f, FieldType::Text);
    return typedRead<std::string>(value(f));
}

std::optional<int> Record::integer(FieldId f) const
{
    requireType(f, FieldType::Integer);
    return typedRead<int>(value(f));
}

std::optional<bool> Record::boolean(FieldId f) const
{
    requireType(f, FieldType::Boolean);
    return typedRead<bool>(value(f));
}

void Record::setText(FieldId f, std::string value)
{
    setValue(f, FieldValue(std::in_place_type<std::string>, std::move(value)));
}

void Record::setInteger(FieldId f, int value)
{
    setValue(f, FieldValue(std::in_place_type<int>, value));
}

void Record::setBoolean(FieldId f, bool value)
{
    setValue(f, FieldValue(std::in_place_type<bool>, value));
}

void Record::setValue(FieldId f, FieldValue value)
{
    // The variant's index is taken as the FieldType: an int has index 1, which is
    // FieldType::Integer. Reordering either list alone would break this. A mismatch throws before
    // the assignment, so the old value stays.
    requireType(f, static_cast<FieldType>(value.index()));
    values_.at(f.index) = std::move(value);
}

void Record::assignSetFields(const Record& changes)
{
    // An unset field in the changes never clears a stored one, but an empty text counts as set and
    // overwrites.
    for (std::size_t i = 0; i < kRecordFieldCount; ++i)
        if (changes.values_[i]) values_[i] = changes.values_[i];
}

std::string chipRecordId(std::span<const std::uint8_t> image)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The last byte read is at 0xD4 (212), so 212 bytes are refused and 213 are enough.
    if (image.size() <= 0xD4) throw std::out_of_range("memory image too short for the chip identity");
    std::string id;
    for (std::size_t address = 0xD1; address <= 0xD4; ++address) {
        const std::uint8_t byte = image[address];
        // High half first, with zeros kept: byte 0x0A gives "0A", so the ID always has eight
        // characters.
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0x0F];
    }
    return id;
}

Record initialCalibrationRecord()
{
    Record r{std::string(kCalibrationRecordId)};
    r.setInteger(field("输出类型"), 1);  // "电流"
    r.setText(field("电压输出低"), "0");
    r.setText(field("电压输出高"), "5");
    r.setText(field("电流输出低"), "4");
    r.setText(field("电流输出高"), "20");
    r.setInteger(field("温度点数"), 0);  // one temperature point
    r.setInteger(field("压力点数"), 0);  // two pressure points
    // The point fields are set to empty text, not left unset, so saving this record over an
    // existing one blanks its old points.
    for (int j = 0; j < 4; ++j) {
        r.setText(indexedField("压力标准值", j), "");
        for (const char* row : {"P_ADC0_", "P_ADC1_", "P_ADC2_"}) r.setText(indexedField(row, j), "");
    }
    for (int k = 0; k < 3; ++k) {
        r.setText(indexedField("温度标准值", k), "");
        r.setText(indexedField("温度ADC", k), "");
    }
    r.setBoolean(field("SENSOR_I"), true);  // constant-current excitation
    r.setBoolean(field("SENSOR_V"), false);
    r.setInteger(field("REF"), 0);     // "4.0"
    r.setInteger(field("IEXC1"), 15);  // "750uA", recommended for current output
    r.setInteger(field("IEXC2"), 15);  // "外置电阻产生IEXC1"
    r.setInteger(field("P_PGA"), 0);   // gain 1
    r.setInteger(field("P_OSR"), 0);   // "2.4kHz", the list's start-up default
    r.setInteger(field("TEMP_SEL"), 0);  // "内部"
    r.setInteger(field("T_PGA"), 0);     // "1X"
    r.setInteger(field("T_OSR"), 0);     // "2.4kHz"
    r.setInteger(field("H_LAMP"), 32);   // 22.500 mA
    r.setInteger(field("L_LAMP"), 75);   // 3.516 mA
    r.setText(field("EEPROM"), "");
    return r;
}

}  // namespace rm::records
