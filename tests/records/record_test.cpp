/*
 * Checks the record layer without opening a database: the table of fields, typed values in a
 * `Record`, the id and the text derived from a 256-byte image, the first record, and where the
 * database path and password come from. Fields are looked up by name with `field`, `findField` or
 * `indexedField`, and the id found is what the getters and setters of a `Record` take. The two
 * password tests depend on state outside the objects, an environment variable and a `db.key` file
 * in a temporary folder, so each scope fixes the variable before it asks for the password.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "records/store/database_settings.h"
#include "records/store/eeprom_snapshot.h"
#include "records/store/record.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace {

using rm::records::FieldType;

// The list samples the numbered families, while the count and the set of names below cover the
// whole table. A column added or removed therefore changes the count even if it is not listed
// here.
TEST(RecordFields, EveryFieldOfTheTableOnceWithItsType)
{
    struct Expected {
        const char* name;
        FieldType type;
    };
    // The table's columns besides the key, as the calibration page uses them.
    const Expected expected[] = {
        {"输出类型", FieldType::Integer}, {"电压输出低", FieldType::Text}, {"电压输出高", FieldType::Text},
        {"电流输出低", FieldType::Text}, {"电流输出高", FieldType::Text}, {"温度点数", FieldType::Integer},
        {"压力点数", FieldType::Integer}, {"压力标准值0", FieldType::Text}, {"压力标准值3", FieldType::Text},
        {"P_ADC0_0", FieldType::Text}, {"P_ADC1_3", FieldType::Text}, {"P_ADC2_2", FieldType::Text},
        {"温度标准值2", FieldType::Text}, {"温度ADC0", FieldType::Text}, {"温度ADC2", FieldType::Text},
        {"SENSOR_I", FieldType::Boolean}, {"SENSOR_V", FieldType::Boolean}, {"REF", FieldType::Integer},
        {"IEXC1", FieldType::Integer}, {"IEXC2", FieldType::Integer}, {"P_PGA", FieldType::Integer},
        {"P_OSR", FieldType::Integer}, {"TEMP_SEL", FieldType::Integer}, {"T_PGA", FieldType::Integer},
        {"T_OSR", FieldType::Integer}, {"H_LAMP", FieldType::Integer}, {"L_LAMP", FieldType::Integer},
        {"EEPROM", FieldType::Text},
    };
    for (const Expected& e : expected) {
        const auto f = rm::records::findField(e.name);
        // Stops the test on an unknown name, because the next line dereferences the result.
        ASSERT_TRUE(f) << e.name;
        EXPECT_EQ(f->type(), e.type) << e.name;
    }
    // 1 + 4 + 2 + 4 + 12 + 3 + 3 + 2 + 10 + 1 fields, all names distinct.
    EXPECT_EQ(rm::records::kRecordFieldCount, 42u);
    // A set drops duplicates, so its size equals the field count only if no name occurs twice.
    std::set<std::string_view> names;
    for (const auto& f : rm::records::kRecordFields) names.insert(f.name);
    EXPECT_EQ(names.size(), rm::records::kRecordFieldCount);
    // The key column is not a field, so a lookup by its name finds nothing. The pressure points
    // are numbered 0 to 3, which makes 4 the first index past the end.
    EXPECT_FALSE(rm::records::findField(rm::records::kRecordKeyField));
    EXPECT_FALSE(rm::records::findField("压力标准值4"));
}

TEST(RecordFields, IndexedNamesAreStemAndDecimalIndex)
{
    EXPECT_EQ(rm::records::indexedField("压力标准值", 0).name(), "压力标准值0");
    EXPECT_EQ(rm::records::indexedField("P_ADC1_", 3).name(), "P_ADC1_3");
    EXPECT_EQ(rm::records::indexedField("温度ADC", 2).name(), "温度ADC2");
    // Both ways of lookup must give the same id, since callers mix them on one record.
    EXPECT_EQ(rm::records::indexedField("温度ADC", 2), rm::records::field("温度ADC2"));
    // Temperature has three points, 0 to 2. Unlike `findField`, which returns an empty result,
    // `indexedField` throws, both for an index past the end and for a stem that no column has.
    EXPECT_THROW(rm::records::indexedField("温度ADC", 3), std::out_of_range);
    EXPECT_THROW(rm::records::indexedField("P_ADC3_", 0), std::out_of_range);
}

TEST(Record, TypedAccessRefusesTheWrongType)
{
    rm::records::Record r{"1"};
    // A field that was never set reads as empty and does not throw; only a wrong type throws.
    EXPECT_FALSE(r.integer(rm::records::field("H_LAMP")));
    r.setInteger(rm::records::field("H_LAMP"), -1);
    r.setBoolean(rm::records::field("SENSOR_V"), false);
    r.setText(rm::records::field("EEPROM"), "24,");
    EXPECT_EQ(r.integer(rm::records::field("H_LAMP")), -1);
    // Compared with `false` instead of tested for truth, so that a stored false is told apart from
    // a field never set.
    EXPECT_EQ(r.boolean(rm::records::field("SENSOR_V")), false);
    EXPECT_EQ(r.text(rm::records::field("EEPROM")), "24,");

    EXPECT_THROW(r.text(rm::records::field("H_LAMP")), std::logic_error);
    EXPECT_THROW(r.setInteger(rm::records::field("SENSOR_I"), 1), std::logic_error);
    EXPECT_THROW(r.setBoolean(rm::records::field("REF"), true), std::logic_error);
    // The untyped setter checks as well: the integer 4 is refused by a text field. The check after
    // it shows that a refused value leaves the field unset.
    EXPECT_THROW(r.setValue(rm::records::field("电流输出低"), rm::records::FieldValue(std::in_place_type<int>, 4)), std::logic_error);
    EXPECT_FALSE(r.has(rm::records::field("电流输出低")));
}

// Only fields set in `changes` are copied. The type goes from 3 to 0, so zero counts as a set
// value; the EEPROM text, unset in `changes`, survives; the id "other" is not taken over.
TEST(Record, AssignSetFieldsKeepsTheOthers)
{
    rm::records::Record stored{"1"};
    stored.setText(rm::records::field("EEPROM"), "1,2,");
    stored.setInteger(rm::records::field("输出类型"), 3);
    rm::records::Record changes{"other"};
    changes.setInteger(rm::records::field("输出类型"), 0);
    changes.setText(rm::records::field("电流输出低"), "4");
    stored.assignSetFields(changes);
    EXPECT_EQ(stored.id(), "1");
    EXPECT_EQ(stored.text(rm::records::field("EEPROM")), "1,2,");
    EXPECT_EQ(stored.integer(rm::records::field("输出类型")), 0);
    EXPECT_EQ(stored.text(rm::records::field("电流输出低")), "4");
}

TEST(ChipRecordId, FourIdentityBytesAsUpperCaseHexPairs)
{
    // The id comes from 0xD1 to 0xD4. The bytes on either side, 0xD0 and 0xD5, are filled too, so
    // that a range shifted by one would show in the text. 0x0A must come out as "0A", with its
    // leading zero.
    std::array<std::uint8_t, 256> image{};
    image[0xD0] = 0x11;
    image[0xD1] = 0x0A;
    image[0xD2] = 0x1B;
    image[0xD3] = 0xC2;
    image[0xD4] = 0xFF;
    image[0xD5] = 0x22;
    EXPECT_EQ(rm::records::chipRecordId(image), "0A1BC2FF");
    image.fill(0);
    EXPECT_EQ(rm::records::chipRecordId(image), "00000000");
    // The first 0xD4 bytes end at offset 0xD3, one short of the last identity byte, so the image
    // is refused and no shorter id is made.
    EXPECT_THROW(rm::records::chipRecordId(std::span(image).first(0xD4)), std::out_of_range);
}

TEST(EepromSnapshot, DecimalBytesEachFollowedByACommaWithoutTheLastByte)
{
    std::array<std::uint8_t, 256> image{};
    image[0] = 24;
    std::string expected = "24,";
    // One entry for byte 0 and 254 zeros make 255 entries out of 256 bytes.
    for (int i = 0; i < 254; ++i) expected += "0,";
    EXPECT_EQ(rm::records::eepromSnapshotText(image), expected);

    image[1] = 255;
    // Offsets and values are decimal in the text: 0xC5 is entry 197 and 0x12 reads "18"; 0xFE is
    // entry 254, the last byte included.
    image[0xC5] = 0x12;
    image[0xFE] = 7;
    image[0xFF] = 99;  // never part of the snapshot
    const std::vector<std::string> entries = rm::records::eepromSnapshotEntries(rm::records::eepromSnapshotText(image));
    ASSERT_EQ(entries.size(), 256u);  // 255 bytes, then the empty text after the last comma
    EXPECT_EQ(entries[0], "24");
    EXPECT_EQ(entries[1], "255");
    EXPECT_EQ(entries[197], "18");
    EXPECT_EQ(entries[254], "7");
    EXPECT_EQ(entries[255], "");
}

TEST(EepromSnapshot, EntriesSplitAtEveryComma)
{
    using V = std::vector<std::string>;
    // A text with n commas gives n + 1 entries, so an empty text still gives one empty entry, not
    // an empty list.
    EXPECT_EQ(rm::records::eepromSnapshotEntries(""), V{""});
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // of its arguments.
    EXPECT_EQ(rm::records::eepromSnapshotEntries("24,0,"), (V{"24", "0", ""}));
    EXPECT_EQ(rm::records::eepromSnapshotEntries("1,,x"), (V{"1", "", "x"}));
}

TEST(InitialCalibrationRecord, EveryFieldSetForAFreshInstallation)
{
    const rm::records::Record r = rm::records::initialCalibrationRecord();
    EXPECT_EQ(r.id(), "1");
    // Walks the table by index, so a column added later must also get a first value. The lines
    // after it check single values.
    for (std::size_t i = 0; i < rm::records::kRecordFieldCount; ++i)
        EXPECT_TRUE(r.has(rm::records::FieldId{i})) << rm::records::kRecordFields[i].name;
    EXPECT_EQ(r.integer(rm::records::field("输出类型")), 1);
    EXPECT_EQ(r.text(rm::records::field("电流输出低")), "4");
    EXPECT_EQ(r.text(rm::records::field("电流输出高")), "20");
    EXPECT_EQ(r.text(rm::records::field("电压输出低")), "0");
    EXPECT_EQ(r.text(rm::records::field("电压输出高")), "5");
    EXPECT_EQ(r.boolean(rm::records::field("SENSOR_I")), true);
    EXPECT_EQ(r.boolean(rm::records::field("SENSOR_V")), false);
    EXPECT_EQ(r.integer(rm::records::field("H_LAMP")), 32);
    EXPECT_EQ(r.integer(rm::records::field("L_LAMP")), 75);
    // Set to an empty text, which `has` counts as set; an unset field would not compare equal.
    EXPECT_EQ(r.text(rm::records::field("P_ADC0_0")), "");
    EXPECT_EQ(r.text(rm::records::field("EEPROM")), "");
}

// With or without a slash at the end of the folder, exactly one separator comes before the file
// name.
TEST(DatabaseSettings, PathIsGw700BesideTheProgram)
{
    EXPECT_EQ(rm::records::databasePath("/opt/rm38"), "/opt/rm38/GW700.dll");
    EXPECT_EQ(rm::records::databasePath("/opt/rm38/"), "/opt/rm38/GW700.dll");
}

TEST(DatabaseSettings, PasswordFromVariableThenKeyFileThenDefault)
{
    TempFolder dir;
    // Compared with EXPECT_TRUE so that a failure never prints a password.
    {
        // Removes the variable for this scope in case the environment running the tests has it;
        // otherwise neither the default nor the file would be reached.
        ScopedEnv unset(rm::records::kDatabasePasswordEnv, std::nullopt);
        EXPECT_TRUE(rm::records::databasePassword(dir.str()) == rm::records::defaultDatabasePassword());
        EXPECT_TRUE(rm::records::defaultDatabasePassword() == "RopaVintQuelMasr");  // every existing file depends on it

        // Written in binary so that the carriage return reaches the file on every platform. The
        // stream is a temporary, closed at the end of the statement, before the file is read. The
        // password is the first line without its line ending.
        std::ofstream(dir.file("db.key"), std::ios::binary) << "from file\r\nsecond line\n";
        EXPECT_TRUE(rm::records::databasePassword(dir.str()) == "from file");
    }
    {
        // The key file still exists here, so this shows that the variable goes before it.
        ScopedEnv set(rm::records::kDatabasePasswordEnv, "from variable");
        EXPECT_TRUE(rm::records::databasePassword(dir.str()) == "from variable");
    }
    {
        // An empty variable counts as not set, and the lookup goes on to the key file.
        ScopedEnv empty(rm::records::kDatabasePasswordEnv, "");
        EXPECT_TRUE(rm::records::databasePassword(dir.str()) == "from file");
    }
}

// Blanks around the password are cut and blank lines before it skipped, but a space inside stays:
// "  secret word \t\r\n" gives "secret word". A file with nothing usable gives an empty password
// and a problem, and does not fall back to the default.
TEST(DatabaseSettings, KeyFileIsTrimmedAndAnUnusableOneIsReported)
{
    TempFolder dir;
    ScopedEnv unset(rm::records::kDatabasePasswordEnv, std::nullopt);
    struct Case {
        const char* content;
        const char* password;
        rm::records::KeyFileProblem problem;
    } cases[] = {
        {"  secret word \t\r\n", "secret word", rm::records::KeyFileProblem::None},
        {"\r\n\nsecret\r\nsecond line\n", "secret", rm::records::KeyFileProblem::None},
        {"", "", rm::records::KeyFileProblem::Empty},
        {" \r\n\t\n", "", rm::records::KeyFileProblem::Empty},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.file("db.key"), std::ios::binary | std::ios::trunc) << c.content;
        const rm::records::PasswordSetting setting = rm::records::passwordSetting(dir.str());
        EXPECT_TRUE(setting.password == c.password);  // never printed
        EXPECT_EQ(setting.problem, c.problem);
        EXPECT_TRUE(rm::records::databasePassword(dir.str()) == c.password);
    }
    EXPECT_EQ(rm::records::keyFileProblemText(rm::records::KeyFileProblem::Empty), "密码文件db.key是空的。");

    // A db.key that cannot be read (here a folder of that name).
    std::filesystem::remove(dir.file("db.key"));
    // A folder cannot be read as a file even by root, whom permission bits would not stop.
    std::filesystem::create_directory(dir.file("db.key"));
    const rm::records::PasswordSetting unreadable = rm::records::passwordSetting(dir.str());
    EXPECT_EQ(unreadable.problem, rm::records::KeyFileProblem::Unreadable);
    EXPECT_TRUE(unreadable.password.empty());
    EXPECT_EQ(rm::records::keyFileProblemText(rm::records::KeyFileProblem::Unreadable), "无法读取密码文件db.key。");
}

}  // namespace
