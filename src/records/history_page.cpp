/*
 * Runs the records tab: it binds the tab's controls to handlers, lists stored calibrations, and
 * exports, reports or re-checks them. refresh() fills listed_ from the store and select() keeps
 * the chosen entry's id in selected_; the report, the chart and the check each load the full
 * record again by that id, so they work on what is stored now. A check passes a chain of refusals
 * before it measures, then shows its verdict, appends the result and refreshes the list. The
 * tolerance box writes straight into the shared quality settings, which the next check reads.
 */
#include "records/history_page.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <span>

#include "ui/color.h"
#include "ui/controls.h"
#include "ui/grid.h"
#include "ui/window.h"
#include "link/numtext.h"
#include "records/history_csv.h"
#include "records/whole_file.h"
#include "records/store/record.h"
#include "chip/activation.h"
#include "workflow/as_left_check.h"
#include "workflow/running_board.h"

namespace rm::records {

namespace {

using ui::CommandButton;
using ui::TextBox;

// The width is both the column's minimum and its share of any extra room; see shareColumns().
struct Column {
    const char* header;
    int width;  // twips
};
// Each wide enough for its texts whole ("2026-12-14 17:03:17", "已写入",
// "校4核3": four adjustment and three check points); the list scrolls
// sideways where the page is narrower.
constexpr std::array<Column, 10> kColumns{{{"编号", 450},
                                           {"芯片ID", 1650},
                                           {"时间", 2900},
                                           {"类型", 650},
                                           {"输出", 750},
                                           {"结果", 1150},
                                           {"预测", 650},
                                           {"核验", 950},
                                           {"核验%FS", 1150},
                                           {"核验点", 1300}}};
// The selected row's cells.
constexpr ui::Color kSelectedRowColor = ui::rgb(204, 228, 255);

constexpr int kScrollBarRoom = 360;  // twips
constexpr const char* kToleranceNotSaved = "容差无法保存";

// Removes whitespace everywhere, not only at the ends, so " 1a2b 3c4d" becomes "1A2B3C4D". The
// lambdas take unsigned char because the cctype functions are undefined for negative char values.
std::string upperTrimmed(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Gives "20261213-173005". The date's dashes must go before 'T' becomes a dash, or the separator
// would be erased with them; colons go because Windows file names cannot hold them.
std::string fileStamp()
{
    std::string t = localDateTime(std::chrono::system_clock::now());  // 2026-12-13T17:30:05
    std::erase(t, '-');
    std::erase(t, ':');
    std::replace(t.begin(), t.end(), 'T', '-');
    return t;
}

// Four zero bytes count as an identity not yet read.
bool identityRead(std::span<const std::uint8_t, 256> bytes)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (bytes[workflow::addr::CHIP_ID + i] != 0) return true;
    return false;
}

// The first byte is the most significant: 1A 2B 3C 4D gives 0x1A2B3C4D, the order in which
// hexIdentity() prints it.
std::uint32_t identityOf(std::span<const std::uint8_t, 256> bytes)
{
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < 4; ++i) id = id << 8 | bytes[workflow::addr::CHIP_ID + i];
    return id;
}

std::string hexIdentity(std::uint32_t id)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(8, '0');
    // Fills from the last digit backwards, so leading zeros stay: 0x2B gives "0000002B".
    for (int i = 7; i >= 0; --i, id >>= 4) out[static_cast<std::size_t>(i)] = kDigits[id & 0xF];
    return out;
}

// At most `decimals` digits after the point, trailing zeros dropped.
std::string trimmedNumber(double value, int decimals)
{
    std::string text = link::fixedText(value, decimals);
    // Only text with a point is trimmed, or "100" would shrink to "1". "12.500" becomes "12.5",
    // and "50.000" first "50." and then "50".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value can be trimmed down to "-0".
    return text == "-0" ? "0" : text;
}

}  // namespace

