/*
 * Keeps calibration entries and their as-left results in a SQLite database, one parent row each
 * with numbered child rows. append() and appendAsLeft() write parent and children in one
 * transaction and commit last; list() and loadEntry() read inside a read transaction and rebuild
 * the same structures through entryFrom() and readRows(). Later additions live in side tables, so
 * the readers look for such a table first and fall back when it or its row is absent. The column
 * order in the SQL text, the binds and the numbered reads must agree.
 */
#include "sqlcipher_history.h"

#include <optional>
#include <string>

#include <sqlite3.h>

#include "records/sqlcipher/statement.h"

namespace rm::records {

namespace {

using sql::ReadTransaction;
using sql::Stmt;
using sql::tableExists;
using sql::WriteTransaction;

// Every statement is IF NOT EXISTS, so the whole text can run again on a file that has some of the
// tables: it adds the absent ones but never changes the columns of one that exists. A new value
// therefore needs a new table, not a new column here. Several inserts name no columns and rely on
// the order given here.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS calibration_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  chip_id TEXT NOT NULL,
  date_time TEXT NOT NULL,
  edition TEXT NOT NULL,
  kind INTEGER NOT NULL,
  target_code INTEGER NOT NULL,
  target_name TEXT NOT NULL,
  range_low REAL NOT NULL,
  range_high REAL NOT NULL,
  range_unit TEXT NOT NULL,
  full_scale REAL NOT NULL,
  row_count INTEGER NOT NULL,
  column_count INTEGER NOT NULL,
  dac_c5 INTEGER NOT NULL, dac_c6 INTEGER NOT NULL, dac_c7 INTEGER NOT NULL, dac_c8 INTEGER NOT NULL,
  solver_error REAL NOT NULL,
  outcome INTEGER NOT NULL,
  outcome_message TEXT NOT NULL,
  tolerance REAL NOT NULL,
  within_tolerance INTEGER NOT NULL,
  point_count INTEGER NOT NULL,
  coefficient_count INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS calibration_history_chip ON calibration_history (chip_id, id);
CREATE TABLE IF NOT EXISTS calibration_point (
  entry_id INTEGER NOT NULL REFERENCES calibration_history (id),
  seq INTEGER NOT NULL,
  temp_row INTEGER NOT NULL, pressure_col INTEGER NOT NULL,
  temperature REAL NOT NULL, standard REAL NOT NULL,
  padc INTEGER NOT NULL, tadc INTEGER NOT NULL,
  predicted REAL NOT NULL, predicted_error REAL NOT NULL,
  PRIMARY KEY (entry_id, seq));
CREATE TABLE IF NOT EXISTS calibration_coefficient (
  entry_id INTEGER NOT NULL REFERENCES calibration_history (id),
  seq INTEGER NOT NULL,
  name TEXT NOT NULL, address INTEGER NOT NULL, code INTEGER NOT NULL, value REAL NOT NULL,
  PRIMARY KEY (entry_id, seq));
CREATE TABLE IF NOT EXISTS as_left_result (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  entry_id INTEGER NOT NULL REFERENCES calibration_history (id),
  date_time TEXT NOT NULL,
  source INTEGER NOT NULL,
  passed INTEGER NOT NULL,
  point_count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS as_left_point (
  result_id INTEGER NOT NULL REFERENCES as_left_result (id),
  seq INTEGER NOT NULL,
  temp_row INTEGER NOT NULL, pressure_col INTEGER NOT NULL,
  measured REAL NOT NULL, error REAL NOT NULL,
  PRIMARY KEY (result_id, seq));
CREATE TABLE IF NOT EXISTS as_left_judgement (
  result_id INTEGER PRIMARY KEY REFERENCES as_left_result (id),
  verdict INTEGER NOT NULL,
  tolerance REAL NOT NULL,
  uncertainty REAL NOT NULL,
  station TEXT NOT NULL,
  operator TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS range_change (
  entry_id INTEGER PRIMARY KEY REFERENCES calibration_history (id),
  old_high REAL NOT NULL, old_low REAL NOT NULL, new_high REAL NOT NULL, new_low REAL NOT NULL,
  old_off REAL NOT NULL, old_s REAL NOT NULL, new_off REAL NOT NULL, new_s REAL NOT NULL);
CREATE TABLE IF NOT EXISTS rtd_input (
  entry_id INTEGER PRIMARY KEY REFERENCES calibration_history (id),
  pt1000 INTEGER NOT NULL, low_celsius REAL NOT NULL, high_celsius REAL NOT NULL);
CREATE TABLE IF NOT EXISTS calibration_point_word (
  entry_id INTEGER NOT NULL REFERENCES calibration_history (id),
  seq INTEGER NOT NULL,
  padc_collected INTEGER NOT NULL, tadc_collected INTEGER NOT NULL,
  PRIMARY KEY (entry_id, seq));
CREATE TABLE IF NOT EXISTS calibration_operator (
  entry_id INTEGER PRIMARY KEY REFERENCES calibration_history (id),
  operator TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS as_left_bench (
  result_id INTEGER NOT NULL REFERENCES as_left_result (id),
  seq INTEGER NOT NULL,
  temperature REAL NOT NULL, standard REAL NOT NULL, pressure REAL, adjustment INTEGER NOT NULL, resistance REAL,
  PRIMARY KEY (result_id, seq));
)sql";

// entryFrom() reads these by position, from id at 0 to within_tolerance at 21, so a column added
// or moved here must be moved there too. The stored point and coefficient counts are not read
// back.
constexpr const char* kEntryColumns =
    "id, chip_id, date_time, edition, kind, target_code, target_name, range_low, range_high, range_unit, "
    "full_scale, row_count, column_count, dac_c5, dac_c6, dac_c7, dac_c8, solver_error, outcome, outcome_message, "
    "tolerance, within_tolerance";

// A lock another program held past the connection's wait is said as such:
// the entry was not stored because the file was in use, not because it is bad.
AppendResult failed(sqlite3* db)
{
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
    // SQLITE_BUSY. Without the mask such variants would miss the test below.
    const int rc = sqlite3_extended_errcode(db) & 0xff;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return {std::nullopt, std::string(kHistoryWriteFailed) + std::string(kHistoryFileInUse), true};
    // The message belongs to the latest call on the connection, so failed() must be called
    // straight after the step that failed. In a return statement it runs before the local
    // statements and the transaction are destroyed.
    return {std::nullopt, std::string(kHistoryWriteFailed) + sqlite3_errmsg(db)};
}

// Reads the current row of a query that selects kEntryColumns, so row() must have succeeded first.
// The points, coefficients and optional parts stay empty until readRows() fills them.
CalibrationEntry entryFrom(const Stmt& s)
{
    CalibrationEntry e;
    e.id = s.integer(0);
    e.chipId = s.text(1);
    e.dateTime = s.text(2);
    e.edition = s.text(3);
    e.kind = static_cast<CalibrationKind>(s.small(4));
    e.targetCode = s.small(5);
    e.targetName = s.text(6);
    e.rangeLow = s.real(7);
    e.rangeHigh = s.real(8);
    e.rangeUnit = s.text(9);
    e.fullScale = s.real(10);
    e.rows = s.small(11);
    e.columns = s.small(12);
    // The four trims are columns 13 to 16, dac_c5 to dac_c8, which puts solver_error at 17.
    for (int i = 0; i < 4; ++i) e.dacTrims[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s.small(13 + i));
    e.solverError = s.real(17);
    e.outcome = static_cast<CalibrationOutcome>(s.small(18));
    e.outcomeMessage = s.text(19);
    e.tolerancePercent = s.real(20);
    e.withinTolerance = s.small(21) != 0;
    return e;
}

// Adds the child rows to an entry whose id is already set. It appends to the vectors without
// clearing them, so it must run just once for an entry.
void readRows(sqlite3* db, CalibrationEntry& e)
{
    // A point stored before its words' table counts as read.
    const bool words = tableExists(db, "calibration_point_word");
    // The left join keeps a point that has no word row, where an inner join would drop it.
    // Ordering by seq restores the order the points had in the vector when they were stored.
    Stmt points(db, words ? "SELECT p.temp_row, p.pressure_col, p.temperature, p.standard, p.padc, p.tadc, p.predicted, "
                            "p.predicted_error, w.padc_collected, w.tadc_collected FROM calibration_point p "
                            "LEFT JOIN calibration_point_word w ON w.entry_id = p.entry_id AND w.seq = p.seq "
                            "WHERE p.entry_id = ?1 ORDER BY p.seq"
                          : "SELECT temp_row, pressure_col, temperature, standard, padc, tadc, predicted, predicted_error "
                            "FROM calibration_point WHERE entry_id = ?1 ORDER BY seq");
    points.bind(e.id);
    while (points.row()) {
        HistoryPoint p;
        p.row = points.small(0);
        p.column = points.small(1);
        p.temperature = points.real(2);
        p.standard = points.real(3);
        p.padc = static_cast<std::int32_t>(points.integer(4));
        p.tadc = static_cast<std::int32_t>(points.integer(5));
        p.predicted = points.real(6);
        p.predictedErrorPercent = points.real(7);
        // The short query has no column 8, so words is tested first. A null there means the join
        // found no row, and both flags then keep their defaults.
        if (words && !points.null(8)) {
            p.padcCollected = points.small(8) != 0;
            p.tadcCollected = points.small(9) != 0;
        }
        e.points.push_back(p);
    }
    // SQLite cannot prepare a query on a table that does not exist, so each side table is looked
    // for before it is read.
    if (tableExists(db, "range_change")) {
        Stmt change(db, "SELECT old_high, old_low, new_high, new_low, old_off, old_s, new_off, new_s FROM range_change "
                        "WHERE entry_id = ?1");
        change.bind(e.id);
        // entry_id is the primary key, so there is one row at most; with none, rangeChange stays
        // empty. The values fill RangeChange by position, high before low.
        if (change.row())
            e.rangeChange = board::RangeChange{change.real(0), change.real(1), change.real(2), change.real(3),
                                               change.real(4), change.real(5), change.real(6), change.real(7)};
    }
    if (tableExists(db, "rtd_input")) {
        Stmt input(db, "SELECT pt1000, low_celsius, high_celsius FROM rtd_input WHERE entry_id = ?1");
        input.bind(e.id);
        if (input.row()) e.rtdInput = board::RtdInput{input.small(0) != 0, input.real(1), input.real(2)};
    }
    // An entry stored before its operator's table names nobody.
    if (tableExists(db, "calibration_operator")) {
        Stmt who(db, "SELECT operator FROM calibration_operator WHERE entry_id = ?1");
        who.bind(e.id);
        if (who.row()) e.operatorName = who.text(0);
    }
    // This table needs no look-up first: the schema creates it along with calibration_history,
    // which both callers have already found.
    Stmt coefficients(db, "SELECT name, address, code, value FROM calibration_coefficient WHERE entry_id = ?1 "
                          "ORDER BY seq");
    coefficients.bind(e.id);
    while (coefficients.row())
        e.coefficients.push_back({coefficients.text(0), static_cast<std::uint16_t>(coefficients.integer(1)),
                                  static_cast<std::uint32_t>(coefficients.integer(2)), coefficients.real(3)});
}

}  // namespace

const char* SqlCipherHistory::schema()
{
    return kSchema;
}

// The one table stands for the basic set, since the schema text creates them together; tables
// added later are asked for by name with hasTable().
bool SqlCipherHistory::hasTables() { return hasTable("calibration_history"); }

bool SqlCipherHistory::hasTable(std::string_view name) { return tableExists(db_, name); }

// Stores the entry as a new row and returns the id the database gave it; e.id is not used. Any
// failure returns before the commit, with the reason in the result.
AppendResult SqlCipherHistory::append(const CalibrationEntry& e)
{
    if (!db_) return {std::nullopt, std::string(kHistoryNotOpen)};
    WriteTransaction tx(db_);
    // The schema runs inside the transaction, so a new file gets its tables and its first entry
    // together, and an older file gains any table it lacks before the inserts below need it.
    if (!tx.began() || sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return failed(db_);

    // Parameters 1 to 21 have the same numbers as the positions in kEntryColumns, because id takes
    // position 0 there and is left out here.
    Stmt entry(db_, std::string("INSERT INTO calibration_history (") +
                        "chip_id, date_time, edition, kind, target_code, target_name, range_low, range_high, "
                        "range_unit, full_scale, row_count, column_count, dac_c5, dac_c6, dac_c7, dac_c8, solver_error, "
                        "outcome, outcome_message, tolerance, within_tolerance, point_count, coefficient_count"
                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                        "?18, ?19, ?20, ?21, ?22, ?23)");
    // Each bind fills the next parameter, so the order of the calls is the order of the columns.
    // The lines below add 3, 3, 4, 2, 4, 3, 2 and 2 values, 23 in all.
    entry.bind(std::string_view(e.chipId)).bind(std::string_view(e.dateTime)).bind(std::string_view(e.edition));
    entry.bind(static_cast<int>(e.kind)).bind(e.targetCode).bind(std::string_view(e.targetName));
    entry.bind(e.rangeLow).bind(e.rangeHigh).bind(std::string_view(e.rangeUnit)).bind(e.fullScale);
    entry.bind(e.rows).bind(e.columns);
    for (const std::uint8_t b : e.dacTrims) entry.bind(static_cast<int>(b));
    entry.bind(e.solverError).bind(static_cast<int>(e.outcome)).bind(std::string_view(e.outcomeMessage));
    entry.bind(e.tolerancePercent).bind(e.withinTolerance);
    entry.bind(static_cast<std::int64_t>(e.points.size())).bind(static_cast<std::int64_t>(e.coefficients.size()));
    if (!entry.run()) return failed(db_);
    // Taken before any child row goes in, because each later insert changes what this call
    // returns.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);

    Stmt point(db_, "INSERT INTO calibration_point VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    for (std::size_t i = 0; i < e.points.size(); ++i) {
        const HistoryPoint& p = e.points[i];
        // seq is the index in the vector, from 0. The statement is used again for each point, so
        // every pass must bind all ten values, starting with the entry's id.
        point.bind(id).bind(static_cast<std::int64_t>(i)).bind(p.row).bind(p.column).bind(p.temperature);
        point.bind(p.standard).bind(static_cast<std::int64_t>(p.padc)).bind(static_cast<std::int64_t>(p.tadc));
        point.bind(p.predicted).bind(p.predictedErrorPercent);
        if (!point.run()) return failed(db_);
    }
    // An absent range change writes no row, which readRows() turns back into an empty optional;
    // the RTD input below works the same way.
    if (const std::optional<board::RangeChange>& c = e.rangeChange) {
        Stmt change(db_, "INSERT INTO range_change VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        change.bind(id).bind(c->oldHigh).bind(c->oldLow).bind(c->newHigh).bind(c->newLow);
        change.bind(c->oldOff).bind(c->oldS).bind(c->newOff).bind(c->newS);
        if (!change.run()) return failed(db_);
    }
    if (const std::optional<board::RtdInput>& in = e.rtdInput) {
        Stmt input(db_, "INSERT INTO rtd_input VALUES (?1, ?2, ?3, ?4)");
        input.bind(id).bind(in->pt1000).bind(in->lowCelsius).bind(in->highCelsius);
        if (!input.run()) return failed(db_);
    }
    // No row is written for an unnamed operator, so the entry reads back just like one stored
    // before this table existed.
    if (!e.operatorName.empty()) {
        Stmt who(db_, "INSERT INTO calibration_operator VALUES (?1, ?2)");
        who.bind(id).bind(std::string_view(e.operatorName));
        if (!who.run()) return failed(db_);
    }
    Stmt word(db_, "INSERT INTO calibration_point_word VALUES (?1, ?2, ?3, ?4)");
    for (std::size_t i = 0; i < e.points.size(); ++i) {
        // The same index as in calibration_point, since readRows() joins the two tables on
        // entry_id and seq.
        word.bind(id).bind(static_cast<std::int64_t>(i)).bind(e.points[i].padcCollected).bind(e.points[i].tadcCollected);
        if (!word.run()) return failed(db_);
    }
    Stmt coefficient(db_, "INSERT INTO calibration_coefficient VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (std::size_t i = 0; i < e.coefficients.size(); ++i) {
        const WrittenCoefficient& c = e.coefficients[i];
        coefficient.bind(id).bind(static_cast<std::int64_t>(i)).bind(std::string_view(c.name));
        coefficient.bind(static_cast<int>(c.address)).bind(c.code).bind(c.value);
        if (!coefficient.run()) return failed(db_);
    }
    // Only this makes the rows lasting. A commit can fail too, for instance on a lock, so the id
    // is returned only after it succeeds.
    if (!tx.commit()) return failed(db_);
    return {id, {}};
}

// Adds one result to an entry that is already stored; an entry can have several, and earlier ones
// are left untouched. The returned id is the result's, not the entry's.
AppendResult SqlCipherHistory::appendAsLeft(std::int64_t entryId, const AsLeftResult& r)
{
    if (!db_) return {std::nullopt, std::string(kHistoryNotOpen)};
    WriteTransaction tx(db_);
    if (!tx.began()) return failed(db_);
    // A file without the history table cannot hold the entry, so this is reported as a missing
    // entry and no tables are created.
    if (!hasTables()) return {std::nullopt, std::string(kHistoryNoEntry)};
    {
        // SQLite enforces REFERENCES only when foreign keys are switched on for the connection, so
        // the entry is looked up explicitly. The inner block ends this query before the schema may
        // run.
        Stmt exists(db_, "SELECT 1 FROM calibration_history WHERE id = ?1");
        exists.bind(entryId);
        if (!exists.row()) return {std::nullopt, std::string(kHistoryNoEntry)};
    }
    // A file from before the judgement or bench table gets it here, inside
    // this transaction; its older results stay as they are.
    if ((!hasTable("as_left_judgement") || !hasTable("as_left_bench")) &&
        sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(db_);
    // The columns are named because id is left out for the database to assign.
    Stmt result(db_, "INSERT INTO as_left_result (entry_id, date_time, source, passed, point_count) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)");
    result.bind(entryId).bind(std::string_view(r.dateTime)).bind(static_cast<int>(r.source)).bind(r.passed);
    result.bind(static_cast<std::int64_t>(r.points.size()));
    if (!result.run()) return failed(db_);
    // The child rows below hang on this id, not on entryId, and it must be read before they are
    // inserted.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    Stmt point(db_, "INSERT INTO as_left_point VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        const AsLeftPoint& p = r.points[i];
        point.bind(id).bind(static_cast<std::int64_t>(i)).bind(p.row).bind(p.column).bind(p.measured);
        point.bind(p.errorPercent);
        if (!point.run()) return failed(db_);
    }
    Stmt bench(db_, "INSERT INTO as_left_bench VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        const AsLeftPoint& p = r.points[i];
        bench.bind(id).bind(static_cast<std::int64_t>(i)).bind(p.temperature).bind(p.standard);
        // Pressure and resistance may be absent; their columns allow NULL, and loadEntry() reads
        // them back as optional values.
        bench.bind(p.pressureKpa).bind(p.adjustment).bind(p.resistanceOhms);
        if (!bench.run()) return failed(db_);
    }
    // Written for every result, even one without points: loadEntry() takes a missing judgement row
    // as the sign of a legacy result.
    Stmt judgement(db_, "INSERT INTO as_left_judgement VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    judgement.bind(id).bind(static_cast<int>(r.verdict)).bind(r.tolerancePercent).bind(r.uncertaintyPercent);
    judgement.bind(std::string_view(r.station)).bind(std::string_view(r.operatorName));
    if (!judgement.run()) return failed(db_);
    if (!tx.commit()) return failed(db_);
    return {id, {}};
}

// Returns the newest entries first, for one chip or, with an empty chipId, for all chips. With ids
// 1 to 5 and a limit of 2 it gives 5, then 4. No database, no tables and a limit of 0 all give an
// empty list.
std::vector<CalibrationEntry> SqlCipherHistory::list(std::string_view chipId, std::size_t limit)
{
    std::vector<CalibrationEntry> out;
    if (!db_ || limit == 0) return out;
    // Held to the end of the method, so that the entries and their child rows come from the same
    // state of the file while another program may be writing.
    ReadTransaction tx(db_);
    if (!hasTables()) return out;
    // Both forms of the condition use ?1, so the same two binds serve either query and ?2 stays
    // the limit.
    Stmt s(db_, std::string("SELECT ") + kEntryColumns + " FROM calibration_history" +
                    (chipId.empty() ? " WHERE ?1 = ''" : " WHERE chip_id = ?1") + " ORDER BY id DESC LIMIT ?2");
    s.bind(chipId).bind(static_cast<std::int64_t>(limit));
    while (s.row()) out.push_back(entryFrom(s));
    // Runs up to five further queries for each entry, so the cost grows with the limit.
    for (CalibrationEntry& e : out) readRows(db_, e);
    return out;
}

// Builds one entry with all its as-left results, filling in what older files did not store. An
// unknown id gives nullopt, as does a closed database.
std::optional<HistoryRecord> SqlCipherHistory::loadEntry(std::int64_t id)
{
    if (!db_) return std::nullopt;
    ReadTransaction tx(db_);
    if (!hasTables()) return std::nullopt;
    Stmt s(db_, std::string("SELECT ") + kEntryColumns + " FROM calibration_history WHERE id = ?1");
    s.bind(id);
    if (!s.row()) return std::nullopt;
    HistoryRecord record{entryFrom(s), {}};
    // Must come before the results are read, because the fallback for old points searches
    // record.entry.points.
    readRows(db_, record.entry);

    // Results stored before the judgement table (or in a file that never
    // had it) have no judgement row: they read back as legacy.
    const bool judged = hasTable("as_left_judgement");
    // j.result_id is selected only to show whether the left join found a judgement. Both queries
    // give the first four columns in the same order, so the reads of 0 to 3 serve either.
    Stmt results(db_, judged ? "SELECT r.id, r.date_time, r.source, r.passed, j.result_id, j.verdict, j.tolerance, "
                               "j.uncertainty, j.station, j.operator FROM as_left_result r LEFT JOIN as_left_judgement j "
                               "ON j.result_id = r.id WHERE r.entry_id = ?1 ORDER BY r.id"
                             : "SELECT id, date_time, source, passed FROM as_left_result WHERE entry_id = ?1 ORDER BY id");
    results.bind(id);
    while (results.row()) {
        AsLeftResult r;
        r.id = results.integer(0);
        r.entryId = id;
        r.dateTime = results.text(1);
        r.source = static_cast<AsLeftSource>(results.small(2));
        r.passed = results.small(3) != 0;
        if (judged && !results.null(4)) {
            r.verdict = static_cast<AsLeftVerdict>(results.small(5));
            r.tolerancePercent = results.real(6);
            r.uncertaintyPercent = results.real(7);
            r.station = results.text(8);
            r.operatorName = results.text(9);
        } else {
            r.legacy = true;
            // Only passed was stored for such a result, so the verdict can be no finer than pass
            // or fail, and the tolerance is borrowed from the entry.
            r.verdict = r.passed ? AsLeftVerdict::Pass : AsLeftVerdict::Fail;
            r.tolerancePercent = record.entry.tolerancePercent;
            r.uncertaintyPercent = 0.0;
        }
        record.asLeft.push_back(std::move(r));
    }
    // A result stored before the bench table (or an RTD one) has only its
    // grid place: the setting is the entry's point there, and the expected
    // output follows from the reading and its error.
    const bool benched = hasTable("as_left_bench");
    // The stored point errors are percentages of this width, not of the reading.
    const double span = record.entry.rangeHigh - record.entry.rangeLow;
    for (AsLeftResult& r : record.asLeft) {
        Stmt points(db_, benched ? "SELECT p.temp_row, p.pressure_col, p.measured, p.error, b.seq, b.temperature, "
                                   "b.standard, b.pressure, b.adjustment, b.resistance FROM as_left_point p "
                                   "LEFT JOIN as_left_bench b ON b.result_id = p.result_id AND b.seq = p.seq "
                                   "WHERE p.result_id = ?1 ORDER BY p.seq"
                                 : "SELECT temp_row, pressure_col, measured, error FROM as_left_point WHERE result_id = ?1 "
                                   "ORDER BY seq");
        points.bind(r.id);
        while (points.row()) {
            AsLeftPoint p;
            p.row = points.small(0);
            p.column = points.small(1);
            p.measured = points.real(2);
            p.errorPercent = points.real(3);
            // seq is never NULL in a stored bench row, so a null here means that the join found
            // none. This is decided point by point.
            if (benched && !points.null(4)) {
                p.temperature = points.real(5);
                p.standard = points.real(6);
                p.pressureKpa = points.optionalReal(7);
                p.adjustment = points.small(8) != 0;
                p.resistanceOhms = points.optionalReal(9);
            } else {
                // With a range of 4 to 20 the span is 16; a reading of 12.08 with an error of 0.5
                // gives 12.08 - 0.08 = 12.00.
                p.standard = p.measured - p.errorPercent * span / 100.0;
                p.adjustment = false;
                // A match replaces the computed standard with the stored one and marks the point
                // as an adjustment point. Without a match the computed value stays and the
                // temperature keeps its default. The search does not stop at a match, so the last
                // one counts.
                for (const HistoryPoint& q : record.entry.points)
                    if (q.row == p.row && q.column == p.column) {
                        p.temperature = q.temperature;
                        p.standard = q.standard;
                        p.adjustment = true;
                    }
            }
            r.points.push_back(p);
        }
    }
    return record;
}

}  // namespace rm::records
