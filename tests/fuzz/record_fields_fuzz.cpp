// The backup record's fields through the encrypted store: any record the
// program saves loads back as it was; a row with any values of any storage
// class (written by another program, or an older one) loads without harm,
// each field set only with a value that fits its type; the memory-image
// snapshot text splits and rebuilds exactly.
//
// Input, read from the front (missing bytes read as 0):
//   mode    value % 3: 0 save and load, 1 a foreign row, 2 the snapshot text
//   id      counted text
//   fields  for each field of the table, in order, a kind byte and its value:
//           save and load: bit 0 set; a text is counted, an integer four
//           bytes, a boolean bit 1 of the kind;
//           a foreign row: kind % 5 is NULL, an 8-byte integer, an 8-byte
//           real, counted text or a counted blob
//   snapshot a counted memory image, then the rest as a snapshot text
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/eeprom_snapshot.h"
#include "records/store/record.h"

namespace {

namespace fs = std::filesystem;

// A raw key (SQLCipher's x'...' form), so that opening skips the key
// derivation, which would take seconds of each short run.
constexpr const char* kPassword = "x'00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF'";

// One database for the whole run, in memory-backed storage when the machine
// has it: the store under test, and a second plain connection that writes
// rows the way another program could.
struct Database {
    fs::path folder;
    std::unique_ptr<rm::records::SqlCipherRecordStore> store;
    sqlite3* raw = nullptr;

