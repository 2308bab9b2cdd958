// The calibration records page (tab 4 "校准记录" of the main window): the
// history list, its CSV export, the PDF report of an entry, the error chart
// and the as-left check.
//
//   Text_hist_id / "查询"  Command_hist_find   the list of one chip (8 hex
//                                              digits), or of all when empty
//   Grid_hist                                  entries newest first, at most
//                                              kListLimit; a click on a row
//                                              selects its entry (the chart
//                                              shows it)
//   Text_hist_tol                              the tolerance, % FS (the
//                                              setting in "quality.ini"),
//                                              see below
//   "出厂核验"  Command_hist_check              the as-left check below
//   (sign_in.h: who is signed in, which every check keeps; "" when nobody)
//   "生成报告"  Command_hist_pdf                the selected entry's PDF into
//                                              "reports" beside the program
//   "导出CSV"   Command_hist_csv                the listed entries into
//                                              "reports/history_<time>.csv"
//                                              (whole_file.h: written whole,
//                                              "_2", "_3", ... when the name
//                                              is taken); nothing listed:
//                                              no file
//
// The tolerance box takes effect as it is typed: a text that is an accepted
// tolerance (acceptedTolerance, history.h) is in force at once. Any other
// text puts back the value in force before the typing began, and the status
// bar says so and why; the box itself is left to the operator until it
// loses the focus, when it shows the value in force again. (So "200" typed
// a key at a time does not leave the "2" on its way in force.)
//   Label_hist_verdict                         the latest check's verdict
//   Frame_hist_chart                           where the toolkit draws the
//                                              chart of the selected entry
//
// The as-left check takes the selected entry, a calibration (or an RTD
// calibration that kept its input range) of the chip whose identity the
// memory image holds. The output target marked must be
// the entry's; then the board is brought to run its burnt coefficients
// (workflow/running_board.h: powered, its identity read from the chip and
// found to be the entry's, restarted from its EEPROM). Anything else is
// refused with a message and nothing is stored. Then, for each point in
// turn, it asks the operator to set the bench:
//   "第 3/7 点（核验点，量程 50%）：请把台架设到 温度 25℃、压力 50 kPa、标准值 12.000 mA 处，…"
// (an RTD board: "请把输入电阻设到 119.397 Ω（50℃）、…", the element's
// resistance at the temperature the output stands for),
// reads the board's output once through the tool's meter ("A_ADP" for a
// current output, "V_ADP" for a voltage one) and judges the board as
// workflow::checkAsLeft does, with the error in % FS of the range's span,
// the tolerance in force and the meter's uncertainty (the setting, at
// least the meter's resolution in % of the span). The result, with what
// it was judged by, the station and the operator, is appended to the
// entry's results (appendAsLeft); a store that fails is said in the status
// bar. The list shows each entry's latest verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/calibration_history.h"
#include "records/history.h"
#include "workflow/check_points.h"
#include "workflow/context.h"

namespace rm::ui {
class Grid;
class Label;
class TextBox;
}  // namespace rm::ui

namespace rm::records {

inline constexpr int kRecordsTab = 4;
inline constexpr std::size_t kListLimit = 200;
inline constexpr std::size_t kExportLimit = 1'000'000;  // entries in one CSV file
inline constexpr const char* kReportsFolder = "reports";

inline constexpr const char* kMessageNoIdentity = "芯片识别号未读出，请先激活并读出芯片。";
inline constexpr const char* kMessageNoCalibration = "本芯片没有可核验的校准记录。";
inline constexpr const char* kMessageNoMeterReading = "调试器电表没有给出读数，核验已停止。";
inline constexpr const char* kMessageNoHistory = "校准历史无法读取：数据库未打开。";
inline constexpr const char* kStatusNoEntrySelected = "请先在列表中选择一条记录。";
inline constexpr const char* kStatusReportWritten = "报告已生成：";
inline constexpr const char* kStatusCsvWritten = "校准历史已导出：";
inline constexpr const char* kStatusCsvFailed = "校准历史导出失败：";
inline constexpr const char* kStatusNothingToExport = "没有可导出的记录";
inline constexpr const char* kStatusNoReports = "本程序无法生成报告。";
inline constexpr const char* kMessageBoardNotRunning = "板卡未上电或芯片无应答，核验未进行。";
inline constexpr const char* kMessageOtherChip = "板卡芯片ID与记录不符，核验未进行。";
inline constexpr const char* kMessageOtherTarget = "输出类型与记录不符，请先选择：";
inline constexpr const char* kVerdictPassed = "核验合格";
inline constexpr const char* kVerdictFailed = "核验不合格";
inline constexpr const char* kVerdictIndeterminate = "核验不确定";

inline constexpr const char* kMessageOtherChipEntry = "所选记录不是本板卡芯片的，请在列表中选择本板卡的记录。";
inline constexpr const char* kStatusListCut = "只列出最新 200 条记录，更早的请按芯片ID查找";
inline constexpr const char* kStatusCheckCancelled = "核验已取消，未保存。";

// The points a check of the entry reads: its adjustment points and the
// check points between them, row by row.
std::vector<workflow::CheckPoint> checkPointsOf(const CalibrationEntry& entry);
// The question for point `index` of `count`: the bench setting, the
// output expected there, and that Cancel stops the check.
std::string checkQuestion(const workflow::CheckPoint& point, std::size_t index, std::size_t count,
                          const std::string& unit);

// What the toolkit does for the page: the PDF and the chart.
class ReportOutput {
public:
    struct Written {
        bool ok = false;
        std::string path;
        std::string failure;
    };
    virtual ~ReportOutput() = default;
    virtual Written writeReport(const HistoryRecord& record, const std::string& folder) = 0;
    // The chart shows this record; null: no entry selected.
    virtual void showChart(const HistoryRecord* record) = 0;
};

class HistoryPage final {
public:
    // `reports` may be null (no toolkit: no PDF, no chart).
    HistoryPage(const workflow::Context& ctx, QualitySettings& settings, std::string programDir, ReportOutput* reports);
    HistoryPage(const HistoryPage&) = delete;
    HistoryPage& operator=(const HistoryPage&) = delete;

    // The list again, with the identity filter of Text_hist_id.
    void refresh();
    // Selects the entry of list row `index` (0: the newest).
    void select(std::size_t index);
    void exportCsv();
    void writeReport();
    // The as-left check; its result, or none when it stopped.
    std::optional<AsLeftResult> check();

    const std::vector<CalibrationEntry>& listed() const { return listed_; }
    std::optional<std::int64_t> selected() const { return selected_; }

private:
    HistoryStore* store();
    void showSelected();
    void shareColumns();
    void toleranceTyped();
    void toleranceLeft();
    // "容差须大于0且不超过10 %FS，仍按 0.05 %FS" and the like.
    void sayTolerance(const std::string& why);
    std::string reportsFolder() const;

    workflow::Context ctx_;
    QualitySettings& settings_;
    std::string programDir_;
    ReportOutput* reports_;
    ui::Grid& grid_;
    ui::TextBox& filter_;
    ui::TextBox& tolerance_;
    ui::Label& verdict_;
    int wakeLimitMs_;
    std::vector<CalibrationEntry> listed_;
    std::optional<std::int64_t> selected_;
    int highlighted_ = 0;  // grid row shown as selected; 0: none
    double toleranceBeforeTyping_;
    std::string toleranceSaid_;  // the status bar's last word on the tolerance
};

}  // namespace rm::records