// Rebuilds the calibration grid's axes from the stored points and lets the planner place the check
// points on them. Points in row 0 supply the standard values and points in column 0 the row
// temperatures, so a row with no point in column 0 would have no temperature in the plan.
std::vector<workflow::CheckPoint> checkPointsOf(const CalibrationEntry& entry)
{
    workflow::CheckPlan plan;
    plan.low = entry.rangeLow;
    plan.high = entry.rangeHigh;
    // Maps the planner's column positions back to the entry's numbers. If row 0 holds columns 0
    // and 2, the planner's column 1 is the entry's column 2. It must grow in step with
    // plan.standards.
    std::vector<int> columns;
    for (const HistoryPoint& p : entry.points) {
        if (p.row == 0) {
            plan.standards.push_back(p.standard);
            columns.push_back(p.column);
        }
        if (p.column == 0) plan.rowTemperatures.push_back(p.temperature);
    }
    std::vector<workflow::CheckPoint> points = workflow::planCheckPoints(plan);
    // The plan counts columns as given; the entry names its own.
    for (workflow::CheckPoint& p : points)
        if (p.column >= 0) p.column = columns[static_cast<std::size_t>(p.column)];
    // An RTD board reads its element: the input is a resistance, at the
    // temperature its output stands for.
    for (workflow::CheckPoint& p : points)
        if (const std::optional<double> celsius = elementCelsius(entry, p.standard)) {
            // Replaces the planned temperature, because the operator sets a resistance here.
            // Reading rtdInput relies on elementCelsius() giving a value only for entries that
            // have one.
            p.temperature = *celsius;
            p.resistanceOhms = board::elementOhms(*celsius, entry.rtdInput->pt1000);
        }
    return points;
}

// `index` counts from 0 and is shown from 1: index 2 of 7 reads "3/7". A point with a resistance
// replaces the whole temperature and pressure phrase instead of adding to it, as the element's
// resistance is then the only input to set.
std::string checkQuestion(const workflow::CheckPoint& point, std::size_t index, std::size_t count,
                          const std::string& unit)
{
    std::string where = "台架设到 温度 " + plainNumber(point.temperature) + "℃、";
    if (point.pressureKpa) where += "压力 " + trimmedNumber(*point.pressureKpa, 3) + " kPa、";
    if (point.resistanceOhms)
        where = "输入电阻设到 " + link::fixedText(*point.resistanceOhms, 3) + " Ω（" +
                trimmedNumber(point.temperature, 2) + "℃）、";
    return "第 " + std::to_string(index + 1) + "/" + std::to_string(count) + " 点（" +
           (point.adjustment ? "校准点" : "核验点") + "，量程 " + trimmedNumber(point.rangePercent, 1) +
           "%）：请把" + where + "标准值 " + link::formatNumber(point.standard, "0.000") + " " + unit +
           " 处，稳定后按确定；按取消停止核验，不保存。";
}

// The handlers set here capture `this`, so the page must live as long as its controls can raise
// events.
HistoryPage::HistoryPage(const workflow::Context& ctx, QualitySettings& settings, std::string programDir,
                         ReportOutput* reports)
    : ctx_(ctx),
      settings_(settings),
      programDir_(std::move(programDir)),
      reports_(reports),
      grid_(ctx.window.get<ui::Grid>("Grid_hist")),
      filter_(ctx.window.get<TextBox>("Text_hist_id")),
      tolerance_(ctx.window.get<TextBox>("Text_hist_tol")),
      verdict_(ctx.window.get<ui::Label>("Label_hist_verdict")),
      wakeLimitMs_(ctx.edition.threeVolt() ? chip::kWakeLimit3VMs : chip::kWakeLimitMs),
      toleranceBeforeTyping_(settings.tolerancePercent())
{
    grid_.setShape(1, static_cast<int>(kColumns.size()));
    grid_.setFixed(1, 0);
    for (std::size_t c = 0; c < kColumns.size(); ++c) grid_.setTextMatrix(0, static_cast<int>(c), kColumns[c].header);
    shareColumns();
    // The text is set before onChange is assigned, so this first fill does not run
    // toleranceTyped().
    tolerance_.setText(plainNumber(settings_.tolerancePercent()));
    tolerance_.onChange = [this] { toleranceTyped(); };
    tolerance_.onLostFocus = [this] { toleranceLeft(); };
    // Grid row 0 is the header; row 1 is listed_[0].
    grid_.onClick = [this] {
        if (grid_.row() >= 1) select(static_cast<std::size_t>(grid_.row() - 1));
    };
    ctx.window.get<CommandButton>("Command_hist_find").onClick = [this] { refresh(); };
    ctx.window.get<CommandButton>("Command_hist_csv").onClick = [this] { exportCsv(); };
    ctx.window.get<CommandButton>("Command_hist_pdf").onClick = [this] { writeReport(); };
    // The result is dropped here because check() itself shows and stores it.
    ctx.window.get<CommandButton>("Command_hist_check").onClick = [this] { (void)check(); };

    // The list is read afresh whenever its page comes forward.
    auto& tabs = ctx.window.get<ui::TabControl>("SSTab1");
    // The tab control has a single click handler, so the one already there is moved into this
    // lambda and called first; without that its work would be lost. It may be empty, hence the
    // test.
    tabs.onClick = [&tabs, this, before = std::move(tabs.onClick)](int previous) {
        if (before) before(previous);
        if (tabs.selectedTab() == kRecordsTab) refresh();
    };
}

