// The backup database on the calibration page: the calibration record
// (ID "1") that the next start-up loads, and one record per calibrated chip.
//
//   "备份数据"  Command_jmbf   the calibration page and the memory image
//                             snapshot ("EEPROM") into record "1"
//   "读取备份"  Command_bf_rd  record "1" into the calibration page and the
//                             DAC trims 0xC5..0xC8 from its snapshot into
//                             the memory image (nothing is sent to the
//                             chip), the grid, then "连接RM38"
//   saveChipRecord            the coefficient write's record of the chip
//                             whose identity is in 0xD1..0xD4 (no "EEPROM")
//
// Every value goes through the record store, field by field as the record's
// field table names them. A database that fails is reported in the status
// bar and never ends a handler early.
#pragma once

#include <span>
#include <string>

#include "workflow/context.h"

namespace rm::records {

inline constexpr const char* kStatusBackupFailed = "备份失败：数据库未能保存记录。";
inline constexpr const char* kStatusIdentityUnread = "芯片识别号未读出（0xD1..0xD4全为0），本芯片的校准记录未保存。";
inline constexpr const char* kStatusChipRecordFailed = "数据库未能保存本芯片的校准记录。";

// Entries 197..200 of the snapshot: the DAC offset and gain trims.
inline constexpr std::size_t kSnapshotTrimFirst = 0xC5;
inline constexpr std::size_t kSnapshotTrimCount = 4;

// The chip record's output type for each marked target; the last marked
// one in the list wins. A target that is not listed leaves the stored value.
struct OutputTypeCode {
    board::Target target;
    int code;
};

class Backup final : public workflow::ChipRecords {
public:
    explicit Backup(const workflow::Context& ctx);
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // "备份数据".
    void backUp();
    // "读取备份".
    void readBackup();
    std::string saveChipRecord() override;

private:
    struct Profile {
        std::span<const OutputTypeCode> chipOutputTypes;
    };
    static const Profile& profileFor(const board::Edition& edition);

    RecordStore* store() const;

    workflow::Context ctx_;
    const Profile& profile_;
};

}  // namespace rm::records