    Database()
    {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        folder = base / ("rm38-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::string path = (folder / "GW700.dll").string();
        const rm::records::CreateOutcome made = rm::records::createRecordDatabase(path, kPassword, rm::records::initialCalibrationRecord(), true);
        FUZZ_CHECK(made.result == rm::records::CreateResult::Created);
        store = std::make_unique<rm::records::SqlCipherRecordStore>(path, kPassword);
        FUZZ_CHECK(store->isOpen());
        FUZZ_CHECK(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
        FUZZ_CHECK(sqlite3_key(raw, kPassword, static_cast<int>(std::strlen(kPassword))) == SQLITE_OK);
        FUZZ_CHECK(sqlite3_exec(raw, "PRAGMA cipher_compatibility = 4", nullptr, nullptr, nullptr) == SQLITE_OK);
        sqlite3_busy_timeout(raw, 2000);
        exec("PRAGMA synchronous = OFF");
    }
    ~Database()
    {
        store.reset();
        sqlite3_close_v2(raw);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void exec(const char* sql) { FUZZ_CHECK(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK); }
};

Database& database()
{
    static Database db;
    return db;
}

std::int64_t int64Of(rmfuzz::ByteReader& in)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | in.byte();
    return static_cast<std::int64_t>(v);
}

std::string quotedName(std::string_view name)
{
    return "\"" + std::string(name) + "\"";  // the table's own names hold no quote
}

void saveAndLoad(rmfuzz::ByteReader& in)
{
    Database& db = database();
    rm::records::Record record{in.counted()};
    for (std::size_t i = 0; i < rm::records::kRecordFieldCount; ++i) {
        const rm::records::FieldId f{i};
        const std::uint8_t kind = in.byte();
        if (!(kind & 1)) continue;
        switch (f.type()) {
        case rm::records::FieldType::Text: record.setText(f, in.counted()); break;
        case rm::records::FieldType::Integer: record.setInteger(f, static_cast<int>(static_cast<std::uint32_t>(int64Of(in) >> 32))); break;
        case rm::records::FieldType::Boolean: record.setBoolean(f, kind & 2); break;
        }
    }
    db.exec("DELETE FROM beifen");
    const bool saved = db.store->save(record);
    FUZZ_CHECK(saved == !record.id().empty());
    if (!saved) return;
    const std::optional<rm::records::Record> loaded = db.store->load(record.id());
    FUZZ_CHECK(loaded && *loaded == record);
    // Saving again changes nothing.
    FUZZ_CHECK(db.store->save(record) && db.store->load(record.id()) == record);
}

void foreignRow(rmfuzz::ByteReader& in)
{
    Database& db = database();
    const std::string id = in.counted();
    std::string sql = "INSERT INTO beifen (ID";
    std::string values = "?1";
    for (std::size_t i = 0; i < rm::records::kRecordFieldCount; ++i) {
        sql += ", " + quotedName(rm::records::kRecordFields[i].name);
        values += ", ?" + std::to_string(i + 2);
    }
    sql += ") VALUES (" + values + ")";
    db.exec("DELETE FROM beifen");
    sqlite3_stmt* insert = nullptr;
    FUZZ_CHECK(sqlite3_prepare_v2(db.raw, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK);
    sqlite3_bind_text64(insert, 1, id.data(), id.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    for (std::size_t i = 0; i < rm::records::kRecordFieldCount; ++i) {
        const int p = static_cast<int>(i) + 2;
        switch (in.byte() % 5) {
        case 0: sqlite3_bind_null(insert, p); break;
        case 1: sqlite3_bind_int64(insert, p, int64Of(in)); break;
        case 2: {
            const std::int64_t bits = int64Of(in);
            double real;
            std::memcpy(&real, &bits, sizeof real);
            sqlite3_bind_double(insert, p, real);  // NaN is stored as NULL
            break;
        }
        case 3: {
            const std::string t = in.counted();
            sqlite3_bind_text64(insert, p, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default: {
            const std::string b = in.counted();
            sqlite3_bind_blob64(insert, p, b.data(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    FUZZ_CHECK(sqlite3_step(insert) == SQLITE_DONE);
    sqlite3_finalize(insert);

    const std::optional<rm::records::Record> loaded = db.store->load(id);
    FUZZ_CHECK(loaded && loaded->id() == id);

    // What the row holds, as stored.
    sqlite3_stmt* select = nullptr;
    FUZZ_CHECK(sqlite3_prepare_v2(db.raw, "SELECT * FROM beifen", -1, &select, nullptr) == SQLITE_OK);
    FUZZ_CHECK(sqlite3_step(select) == SQLITE_ROW);
    for (std::size_t i = 0; i < rm::records::kRecordFieldCount; ++i) {
        const rm::records::FieldId f{i};
        const int c = static_cast<int>(i) + 1;
        const int storage = sqlite3_column_type(select, c);
        const std::optional<rm::records::FieldValue>& v = loaded->value(f);
        if (storage == SQLITE_NULL) {
            FUZZ_CHECK(!v);
            continue;
        }
        const sqlite3_int64 number = storage == SQLITE_INTEGER ? sqlite3_column_int64(select, c) : 0;
        switch (f.type()) {
        case rm::records::FieldType::Text: {
            FUZZ_CHECK(v.has_value());
            if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, c));
                const std::string stored(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(select, c)));
                FUZZ_CHECK(std::get<std::string>(*v) == stored);
            }
            break;
        }
        case rm::records::FieldType::Integer:
            if (storage == SQLITE_INTEGER && number >= INT32_MIN && number <= INT32_MAX)
                FUZZ_CHECK(v && std::get<int>(*v) == number);
            else
                FUZZ_CHECK(!v);
            break;
        case rm::records::FieldType::Boolean:
            if (storage == SQLITE_INTEGER)
                FUZZ_CHECK(v && std::get<bool>(*v) == (number != 0));
            else
                FUZZ_CHECK(!v);
            break;
        }
    }
    FUZZ_CHECK(sqlite3_step(select) == SQLITE_DONE);
    sqlite3_finalize(select);
}

void snapshot(rmfuzz::ByteReader& in)
{
    const std::string image = in.counted();
    const std::vector<std::uint8_t> bytes(image.begin(), image.end());
    const std::vector<std::string> entries = rm::records::eepromSnapshotEntries(rm::records::eepromSnapshotText(bytes));
    FUZZ_CHECK(entries.size() == rm::records::kEepromSnapshotBytes + 1 && entries.back().empty());
    for (std::size_t a = 0; a < rm::records::kEepromSnapshotBytes; ++a)
        FUZZ_CHECK(entries[a] == std::to_string(a < bytes.size() ? bytes[a] : 0));
    if (bytes.size() > 0xD4) {
        const std::string id = rm::records::chipRecordId(bytes);
        FUZZ_CHECK(id.size() == 8 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    }

    const std::string text = in.rest();
    const std::vector<std::string> pieces = rm::records::eepromSnapshotEntries(text);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? "," : "") + pieces[i];
    FUZZ_CHECK(joined == text);
    FUZZ_CHECK(pieces.size() == static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rmfuzz::ByteReader in(data, size);
    switch (in.byte() % 3) {
    case 0: saveAndLoad(in); break;
    case 1: foreignRow(in); break;
    default: snapshot(in); break;
    }
    return 0;
}
