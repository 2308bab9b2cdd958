// "备份数据" and "读取备份" on the program bench: the calibration page and
// the memory image snapshot into record "1" and back.
#include <gtest/gtest.h>

#include "ui/control_array.h"
#include "fixtures/program_bench.h"
#include "records/backup.h"
#include "records/store/eeprom_snapshot.h"
#include "records/store/record_store.h"

namespace {

using rm::records::field;
using rm::ui::TextBox;

// The bench is a member, so it is built before the constructor body starts it up, and each test
// gets a started program of its own. Tests drive the page through its controls and use store() to
// seed or inspect the records behind the buttons.
struct Backup : ::testing::Test {
    Backup() { bench.startUp(); }
    rm::records::RecordStore& store() { return *bench.main->records(); }
    TextBox& cell(const char* array, int j) { return bench.form().array<TextBox>(array)[j]; }
    rmtest::ProgramBench bench;
};

// Sets one value of each kind, backs up, spoils the values, then restores. What is spoiled but
// must not come back matters as much as what must.
TEST_F(Backup, RoundTripOfThePageAndTheDacTrims)
{
    bench.button("Command_dianliu").click();
    bench.box("Text_bs_ajh").setText("20.5");
    cell("Text_temp_1", 3).setText("123456");
    cell("Text_tem_sj", 2).setText("60");
    bench.list("Combo_CLAMPH").setListIndex(32);
    bench.get<rm::ui::OptionButton>("Option_jl_v").click();
    bench.image()[0xC5] = 0x12;
    bench.image()[0xC8] = 0xEE;
    // Offset 255 gets a value only to show that the snapshot stops at offset 254.
    bench.image()[0xFF] = 0x77;
    bench.button("Command_jmbf").click();

    const auto saved = store().load("1");
    ASSERT_TRUE(saved);
    // 1 follows from the Command_dianliu click at the start of the test.
    EXPECT_EQ(saved->integer(field("输出类型")), 1);
    EXPECT_EQ(saved->text(field("电流输出高")), "20.5");
    EXPECT_EQ(saved->text(field("P_ADC1_3")), "123456");
    EXPECT_EQ(saved->text(field("温度标准值2")), "60");
    EXPECT_EQ(saved->integer(field("H_LAMP")), 32);
    EXPECT_EQ(saved->boolean(field("SENSOR_V")), true);
    EXPECT_EQ(saved->boolean(field("SENSOR_I")), false);
    const auto entries = rm::records::eepromSnapshotEntries(*saved->text(field("EEPROM")));
    // Splitting on 255 commas gives 256 pieces, the last one being the empty text after the final
    // comma.
    ASSERT_EQ(entries.size(), 256u) << "255 bytes, each followed by a comma; never 0xFF";
    // Entries are decimal and indexed by byte offset: 0xC5 is 197 and its 0x12 reads "18"; 0xC8 is
    // 200 and its 0xEE reads "238".
    EXPECT_EQ(entries[197], "18");
    EXPECT_EQ(entries[200], "238");

    // The page and the image change; "读取备份" restores the page and the four trims only.
    bench.box("Text_bs_ajh").setText("1");
    cell("Text_temp_1", 3).setText("");
    bench.list("Combo_CLAMPH").setListIndex(0);
    bench.image()[0xC5] = 0;
    bench.image()[0xC8] = 0;
    // This offset lies outside the trims 0xC5 to 0xC8, so the restore must leave the new 0x55 in
    // place.
    bench.image()[0x90] = 0x55;
    // The result is dropped on purpose: commands sent up to here must not count as traffic of the
    // restore checked below.
    bench.newCommands();
    bench.button("Command_bf_rd").click();
    EXPECT_EQ(cell("Text_temp_1", 3).text(), "123456");
    EXPECT_EQ(cell("Text_tem_sj", 2).text(), "60");
    EXPECT_EQ(bench.list("Combo_CLAMPH").listIndex(), 32);
    EXPECT_EQ(bench.list("Combo_CLAMPH").text(), "22.500");
    EXPECT_EQ(bench.image()[0xC5], 0x12);
    EXPECT_EQ(bench.image()[0xC8], 0xEE);
    EXPECT_EQ(bench.image()[0x90], 0x55);
    const auto commands = bench.newCommands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "VER"), commands.end()) << "连接RM38 after the load";
    for (const auto& c : commands) EXPECT_EQ(c.rfind("OWIW", 0), std::string::npos) << "nothing written to the chip";
}