// Looked up on each call instead of being kept; callers must be ready for null.
HistoryStore* HistoryPage::store() { return historyStore(ctx_); }

std::string HistoryPage::reportsFolder() const { return pathInFolder(programDir_, kReportsFolder); }

// Suppose 0.05 was in force when typing began and 20 is not accepted: "2" takes effect at once,
// then "20" puts 0.05 back, not 2. The fallback value moves only in toleranceLeft(), so it stays
// fixed through all the keystrokes of one edit.
void HistoryPage::toleranceTyped()
{
    services::StatusSink& status = ctx_.status();
    if (const std::optional<double> typed = toleranceOfText(tolerance_.text())) {
        // Clears the status bar only if it still shows this page's own tolerance message, so that
        // another message is not wiped.
        if (!toleranceSaid_.empty() && status.status() == toleranceSaid_) status.setStatus({});
        toleranceSaid_.clear();
        if (*typed != settings_.tolerancePercent() && !settings_.setTolerancePercent(*typed))
            sayTolerance(kToleranceNotSaved);
        return;
    }
    // The old value must be back before sayTolerance() runs, since that message quotes the value
    // in force.
    if (settings_.tolerancePercent() != toleranceBeforeTyping_)
        (void)settings_.setTolerancePercent(toleranceBeforeTyping_);
    sayTolerance("容差须大于0且不超过" + plainNumber(kMaxTolerancePercent) + " %FS");
}

// Ends one edit: the value now in force becomes the fallback for the next. The box is rewritten
// only if its number differs, so "0.050" may stay as typed when 0.05 is in force.
void HistoryPage::toleranceLeft()
{
    const double inForce = settings_.tolerancePercent();
    toleranceBeforeTyping_ = inForce;
    const std::optional<double> shown = toleranceOfText(tolerance_.text());
    if (!shown || *shown != inForce) tolerance_.setText(plainNumber(inForce));
}

void HistoryPage::sayTolerance(const std::string& why)
{
    // The exact text is remembered so that toleranceTyped() can recognise it in the status bar
    // later.
    toleranceSaid_ = why + "，仍按 " + plainNumber(settings_.tolerancePercent()) + " %FS";
    ctx_.status().setStatus(toleranceSaid_);
}

// The list's width, as the window now has it, shared in the columns' proportions.
void HistoryPage::shareColumns()
{
    int total = 0;
    for (const Column& c : kColumns) total += c.width;
    // Never less than the minimum widths, which add up to 11600 twips. A grid 14000 wide leaves
    // 13640, so the time column gets 2900 * 13640 / 11600 = 3410. The product comes before the
    // division because integer division first would lose the share.
    const int room = std::max(grid_.width() - kScrollBarRoom, total);
    for (std::size_t c = 0; c < kColumns.size(); ++c)
        grid_.setColWidth(static_cast<int>(c), kColumns[c].width * room / total);
}

