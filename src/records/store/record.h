// The backup record: one row of table "beifen".
//
// The table holds two kinds of record with the same fields: the calibration
// record (ID "1"), which the program writes on "备份数据" and loads at start-up
// and on "读取备份", and one record per calibrated chip, whose ID is the chip
// identity (see chipRecordId) and which is written without "EEPROM".
//
// Every field is listed once, in kRecordFields below; the table definition,
// reads and writes are all derived from that list. A Record holds a value for
// any subset of the fields: a field left unset is not written by a save (an
// existing record keeps its stored value, a new one gets none) and reads back
// unset when the database has no value for it.
//
//   rm::records::Record r{rm::records::kCalibrationRecordId};
//   r.setInteger(rm::records::field("输出类型"), 1);
//   r.setText(rm::records::indexedField("P_ADC1_", 3), "123456");
//   if (auto low = r.text(rm::records::field("电流输出低"))) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rm::records {

inline constexpr std::string_view kRecordTable = "beifen";
inline constexpr std::string_view kRecordKeyField = "ID";  // text, primary key
inline constexpr std::string_view kCalibrationRecordId = "1";

enum class FieldType { Text, Integer, Boolean };

// A field and the control of the calibration page that shows it: a text
// field a text box (a member of a control array when index >= 0), an
// integer field a list's index, a boolean field an option button. A field
// without a control is kept by the program itself.
struct FieldDescriptor {
    std::string_view name;
    FieldType type;
    std::string_view control = {};
    int index = -1;
};

// Every field of the table except the key, in table order. List fields hold
// the list index (-1 when the list had no selection).
inline constexpr auto kRecordFields = std::to_array<FieldDescriptor>({
    {"输出类型", FieldType::Integer},  // output target code 0..5, pressed by the output target
    {"电压输出低", FieldType::Text, "Text_bs_vjl"},
    {"电压输出高", FieldType::Text, "Text_bs_vjh"},
    {"电流输出低", FieldType::Text, "Text_bs_ajl"},
    {"电流输出高", FieldType::Text, "Text_bs_ajh"},
    {"温度点数", FieldType::Integer, "Combo_jz_temnum"},
    {"压力点数", FieldType::Integer, "Combo_jz_ylnum"},
    {"压力标准值0", FieldType::Text, "Text_ds", 0},
    {"压力标准值1", FieldType::Text, "Text_ds", 1},
    {"压力标准值2", FieldType::Text, "Text_ds", 2},
    {"压力标准值3", FieldType::Text, "Text_ds", 3},
    {"P_ADC0_0", FieldType::Text, "Text_temp_0", 0},
    {"P_ADC0_1", FieldType::Text, "Text_temp_0", 1},
    {"P_ADC0_2", FieldType::Text, "Text_temp_0", 2},
    {"P_ADC0_3", FieldType::Text, "Text_temp_0", 3},
    {"P_ADC1_0", FieldType::Text, "Text_temp_1", 0},
    {"P_ADC1_1", FieldType::Text, "Text_temp_1", 1},
    {"P_ADC1_2", FieldType::Text, "Text_temp_1", 2},
    {"P_ADC1_3", FieldType::Text, "Text_temp_1", 3},
    {"P_ADC2_0", FieldType::Text, "Text_temp_2", 0},
    {"P_ADC2_1", FieldType::Text, "Text_temp_2", 1},
    {"P_ADC2_2", FieldType::Text, "Text_temp_2", 2},
    {"P_ADC2_3", FieldType::Text, "Text_temp_2", 3},
    {"温度标准值0", FieldType::Text, "Text_tem_sj", 0},
    {"温度标准值1", FieldType::Text, "Text_tem_sj", 1},
    {"温度标准值2", FieldType::Text, "Text_tem_sj", 2},
    {"温度ADC0", FieldType::Text, "Text_tem_cj", 0},
    {"温度ADC1", FieldType::Text, "Text_tem_cj", 1},
    {"温度ADC2", FieldType::Text, "Text_tem_cj", 2},
    {"SENSOR_I", FieldType::Boolean, "Option_jl_a"},  // "恒流"
    {"SENSOR_V", FieldType::Boolean, "Option_jl_v"},  // "恒压"
    {"REF", FieldType::Integer, "Combo_ref_set"},
    {"IEXC1", FieldType::Integer, "Combo_IEXC1_set"},
    {"IEXC2", FieldType::Integer, "Combo_IEXC2_set"},
    {"P_PGA", FieldType::Integer, "Combo_sp_pga"},
    {"P_OSR", FieldType::Integer, "Combo_odr_p_set"},
    {"TEMP_SEL", FieldType::Integer, "Combo_EXT_TEMP_set"},
    {"T_PGA", FieldType::Integer, "Combo_GAIN_T_set"},
    {"T_OSR", FieldType::Integer, "Combo_ODR_T_set"},
    {"H_LAMP", FieldType::Integer, "Combo_CLAMPH"},
    {"L_LAMP", FieldType::Integer, "Combo_CLAMPL"},
    {"EEPROM", FieldType::Text},  // memory image snapshot, see eeprom_snapshot.h
});

