/*
 * Moves calibration data between the window's controls, the EEPROM image and the record store. The
 * backup button and the read button work on one record with a fixed id, while saveChipRecord,
 * offered to other parts through the links, writes a record whose id comes from the image bytes.
 * Store calls run through guarded, so an exception ends the same way as a reported failure.
 */
#include "records/backup.h"

#include <array>
#include <exception>

#include "ui/controls.h"
#include "ui/window.h"
#include "link/numtext.h"
#include "records/record_controls.h"
#include "records/store/eeprom_snapshot.h"
#include "records/store/record_store.h"

namespace rm::records {

namespace {

using board::Target;

// Current, Pt100 and Pt1000 share code 1, so a stored code alone does not tell which of them was
// marked.
constexpr OutputTypeCode kStandardOutputTypes[] = {
    {Target::Absolute5V, 0}, {Target::Current, 1}, {Target::Pt100, 1},
    {Target::Pt1000, 1},     {Target::Ratio5V, 2}, {Target::Volt10, 3},
};
// No RTD targets; 3V绝对 has no chip record code.
constexpr OutputTypeCode kThreeVoltOutputTypes[] = {
    {Target::Absolute5V, 0}, {Target::Current, 1}, {Target::Ratio5V, 2}, {Target::Volt10, 3}};

// A store that throws counts as one that failed.
template <class F>
auto guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::exception&) {
        // The empty result reads as failure in each use here: a save's answer becomes false and a
        // loaded record becomes none.
        return {};
    }
}

}  // namespace

const Backup::Profile& Backup::profileFor(const board::Edition& edition)
{
    // Static, so the returned reference stays valid after the call.
    static constexpr Profile kStandard{.chipOutputTypes = kStandardOutputTypes};
    static constexpr Profile kThreeVolt{.chipOutputTypes = kThreeVoltOutputTypes};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

Backup::Backup(const workflow::Context& ctx) : ctx_(ctx), profile_(profileFor(ctx.edition))
{
    // The handlers capture this, so the object must stay at its address for as long as the buttons
    // can be clicked.
    ctx.window.get<ui::CommandButton>("Command_jmbf").onClick = [this] { backUp(); };
    ctx.window.get<ui::CommandButton>("Command_bf_rd").onClick = [this] { readBackup(); };
    ctx.links.provide(static_cast<workflow::ChipRecords&>(*this));
}

// Can be null, so each user tests it before saving or loading.
RecordStore* Backup::store() const { return ctx_.links.database().store(); }

void Backup::backUp()
{
    // The controls fill the record first; output type and EEPROM text are set afterwards and
    // replace whatever the controls gave for those fields.
    Record record = recordFromControls(std::string(kCalibrationRecordId), ctx_.window);
    const int code = ctx_.links.targets().recordCode();
    if (code >= 0) record.setInteger(field("输出类型"), code);  // none marked: the stored value stays
    record.setText(field("EEPROM"), eepromSnapshotText(ctx_.image().bytes()));
    RecordStore* s = store();
    if (!s || !guarded([&] { return s->save(record); })) ctx_.status().setStatus(kStatusBackupFailed);
}

void Backup::readBackup()
{
    RecordStore* s = store();
    // No store, a store that throws and a missing record all end as none, and the grid refresh and
    // the connect below still run.
    const std::optional<Record> record = s ? guarded([&] { return s->load(kCalibrationRecordId); }) : std::nullopt;
    if (record) {
        loadRecordIntoControls(*record, ctx_.window);
        if (const std::optional<std::string> snapshot = record->text(field("EEPROM"))) {
            const std::vector<std::string> entries = eepromSnapshotEntries(*snapshot);
            // A shorter snapshot has no trims: they stay as they are.
            if (entries.size() >= kSnapshotTrimFirst + kSnapshotTrimCount) {
                // k is both the entry's place in the snapshot and the byte's address in the image.
                // An entry that is not numeric is skipped and its byte keeps its value.
                for (std::size_t k = kSnapshotTrimFirst; k < kSnapshotTrimFirst + kSnapshotTrimCount; ++k)
                    if (link::isNumeric(entries[k])) ctx_.image()[static_cast<std::uint8_t>(k)] = link::toByte(link::readNumber(entries[k]));
            }
        }
    }
    ctx_.links.memory().refreshGrid();
    ctx_.links.connection().connect();
}

// The outcome is returned as text and not put in the status bar as backUp does; an empty string
// means the record was saved.
std::string Backup::saveChipRecord()
{
    const auto bytes = ctx_.image().bytes();
    if (bytes[workflow::addr::CHIP_ID] == 0 && bytes[workflow::addr::CHIP_ID + 1] == 0 && bytes[workflow::addr::CHIP_ID + 2] == 0 &&
        bytes[workflow::addr::CHIP_ID + 3] == 0)
        return kStatusIdentityUnread;  // another chip's record is never overwritten by a chip not read

    Record record = recordFromControls(chipRecordId(bytes), ctx_.window);
    const workflow::TargetQueries& targets = ctx_.links.targets();
    // With no listed target marked, the type stays as recordFromControls gave it. If several were
    // marked, the last in table order would win.
    for (const OutputTypeCode& t : profile_.chipOutputTypes)
        if (targets.marked(t.target)) record.setInteger(field("输出类型"), t.code);
    RecordStore* s = store();
    if (!s || !guarded([&] { return s->save(record); })) return kStatusChipRecordFailed;
    return {};
}

}  // namespace rm::records