// Rebuilds the list and selects its newest entry, whatever was selected before; a caller that
// wants to keep its selection has to restore it, as check() does.
void HistoryPage::refresh()
{
    // Cleared first, so that a missing store or a failed read leaves an empty list, not old rows.
    // Later uses of `s` in the row loop are reached only when the list holds entries, which means
    // that the store was there.
    listed_.clear();
    HistoryStore* s = store();
    if (s) {
        try {
            // One more than is shown, to tell that some are not.
            listed_ = s->list(upperTrimmed(filter_.text()), kListLimit + 1);
            if (listed_.size() > kListLimit) {
                listed_.resize(kListLimit);
                ctx_.status().setStatus(kStatusListCut);
            }
        } catch (const std::exception& e) {
            ctx_.status().setStatus(std::string(kHistoryWriteFailed) + e.what());
        }
    }
    grid_.setShape(static_cast<int>(listed_.size()) + 1, static_cast<int>(kColumns.size()));
    shareColumns();
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const CalibrationEntry& e = listed_[i];
        const int r = static_cast<int>(i) + 1;
        std::string when = e.dateTime;
        std::replace(when.begin(), when.end(), 'T', ' ');
        // The latest check: its verdict, worst error and what it read.
        std::string latest = "-", worst = "-", read = "-";
        // Caught for each row: an entry whose record cannot be loaded keeps its dashes and the
        // remaining rows are still filled.
        try {
            const std::optional<HistoryRecord> record = s->loadEntry(e.id);
            if (record && !record->asLeft.empty()) {
                const AsLeftResult& last = record->asLeft.back();
                latest = std::string(verdictText(last.verdict));
                worst = link::fixedText(worstAsLeftError(last), 4);
                // Points that are not check points are adjustment points, so 7 points with 3 check
                // points read "校4核3".
                const std::size_t checks = checkPointCount(last);
                read = "校" + std::to_string(last.points.size() - checks) + "核" + std::to_string(checks);
            }
        } catch (const std::exception&) {
        }
        // The cells must stand in the order of kColumns.
        const std::array<std::string, kColumns.size()> cells{std::to_string(e.id),
                                               e.chipId,
                                               when,
                                               std::string(kindText(e.kind)),
                                               e.targetName,
                                               std::string(outcomeText(e.outcome)),
                                               e.points.empty() ? "-" : (e.withinTolerance ? "合格" : "不合格"),
                                               latest,
                                               worst,
                                               read};
        for (std::size_t c = 0; c < cells.size(); ++c) grid_.setTextMatrix(r, static_cast<int>(c), cells[c]);
    }
    selected_.reset();
    if (!listed_.empty()) {
        select(0);
    } else {
        // With nothing selected this hands the chart a null record, so it does not go on showing
        // an entry that is no longer listed.
        showSelected();
    }
}

// Keeps the entry's id, not its row, because rows shift when the list is read again. An index
// beyond the list is ignored and the selection stays.
void HistoryPage::select(std::size_t index)
{
    if (index >= listed_.size()) return;
    selected_ = listed_[index].id;
    const int row = static_cast<int>(index) + 1;
    grid_.setRow(row);
    // The row every button uses stands out.
    for (int c = 0; c < grid_.cols(); ++c) {
        // The old row is reset before the new one is coloured, so selecting the same row again
        // leaves it highlighted. The range test is needed because the grid may have shrunk since:
        // row 12 no longer exists once only 3 entries are listed.
        if (highlighted_ > 0 && highlighted_ < grid_.rows()) grid_.setCellBackColorAt(highlighted_, c, ui::kNormalCellColor);
        grid_.setCellBackColorAt(row, c, kSelectedRowColor);
    }
    highlighted_ = row;
    showSelected();
}

void HistoryPage::showSelected()
{
    if (!reports_) return;
    std::optional<HistoryRecord> record;
    if (selected_ && store()) record = store()->loadEntry(*selected_);
    // The pointer refers to a local record, so showChart() must not keep it after returning.
    reports_->showChart(record ? &*record : nullptr);
}