inline constexpr std::size_t kRecordFieldCount = kRecordFields.size();

// A field of the record: its position in kRecordFields.
struct FieldId {
    std::size_t index;
    const FieldDescriptor& descriptor() const { return kRecordFields[index]; }
    std::string_view name() const { return descriptor().name; }
    FieldType type() const { return descriptor().type; }
    bool operator==(const FieldId&) const = default;
};

// The field with this name, or none.
constexpr std::optional<FieldId> findField(std::string_view name)
{
    for (std::size_t i = 0; i < kRecordFieldCount; ++i)
        if (kRecordFields[i].name == name) return FieldId{i};
    return std::nullopt;
}

// The field with this name, checked when compiling: a misspelt name does not
// compile.
consteval FieldId field(std::string_view name)
{
    const std::optional<FieldId> id = findField(name);
    if (!id) throw "no such field in table beifen";
    return *id;
}

// An indexed field: the stem followed by the index in decimal, without
// separator ("压力标准值", 0 → "压力标准值0"; "P_ADC1_", 3 → "P_ADC1_3").
// Throws std::out_of_range when there is no such field.
FieldId indexedField(std::string_view stem, int index);

// The value of one field: text, integer or boolean, as its FieldType says
// (the variant's alternatives are in FieldType order).
using FieldValue = std::variant<std::string, int, bool>;

class Record {
public:
    Record() = default;
    explicit Record(std::string id) : id_(std::move(id)) {}

    const std::string& id() const { return id_; }
    void setId(std::string id) { id_ = std::move(id); }

    // Typed reads: none when the field is unset. Reading a field as another
    // type than its own throws std::logic_error (a programming fault).
    std::optional<std::string> text(FieldId f) const;
    std::optional<int> integer(FieldId f) const;
    std::optional<bool> boolean(FieldId f) const;

    // Typed writes, with the same check.
    void setText(FieldId f, std::string value);
    void setInteger(FieldId f, int value);
    void setBoolean(FieldId f, bool value);

    // Untyped access, for code that walks kRecordFields.
    const std::optional<FieldValue>& value(FieldId f) const { return values_.at(f.index); }
    void setValue(FieldId f, FieldValue value);  // throws std::logic_error on a type mismatch
    bool has(FieldId f) const { return value(f).has_value(); }
    void clear(FieldId f) { values_.at(f.index).reset(); }

    // Copies every field that `changes` has set; the ID stays.
    void assignSetFields(const Record& changes);

    bool operator==(const Record&) const = default;

private:
    std::string id_;
    std::array<std::optional<FieldValue>, kRecordFieldCount> values_{};
};

// The ID of a chip's record: memory image bytes 0xD1, 0xD2, 0xD3 and 0xD4,
// each as two upper-case hexadecimal digits, in that order ("0A1B2C3D").
// The image must hold at least 0xD5 bytes (throws std::out_of_range).
std::string chipRecordId(std::span<const std::uint8_t> image);

// The calibration record of a fresh installation: current output 4..20 mA,
// voltage output 0..5 V, constant-current excitation with the recommended
// settings for current output, the start-up list defaults, no points and no
// memory image snapshot (empty texts).
Record initialCalibrationRecord();

}  // namespace rm::records