// The record is seeded with 3 first, so a backup that wrote a default type when no target is
// marked would show.
TEST_F(Backup, NoMarkedTargetKeepsTheStoredOutputType)
{
    rm::records::Record r{"1"};
    r.setInteger(field("输出类型"), 3);
    store().save(r);
    ASSERT_FALSE(bench.links().targets().anyTargetMarked());
    bench.button("Command_jmbf").click();
    EXPECT_EQ(store().load("1")->integer(field("输出类型")), 3);
}

TEST_F(Backup, ShortSnapshotOrMissingFieldsLeaveWhatTheyHaveNoValueFor)
{
    rm::records::Record r{"1"};
    r.setText(field("EEPROM"), std::string(200 * 2, ',').replace(0, 3, "9,,"));  // 200 entries... and one empty
    r.setText(field("温度标准值0"), "25");
    store().save(r);
    bench.image()[0xC5] = 0x21;
    cell("Text_tem_sj", 1).setText("40");
    bench.button("Command_bf_rd").click();
    // The snapshot has no number at entry 197, so the byte set before the load survives.
    EXPECT_EQ(bench.image()[0xC5], 0x21);
    EXPECT_EQ(cell("Text_tem_sj", 0).text(), "25");
    EXPECT_EQ(cell("Text_tem_sj", 1).text(), "40") << "a field the record lacks is skipped";

    // 201 entries, the trims empty or not numbers: those bytes stay too.
    std::string snapshot;
    // 201 entries end exactly at index 200, the last trim. Entry 197 is "x", 198 is empty, and 199
    // and 200 are "3", so each trim is judged separately: 0xC5 keeps 0x21, 0xC6 keeps 0x44, 0xC7
    // and 0xC8 become 3.
    for (int k = 0; k < 201; ++k) snapshot += (k == 197 ? "x" : k == 198 ? "" : "3") + std::string(",");
    r.setText(field("EEPROM"), snapshot);
    store().save(r);
    bench.image()[0xC6] = 0x44;
    bench.button("Command_bf_rd").click();
    EXPECT_EQ(bench.image()[0xC5], 0x21);
    EXPECT_EQ(bench.image()[0xC6], 0x44);
    EXPECT_EQ(bench.image()[0xC7], 3);
    EXPECT_EQ(bench.image()[0xC8], 3);
}

// Hands out a non-null store that was never opened, so the buttons meet the failure in the store's
// own calls and not through a null pointer.
class FailingDatabase final : public rm::workflow::Database {
public:
    rm::records::RecordStore* store() override { return &store_; }

private:
    rm::records::UnopenedRecordStore store_{"gone"};
};

TEST_F(Backup, FailedDatabaseIsReportedInTheStatusBar)
{
    FailingDatabase database;
    bench.links().allowStandIns();
    // The cast passes the object under its interface type, so provide() sees a Database and not
    // the derived class.
    bench.links().provide(static_cast<rm::workflow::Database&>(database));
    bench.button("Command_jmbf").click();
    EXPECT_EQ(bench.status(), rm::records::kStatusBackupFailed);
    cell("Text_tem_sj", 0).setText("33");
    bench.button("Command_bf_rd").click();  // nothing to load: the page stays
    EXPECT_EQ(cell("Text_tem_sj", 0).text(), "33");
}

// The key is computed again from the image after saving, so the image bytes that form the identity
// must not change between the save and the load.
TEST_F(Backup, ChipRecordsAreKeyedByTheChipIdentity)
{
    bench.button("Command_dianliu").click();
    bench.button("Command_WR_ACT").click();
    cell("Text_ds", 2).setText("12.000");
    EXPECT_EQ(bench.links().chipRecords().saveChipRecord(), "");
    const auto r = store().load(rm::records::chipRecordId(bench.image().bytes()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(field("压力标准值2")), "12.000");
    EXPECT_EQ(r->integer(field("输出类型")), 1);
    // Unlike the backup in record "1", a chip record holds page values without the memory
    // snapshot.
    EXPECT_FALSE(r->has(field("EEPROM")));
}

}  // namespace