// Reads the filter box directly, so text typed since the last refresh already counts. Without a
// store the records stay empty and the export ends as "nothing to export"; a store that throws is
// reported as a failed export.
void HistoryPage::exportCsv()
{
    // Every entry the filter finds, not only those the list shows.
    HistoryStore* s = store();
    std::vector<HistoryRecord> records;
    try {
        if (s) records = recordsOf(*s, s->list(upperTrimmed(filter_.text()), kExportLimit));
    } catch (const std::exception& e) {
        return ctx_.status().setStatus(kStatusCsvFailed + std::string(e.what()));
    }
    if (records.empty()) return ctx_.status().setStatus(kStatusNothingToExport);
    const WrittenFile file = writeNewFile(reportsFolder(), "history_" + fileStamp(), ".csv", historyCsv(records));
    ctx_.status().setStatus(file.ok ? kStatusCsvWritten + file.path : kStatusCsvFailed + file.failure);
}

void HistoryPage::writeReport()
{
    if (!selected_) return ctx_.status().setStatus(kStatusNoEntrySelected);
    if (!reports_) return ctx_.status().setStatus(kStatusNoReports);
    HistoryStore* s = store();
    // Loaded by id at this moment, so the report includes checks appended since the list was read.
    // A missing store and a vanished entry end in the same message.
    const std::optional<HistoryRecord> record = s ? s->loadEntry(*selected_) : std::nullopt;
    if (!record) return ctx_.status().setStatus(std::string(kHistoryNoEntry));
    const ReportOutput::Written w = reports_->writeReport(*record, reportsFolder());
    ctx_.status().setStatus(w.ok ? kStatusReportWritten + w.path : w.failure);
}

