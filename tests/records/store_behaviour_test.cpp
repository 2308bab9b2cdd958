// The same behaviour from every record store: the in-memory one and the
// encrypted database.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/memory_record_store.h"
#include "temp_folder.h"

namespace {

// Runs one set of typed tests against two backends, so both stores must give the same save and
// load results. A backend supplies open(), a usable store, and closed(), one that must refuse
// work. The fixture calls open() before each test, and the test bodies then work only through the
// RecordStore interface. fullRecord() depends on nothing but the ID, so a test can rebuild the
// expected record at any point instead of keeping a copy.
constexpr const char* kPassword = "test password";

struct MemoryBackend {
    std::unique_ptr<rm::records::RecordStore> open() { return std::make_unique<rm::records::MemoryRecordStore>(); }
    std::unique_ptr<rm::records::RecordStore> closed() { return std::make_unique<rm::records::MemoryRecordStore>(false); }
};

struct SqlCipherBackend {
    TempFolder dir;
    std::unique_ptr<rm::records::RecordStore> open()
    {
        const std::string path = dir.file("GW700.dll");
        const rm::records::CreateOutcome made = rm::records::createRecordDatabase(path, kPassword, rm::records::Record{}, false);
        // An ASSERT cannot be used in a function that returns a value, so a failed creation is
        // only recorded here; the isOpen() check in SetUp() decides whether the test goes on.
        EXPECT_EQ(made.result, rm::records::CreateResult::Created) << made.error;
        return std::make_unique<rm::records::SqlCipherRecordStore>(path, kPassword);
    }
    std::unique_ptr<rm::records::RecordStore> closed()
    {
        // Nothing here creates absent.dll, and the password is the usual one, so the missing file
        // is what keeps this store from opening.
        return std::make_unique<rm::records::SqlCipherRecordStore>(dir.file("absent.dll"), kPassword);
    }
};

// A record with every field set, each to a value of its own.
rm::records::Record fullRecord(const std::string& id)
{
    rm::records::Record r{id};
    for (std::size_t i = 0; i < rm::records::kRecordFieldCount; ++i) {
        const rm::records::FieldId f{i};
        switch (f.type()) {
        case rm::records::FieldType::Text: r.setText(f, std::string(f.name()) + " 值 " + std::to_string(i)); break;
        // The offset brings negative numbers and zero into range: index 0 would give -3 and index
        // 3 would give 0.
        case rm::records::FieldType::Integer: r.setInteger(f, static_cast<int>(i) - 3); break;
        case rm::records::FieldType::Boolean: r.setBoolean(f, i % 2 == 0); break;
        }
    }
    return r;
}

template <typename Backend>
class RecordStoreBehaviour : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = backend.open();
        // A fatal failure in SetUp() skips the test body, so the tests can use store without
        // checking it again.
        ASSERT_TRUE(store->isOpen());
    }
    // Members are destroyed in reverse order, so backend must stay above store: the store goes
    // first, while the folder holding its file still exists.
    Backend backend;
    std::unique_ptr<rm::records::RecordStore> store;
};

using Backends = ::testing::Types<MemoryBackend, SqlCipherBackend>;
class BackendNames {
public:
    // Supplies the suffix in names such as RecordStoreBehaviour/Memory. Any type but MemoryBackend
    // is called SqlCipher, so a third backend needs its own branch.
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, MemoryBackend> ? "Memory" : "SqlCipher";
    }
};
TYPED_TEST_SUITE(RecordStoreBehaviour, Backends, BackendNames);

TYPED_TEST(RecordStoreBehaviour, FullRecordRoundTrip)
{
    const rm::records::Record saved = fullRecord("1");
    ASSERT_TRUE(this->store->save(saved));
    EXPECT_EQ(this->store->load("1"), saved);
    EXPECT_FALSE(this->store->load("2"));
    EXPECT_FALSE(this->store->load(""));
}

TYPED_TEST(RecordStoreBehaviour, SaveWritesOnlyTheFieldsItCarries)
{
    const auto eeprom = rm::records::field("EEPROM");
    const auto outputType = rm::records::field("输出类型");
    ASSERT_TRUE(this->store->save(fullRecord("1")));

    // A backup with no output target marked, and a chip's record written
    // over an existing one without "EEPROM": the stored values stay.
    rm::records::Record update = fullRecord("1");
    update.clear(eeprom);
    update.clear(outputType);
    update.setText(rm::records::field("电流输出低"), "3.9");
    update.setBoolean(rm::records::field("SENSOR_I"), false);
    ASSERT_TRUE(this->store->save(update));

    // This snapshot is also the baseline for the checks further down, which show that saving other
    // records leaves record 1 alone.
    const auto loaded = this->store->load("1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->text(eeprom), fullRecord("1").text(eeprom));
    EXPECT_EQ(loaded->integer(outputType), fullRecord("1").integer(outputType));
    EXPECT_EQ(loaded->text(rm::records::field("电流输出低")), "3.9");
    EXPECT_EQ(loaded->boolean(rm::records::field("SENSOR_I")), false);

    // A new chip's record without "EEPROM" has none; the calibration record
    // is not touched.
    rm::records::Record chip = fullRecord("0A1BC2FF");
    chip.clear(eeprom);
    ASSERT_TRUE(this->store->save(chip));
    EXPECT_EQ(this->store->load("0A1BC2FF"), chip);
    EXPECT_EQ(this->store->load("1"), loaded);

    // A record carrying nothing but its ID adds a bare record and changes
    // nothing of an existing one.
    ASSERT_TRUE(this->store->save(rm::records::Record{"1"}));
    EXPECT_EQ(this->store->load("1"), loaded);
    ASSERT_TRUE(this->store->save(rm::records::Record{"bare"}));
    EXPECT_EQ(this->store->load("bare"), rm::records::Record{"bare"});
}

TYPED_TEST(RecordStoreBehaviour, TextsAndIdsAreStoredVerbatim)
{
    const std::string hostile = "1'; DROP TABLE beifen;--";
    const std::string odd = "\"quoted\" 'single' back\\slash\nline % _ ? ?1 :x @y $z 电流";

    rm::records::Record r{hostile};
    r.setText(rm::records::field("电压输出低"), hostile);
    r.setText(rm::records::field("电压输出高"), odd);
    r.setText(rm::records::field("EEPROM"), "");
    ASSERT_TRUE(this->store->save(r));
    ASSERT_TRUE(this->store->save(fullRecord("1")));

    EXPECT_EQ(this->store->load(hostile), r);
    EXPECT_EQ(this->store->load("1"), fullRecord("1"));  // the table is still there
    // Pasted into a query as text, this ID would turn the condition into ID = '1' OR '1'='1' and
    // match every row; as a plain value it matches none, although record 1 exists.
    EXPECT_FALSE(this->store->load("1' OR '1'='1"));
    EXPECT_EQ(this->store->load(hostile)->text(rm::records::field("EEPROM")), "");  // empty, not missing
}

TYPED_TEST(RecordStoreBehaviour, EmptyIdIsRefused)
{
    // Every field is set, so the empty ID is the only thing that sets this record apart from those
    // saved above.
    EXPECT_FALSE(this->store->save(fullRecord("")));
    EXPECT_FALSE(this->store->load(""));
}

TYPED_TEST(RecordStoreBehaviour, StoreThatIsNotOpenRefusesEverything)
{
    const std::unique_ptr<rm::records::RecordStore> closed = this->backend.closed();
    EXPECT_FALSE(closed->isOpen());
    EXPECT_FALSE(closed->save(fullRecord("1")));
    EXPECT_FALSE(closed->load("1"));
}

}  // namespace