// Each refusal, a cancel or a failed reading returns no result before anything is stored. The
// cheap tests on the image and the record come first, and the board is woken only when they have
// all passed.
std::optional<AsLeftResult> HistoryPage::check()
{
    // Until this check ends, no verdict is shown: an earlier one would read as its.
    verdict_.setCaption("");
    const auto bytes = ctx_.image().bytes();
    if (!identityRead(bytes)) {
        ctx_.messages().message(kMessageNoIdentity);
        return std::nullopt;
    }
    HistoryStore* s = store();
    if (!s) {
        ctx_.messages().message(kMessageNoHistory);
        return std::nullopt;
    }
    // The selected entry, which must be a calibration of this board's chip.
    const std::string chip = chipRecordId(bytes);
    std::optional<HistoryRecord> selected;
    if (selected_) selected = s->loadEntry(*selected_);
    if (!selected) {
        ctx_.messages().message(kStatusNoEntrySelected);
        return std::nullopt;
    }
    // Refers into the local record, not into listed_, so it stays valid when refresh() rebuilds
    // the list near the end.
    const CalibrationEntry& entry = selected->entry;
    if (entry.chipId != chip) {
        ctx_.messages().message(std::string(kMessageOtherChipEntry) + "（记录 " + entry.chipId + "，板卡 " + chip + "）");
        return std::nullopt;
    }
    const bool checkable = entry.kind == CalibrationKind::Calibration ||
                           (entry.kind == CalibrationKind::RtdCalibration && entry.rtdInput);
    // Errors are in percent of the range's span, so a range whose ends are equal gives nothing to
    // divide by.
    if (!checkable || entry.points.empty() || entry.rangeHigh == entry.rangeLow) {
        ctx_.messages().message(kMessageNoCalibration);
        return std::nullopt;
    }
    // The tool measures the output the marked target puts on its meters.
    if (ctx_.links.targets().recordCode() != entry.targetCode) {
        ctx_.messages().message(kMessageOtherTarget + entry.targetName);
        return std::nullopt;
    }
    // Never a held or unpowered output, and never another board's.
    const workflow::BoardWake wake = workflow::wakeRunning(ctx_, wakeLimitMs_, identityOf(bytes));
    // The wake compares the chip with the image's identity. The entry was matched to that image
    // above, so the board, the image and the entry then all name the same chip.
    if (wake.state == workflow::BoardState::NoAnswer) {
        ctx_.messages().message(kMessageBoardNotRunning);
        return std::nullopt;
    }
    if (wake.state == workflow::BoardState::OtherChip) {
        ctx_.messages().message(std::string(kMessageOtherChip) + "（板卡 " + hexIdentity(wake.identity) + "，记录 " +
                                entry.chipId + "）");
        return std::nullopt;
    }

    // Any unit other than "V" is measured as a current.
    const bool voltage = entry.rangeUnit == "V";
    // Signed: a range that falls from high to low gives a negative span. Only the resolution below
    // takes its absolute value.
    const double span = entry.rangeHigh - entry.rangeLow;
    // The larger of the two counts, as a meter cannot be more certain than its own resolution.
    // With 0.005 set and a resolution of 0.00625 % of the span, 0.00625 is used.
    const double uncertainty =
        std::max(settings_.uncertaintyPercent(), workflow::resolutionPercent(std::abs(span)));
    // The operator confirms each point as steady: one reading is enough.
    const workflow::MeterReader meter(
        [this](const std::string& command, int limitMs) { return ctx_.link().Comm_Send(command, limitMs); }, !voltage,
        1, 0.0, {kMessageNoMeterReading, kMessageNoMeterReading, kMessageNoMeterReading});
    const std::vector<workflow::CheckPoint> points = checkPointsOf(entry);
    // Cancel is the only stop: the meter's read has no stop of its own.
    const workflow::AsLeftCheck check = workflow::checkAsLeft(
        points, span, settings_.tolerancePercent(), uncertainty,
        [&](const workflow::CheckPoint& p, std::size_t index) {
            // Asked before every reading, so the meter is read only after the operator has
            // confirmed the bench setting. Cancel ends the whole check, not just this point.
            if (!ctx_.messages().confirm(checkQuestion(p, index, points.size(), entry.rangeUnit)))
                return workflow::MeterRead::stop();
            return meter.read({});
        });
    // Tested before the outcome, so that a cancel is shown as a cancel and not as a measuring
    // failure.
    if (check.stopped) {
        ctx_.status().setStatus(kStatusCheckCancelled);
        return std::nullopt;
    }
    if (!check.outcome) {
        ctx_.messages().message(check.outcome.message());
        return std::nullopt;
    }
    const AsLeftResult result = asLeftResultOf(check, settings_.station(), ctx_.state.operatorName);

    // Whatever is neither Pass nor Fail is shown as indeterminate, here and in the colour below.
    const char* said = result.verdict == AsLeftVerdict::Pass ? kVerdictPassed
                       : result.verdict == AsLeftVerdict::Fail ? kVerdictFailed
                                                               : kVerdictIndeterminate;
    // Shown before the result is stored, so the operator sees the verdict even if the store then
    // fails.
    verdict_.setCaption(std::string(said) + "（最大 " + link::formatNumber(worstAsLeftError(result), "0.0000") + " %FS）");
    verdict_.setForeColor(result.verdict == AsLeftVerdict::Pass   ? ui::kGreen
                          : result.verdict == AsLeftVerdict::Fail ? ui::kRed
                                                                  : ui::rgb(255, 128, 0));
    AppendResult stored{};
    try {
        stored = s->appendAsLeft(entry.id, result);
    } catch (const std::exception& e) {
        // An exception is turned into the same kind of failure text as a refused append, so one
        // test below covers both.
        stored.failure = std::string(kHistoryWriteFailed) + e.what();
    }
    if (!stored) ctx_.status().setStatus(stored.failure);
    // Reading the list again brings in the new verdict but selects the newest entry. The loop then
    // goes back to the entry just checked, if the filter still lists it.
    refresh();
    for (std::size_t i = 0; i < listed_.size(); ++i)
        if (listed_[i].id == entry.id) select(i);
    // Returned even when storing failed; the caller cannot tell that from the result.
    return result;
}

}  // namespace rm::records
