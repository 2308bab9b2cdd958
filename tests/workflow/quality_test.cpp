// What a calibration leaves for the quality engineer, on the program bench:
// the history entry of each run (its prediction against the board's true
// output), the as-left check of the records page on a good board and on a
// board calibrated at the wrong temperature, the PDF report, and the runs
// that end badly (a failed burn, a stopped computation, a chip never read, a
// database that refuses the entry).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>

#include "coefficients/coefficient_write.h"
#include "fixtures/qt_application.h"
#include "operator.h"
#include "records/backup.h"
#include "records/history_csv.h"
#include "records/store/memory_record_store.h"
#include "shell/qt/report_pdf.h"

namespace {

using rm::records::CalibrationEntry;
using rm::records::CalibrationKind;
using rm::records::CalibrationOutcome;
using rmtest::Operator;
using rmtest::TargetKind;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new rmtest::QtApplication);

// The report as the Qt program writes it; the chart is not on a screen here.
class PdfReports final : public rm::records::ReportOutput {
public:
    Written writeReport(const rm::records::HistoryRecord& record, const std::string& folder) override
    {
        rmtest::QtApplication::get();
        const rm::shell::ReportFile f = rm::shell::writeReportPdf(record, folder);
        return {f.ok, f.path, f.failure};
    }
    void showChart(const rm::records::HistoryRecord* record) override { shown = record ? record->entry.id : 0; }
    std::int64_t shown = -1;
};

struct Case {
    const char* name;
    TargetKind kind;
    double low, high;
    int points;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Pressure points a calibration of the simulated bridge needs to pass its
// check at 25, 50 and 75 % of the range too.
constexpr int kPointsForTheCurve = 4;

const Case kCases[] = {
    {"Current", rmtest::kCurrentLoop, 4, 20, kPointsForTheCurve},
    {"Absolute5V", rmtest::kAbsolute5V, 0.5, 4.5, kPointsForTheCurve},
};

// A board through "计算写入", ready for the records page.
void calibrate(Operator& op, int points)
{
    op.startUp();
    op.toCollect();
    op.collect(points);
    op.computeAndWrite();
}

std::string pdfText(const std::string& pdf)
{
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(txt);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class QualityOnBench : public ::testing::TestWithParam<Case> {};

// The entry's prediction is what the board puts out; the board as left
// passes its check, and the report holds the identity and the numbers.
TEST_P(QualityOnBench, EntryPredictsTheBoardAndTheCheckPasses)
{
    const Case& c = GetParam();
    Operator op(rm::board::kStandardEdition, c.kind, c.low, c.high);
    PdfReports reports;
    op.bench.reports = &reports;
    calibrate(op, c.points);
    ASSERT_EQ(op.bench.status(), rm::coefficients::kStatusDone) << op.bench.messages.last();

    const std::vector<CalibrationEntry> entries = op.entries();
    ASSERT_EQ(entries.size(), 1u);
    const CalibrationEntry& e = entries[0];
    EXPECT_EQ(e.chipId, rm::records::chipRecordId(op.bench.image().bytes()));
    EXPECT_EQ(e.edition, "RM38V104");
    EXPECT_EQ(e.kind, CalibrationKind::Calibration);
    EXPECT_EQ(e.outcome, CalibrationOutcome::Written);
    EXPECT_EQ(e.rangeUnit, c.kind.voltage ? "V" : "mA");
    EXPECT_DOUBLE_EQ(e.rangeLow, c.low);
    EXPECT_DOUBLE_EQ(e.rangeHigh, c.high);
    EXPECT_DOUBLE_EQ(e.fullScale, op.outputScale());
    EXPECT_EQ(e.rows, 1);
    EXPECT_EQ(e.columns, c.points);
    EXPECT_EQ(e.coefficients.front().name, "OFFSET");
    EXPECT_DOUBLE_EQ(e.tolerancePercent, 0.05);
    EXPECT_TRUE(e.withinTolerance) << rm::records::worstPredictedError(e);
    ASSERT_EQ(e.points.size(), static_cast<std::size_t>(c.points));
    for (int j = 0; j < c.points; ++j) EXPECT_EQ(e.points[static_cast<std::size_t>(j)].padc, op.collectedWords[static_cast<std::size_t>(j)]);

    // The board restarted from its EEPROM puts out what was predicted.
    op.activate();
    op.release();
    op.powerUp();
    for (const rm::records::HistoryPoint& p : e.points) {
        const Operator::Reading r = op.outputAt((p.standard - c.low) / (c.high - c.low));
        EXPECT_NEAR(p.predicted, r.truth, 0.0016) << "point " << p.column;
        EXPECT_NEAR(p.predictedErrorPercent, (r.truth - p.standard) / (c.high - c.low) * 100, 0.0016 / (c.high - c.low) * 100);
    }

    const std::optional<rm::records::AsLeftResult> check = op.asLeftCheck();
    ASSERT_TRUE(check) << op.bench.messages.last();
    EXPECT_EQ(op.questions.size(), check->points.size());
    EXPECT_EQ(check->points.size() - rm::records::checkPointCount(*check), e.points.size());
    EXPECT_NE(op.questions.front().find("温度 25℃"), std::string::npos) << op.questions.front();
    EXPECT_TRUE(check->passed) << rm::records::worstAsLeftError(*check);
    EXPECT_EQ(check->source, rm::records::AsLeftSource::Check);
    EXPECT_EQ(op.bench.get<rm::ui::Label>("Label_hist_verdict").caption().rfind(rm::records::kVerdictPassed, 0), 0u);
    std::printf("[ figures  ] %-10s predicted worst %.4f %%FS, as left worst %.4f %%FS\n", c.name,
                rm::records::worstPredictedError(e), rm::records::worstAsLeftError(*check));

    // The report of the selected (newest) entry, and the list as CSV.
    EXPECT_EQ(reports.shown, e.id);
    op.bench.button("Command_hist_pdf").click();
    const std::string status = op.bench.status();
    ASSERT_EQ(status.rfind(rm::records::kStatusReportWritten, 0), 0u) << status;
    const std::string pdf = status.substr(std::string(rm::records::kStatusReportWritten).size());
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find(e.chipId), std::string::npos) << text;
    EXPECT_NE(text.find(rm::link::formatNumber(e.points[1].standard, "0.000")), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(e.points[1].padc)), std::string::npos) << text;
    // A sample for the documentation (build/artifacts).
    std::filesystem::create_directories(RM_ARTIFACT_DIR);
    std::filesystem::copy_file(pdf, std::string(RM_ARTIFACT_DIR "/calibration_report_") + c.name + ".pdf",
                               std::filesystem::copy_options::overwrite_existing);

    op.bench.button("Command_hist_csv").click();
    const std::string csvStatus = op.bench.status();
    ASSERT_EQ(csvStatus.rfind(rm::records::kStatusCsvWritten, 0), 0u) << csvStatus;
    std::ifstream csv(csvStatus.substr(std::string(rm::records::kStatusCsvWritten).size()), std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(csv), {});
    EXPECT_EQ(written, rm::records::historyCsv(rm::records::recordsOf(op.history(), op.history().list())));
}

INSTANTIATE_TEST_SUITE_P(Targets, QualityOnBench, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The check reads between the points the board was adjusted at, where a
// fit exact at its points can still miss the bridge's curve: two pressure
// points fail at the 50 % check point; kPointsForTheCurve pressure points
// follow the curve within the tolerance at every check point (three leave
// -0.21 %FS at 75 %). The window takes one temperature row.
TEST(AsLeftCheckPoints, TwoPressurePointsFailBetweenThemEnoughPointsPass)
{
    struct Case {
        int points;
        bool passes;
    };
    for (const Case c : {Case{2, false}, Case{kPointsForTheCurve, true}}) {
        SCOPED_TRACE(c.points);
        Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
        calibrate(op, c.points);
        ASSERT_EQ(op.bench.status(), rm::coefficients::kStatusDone) << op.bench.messages.last();
        const std::optional<rm::records::AsLeftResult> check = op.asLeftCheck();
        ASSERT_TRUE(check) << op.bench.messages.last();

        // The adjustment points and the check points at 25, 50 and 75 % of
        // the range (0 and 100 % are adjustment points), each question
        // naming its place, setting and expected output.
        ASSERT_EQ(check->points.size(), op.questions.size());
        EXPECT_EQ(check->points.size() - rm::records::checkPointCount(*check), static_cast<std::size_t>(c.points));
        EXPECT_EQ(rm::records::checkPointCount(*check), 3u);
        EXPECT_NE(op.questions[1].find("第 2/"), std::string::npos) << op.questions[1];
        EXPECT_NE(op.questions[1].find("核验点，量程 25%"), std::string::npos) << op.questions[1];
        EXPECT_NE(op.questions[1].find("8.000 mA"), std::string::npos) << op.questions[1];
        const rm::records::AsLeftPoint* worst = nullptr;
        for (const rm::records::AsLeftPoint& p : check->points) {
            if (!worst || std::fabs(p.errorPercent) > std::fabs(worst->errorPercent)) worst = &p;
            // What was read is what the board puts out there.
            const Operator::Reading r = op.outputAt((p.standard - 4.0) / 16.0);
            EXPECT_NEAR(p.measured, r.truth, 0.0016) << p.standard;
            if (p.adjustment) {
                EXPECT_LE(std::fabs(p.errorPercent), 0.05) << "adjusted at " << p.standard;
            }
        }
        ASSERT_TRUE(worst);
        std::printf("[ figures  ] 1 x %d points: worst as left %+.4f %%FS at %.3f mA (%s)\n", c.points,
                    worst->errorPercent, worst->standard, worst->adjustment ? "adjustment point" : "check point");
        if (c.passes) {
            EXPECT_EQ(check->verdict, rm::records::AsLeftVerdict::Pass) << worst->errorPercent;
        } else {
            EXPECT_EQ(check->verdict, rm::records::AsLeftVerdict::Fail);
            EXPECT_FALSE(worst->adjustment);
            EXPECT_DOUBLE_EQ(worst->standard, 12.0);  // 50 % of the range
        }
    }
}

// Cancel at any question: nothing is stored, the page says so, and the
// verdict of an earlier check no longer stands beside the button.
TEST(AsLeftCheckPoints, ACancelledCheckStoresNothing)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    calibrate(op, 2);
    ASSERT_EQ(op.bench.status(), rm::coefficients::kStatusDone) << op.bench.messages.last();
    ASSERT_TRUE(op.asLeftCheck());
    const auto& verdict = op.bench.get<rm::ui::Label>("Label_hist_verdict");
    EXPECT_FALSE(verdict.caption().empty());

    EXPECT_FALSE(op.asLeftCheck(std::nullopt, 2));
    EXPECT_EQ(op.questions.size(), 3u);
    EXPECT_EQ(op.bench.status(), rm::records::kStatusCheckCancelled);
    EXPECT_EQ(op.history().loadEntry(op.entries().front().id)->asLeft.size(), 1u);
    EXPECT_EQ(verdict.caption(), "");
}

// A row whose temperature word was never read (the "采集" under 温度采集
// not pressed; the box keeps the form's own "25"): the entry, its report
// and its CSV say so.
TEST(QualityRecords, ATemperatureWordNeverReadIsRecordedAsSuch)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    PdfReports reports;
    op.bench.reports = &reports;
    op.startUp();
    op.toCollect();
    op.bench.list("Combo_jz_temnum").setListIndex(0);
    op.bench.list("Combo_jz_ylnum").setListIndex(0);
    op.setText("Text_tem_sj", 0, "25");
    for (int j = 0; j < 2; ++j) {
        op.sim().setPressureFraction(op.pointFraction(j));
        op.settle();
        op.bench.form().array<rm::ui::CommandButton>("Command_padc_cj0")[j].click();
    }
    op.computeAndWrite();
    const std::vector<CalibrationEntry> entries = op.entries();
    ASSERT_EQ(entries.size(), 1u) << op.bench.status() << " / " << op.bench.messages.last();
    ASSERT_EQ(entries[0].points.size(), 2u);
    for (const rm::records::HistoryPoint& p : entries[0].points) {
        EXPECT_FALSE(p.tadcCollected) << p.tadc;
        EXPECT_TRUE(p.padcCollected);
    }
    EXPECT_TRUE(rm::records::missesTemperatureWord(entries[0]));

    op.openRecords();
    op.bench.button("Command_hist_pdf").click();
    const std::string status = op.bench.status();
    ASSERT_EQ(status.rfind(rm::records::kStatusReportWritten, 0), 0u) << status;
    const std::string text = pdfText(status.substr(std::string(rm::records::kStatusReportWritten).size()));
    EXPECT_NE(text.find("温度字（TADC）未采集"), std::string::npos) << text;
    // The box's own "25" is kept, marked as not collected.
    EXPECT_NE(text.find("25*"), std::string::npos) << text;
    const std::string csv = rm::records::historyCsv(rm::records::recordsOf(op.history(), op.entries()));
    EXPECT_NE(csv.find(std::to_string(entries[0].points[0].padc) + ",25*,"), std::string::npos) << csv;
}

// Who was signed in on the records page is named on the entry and on the
// check; a refused sign-in names nobody, and nobody signed in is "未登录".
TEST(QualityRecords, TheSignedInPersonIsNamedOnTheEntryAndTheCheck)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    op.startUp();
    op.openRecords();
    EXPECT_EQ(op.bench.get<rm::ui::Label>("Label_hist_who").caption(), "未登录（尚无用户）");
    op.signIn("王工", "admin-password");
    ASSERT_EQ(op.bench.status(), "已创建管理员并登录：王工（管理员）");
    op.bench.list("Combo_hist_role").setListIndex(0);
    op.bench.box("Text_hist_operator").setText("张工");
    op.bench.box("Text_hist_password").setText("operator-pw");
    op.bench.button("Command_hist_adduser").click();
    ASSERT_EQ(op.bench.status(), "已添加用户：张工（操作员）");
    EXPECT_EQ(op.bench.box("Text_hist_password").text(), "");
    op.signOut();

    const std::int64_t before = op.bench.clock.ticks();
    op.signIn("张工", "wrong-password");
    EXPECT_EQ(op.bench.status(), rm::records::kSignInRefused);
    EXPECT_GE(op.bench.clock.ticks() - before, rm::records::kRefusedPauseMs);
    EXPECT_EQ(op.bench.get<rm::ui::Label>("Label_hist_who").caption(), "未登录");
    op.signIn("张工", "operator-pw");
    EXPECT_EQ(op.bench.get<rm::ui::Label>("Label_hist_who").caption(), "张工（操作员）");

    op.toCollect();
    op.collect(2);
    op.computeAndWrite();
    ASSERT_EQ(op.bench.status(), rm::coefficients::kStatusDone) << op.bench.messages.last();
    ASSERT_EQ(op.entries().size(), 1u);
    EXPECT_EQ(op.entries().front().operatorName, "张工");

    op.activate();
    op.release();
    op.powerUp();
    const std::optional<rm::records::AsLeftResult> named = op.asLeftCheck();
    ASSERT_TRUE(named) << op.bench.messages.last();
    EXPECT_EQ(named->operatorName, "张工");
    op.signOut();
    const std::optional<rm::records::AsLeftResult> nobody = op.asLeftCheck();
    ASSERT_TRUE(nobody) << op.bench.messages.last();
    EXPECT_EQ(nobody->operatorName, "");
}

// Calibrated at 25 degC, checked with the bench at 60 degC: the board's
// drift is outside the tolerance, and the check says so and keeps it.
TEST(AsLeftCheck, FailsOnABoardAtAnotherTemperatureThanItsCalibration)
{
    Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
    calibrate(op, 3);
    ASSERT_EQ(op.bench.status(), rm::coefficients::kStatusDone) << op.bench.messages.last();
    const std::optional<rm::records::AsLeftResult> check = op.asLeftCheck(60.0);
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->passed);
    EXPECT_GT(rm::records::worstAsLeftError(*check), 0.05);
    EXPECT_EQ(op.bench.get<rm::ui::Label>("Label_hist_verdict").caption().rfind(rm::records::kVerdictFailed, 0), 0u);
    const auto record = op.history().loadEntry(op.entries().front().id);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->asLeft.size(), 1u);
    EXPECT_FALSE(record->asLeft[0].passed);
    std::printf("[ figures  ] as left at 60 degC after a 25 degC calibration: worst %.4f %%FS\n",
                rm::records::worstAsLeftError(*check));
}

// The same board checked by the program started again on the same folder:
// a second program bench whose rig holds the calibrated board (its EEPROM
// as the burn left it, switched off). "激活通信" leaves the chip in its
// command mode, its output held still; the check wakes it running first.
struct NewSession : ::testing::Test {
    void SetUp() override
    {
        first.startUp(true);
        first.toCollect();
        first.collect(kPointsForTheCurve);
        first.computeAndWrite();
        ASSERT_EQ(first.bench.status(), rm::coefficients::kStatusDone) << first.bench.messages.last();
        ASSERT_EQ(first.entries().size(), 1u);
        entryId = first.entries().front().id;

        rmtest::copyDatabase(first.bench, again.bench);
        rmsim::ToolConfig tool;
        tool.stateFile = Operator::toolStateFile(again.bench);
        again.bench.bus.attachTool(rmtest::kToolPort, tool);
        again.sim().setBoardTraits(rmtest::kSeededBoard);
        rmsim::Chip& chip = again.bench.tool().chip();
        chip.eeprom() = first.bench.tool().chip().eeprom();
        chip.powerOff();
        again.bench.buildWithDatabaseFile();
        ASSERT_TRUE(again.bench.main->load());
        again.bench.newCommands();
        again.bench.button(again.kind.button).click();
        again.activate();
        ASSERT_EQ(again.bench.button("Command_WR_ACT").backColor(), rm::ui::kGreen) << again.bench.messages.last();
        ASSERT_EQ(again.entries().size(), 1u);
    }
    std::size_t checksKept() { return again.history().loadEntry(entryId)->asLeft.size(); }

    Operator first{rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20};
    Operator again{rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20};
    std::int64_t entryId = 0;
};

TEST_F(NewSession, TheCheckReadsTheBoardRunningItsBurntCoefficients)
{
    // Held still: the output does not follow the pressure.
    const double low = again.outputAt(0.0).truth;
    EXPECT_DOUBLE_EQ(again.outputAt(1.0).truth, low);

    again.signIn("张工", "check-password");  // the first on the list: the administrator
    ASSERT_EQ(again.bench.status(), "已创建管理员并登录：张工（管理员）");
    const std::optional<rm::records::AsLeftResult> check = again.asLeftCheck();
    ASSERT_TRUE(check) << again.bench.messages.last();
    EXPECT_EQ(check->verdict, rm::records::AsLeftVerdict::Pass) << rm::records::worstAsLeftError(*check);
    EXPECT_TRUE(check->passed);
    EXPECT_DOUBLE_EQ(check->tolerancePercent, 0.05);
    EXPECT_DOUBLE_EQ(check->uncertaintyPercent, 0.001 / 16 * 100);  // the ammeter's resolution
    EXPECT_EQ(check->operatorName, "张工");
    EXPECT_FALSE(check->station.empty());
    EXPECT_FALSE(check->legacy);
    EXPECT_EQ(again.bench.get<rm::ui::Label>("Label_hist_verdict").caption().rfind(rm::records::kVerdictPassed, 0), 0u);

    // What was read is what the board truly puts out at each point.
    for (const rm::records::AsLeftPoint& p : check->points) {
        const Operator::Reading r = again.outputAt((p.standard - 4.0) / 16.0);
        EXPECT_NEAR(p.measured, r.truth, 0.0016) << p.standard;
    }

    // A second check is another event beside the first.
    const std::optional<rm::records::AsLeftResult> second = again.asLeftCheck();
    ASSERT_TRUE(second);
    const auto record = again.history().loadEntry(entryId);
    ASSERT_EQ(record->asLeft.size(), 2u);
    EXPECT_EQ(record->asLeft[0].id, check->id);
    EXPECT_EQ(record->asLeft[0].points, check->points);
    // The list shows the latest verdict.
    EXPECT_EQ(again.bench.get<rm::ui::Grid>("Grid_hist").textMatrix(1, 7), "合格");
}

TEST_F(NewSession, ABoardOfAnotherChipIsRefusedAndNothingStored)
{
    // Another board on the tool since "激活通信": the program's image still
    // holds the identity of the entry's chip.
    rmsim::Chip& chip = again.bench.tool().chip();
    chip.poke(0xD4, static_cast<std::uint8_t>(chip.peek(0xD4) ^ 0x01));
    const std::optional<rm::records::AsLeftResult> check = again.asLeftCheck();
    EXPECT_FALSE(check);
    EXPECT_EQ(again.bench.messages.last().rfind(rm::records::kMessageOtherChip, 0), 0u) << again.bench.messages.last();
    EXPECT_TRUE(again.questions.empty());
    EXPECT_EQ(checksKept(), 0u);
}

TEST_F(NewSession, ABoardThatDoesNotAnswerIsRefusedAndNothingStored)
{
    again.bench.tool().chip().setFault(rmsim::ChipFault::NoAnswer);
    EXPECT_FALSE(again.asLeftCheck());
    EXPECT_EQ(again.bench.messages.last(), rm::records::kMessageBoardNotRunning);
    EXPECT_TRUE(again.questions.empty());
    EXPECT_EQ(checksKept(), 0u);
}

// "数据固化" that does not finish: the chip is stopped on its way.
class FailingBurn final : public rm::workflow::EepromBurn {
public:
    explicit FailingBurn(rm::services::StatusSink& status) : status_(status) {}
    rm::workflow::Outcome burn() override
    {
        status_.setStatus(kText);
        return rm::workflow::Outcome::failed(kText);
    }
    static constexpr const char* kText = "固化未完成。";

private:
    rm::services::StatusSink& status_;
};

// Answers every fit with CT1 far outside its register.
class OverflowingSolver final : public rm::services::Solver {
public:
    std::int32_t calibrateP(const double*, const double*, const double*, double, double, std::int32_t, std::int32_t,
                            rm::services::SolverResults& results) override
    {
        results = rm::services::SolverResults{1e-6, 0.0, 100.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
        return 0;
    }
};

// A database whose records are kept and whose history refuses every entry.
class NoHistoryDatabase final : public rm::workflow::Database {
public:
    rm::records::RecordStore* store() override { return &store_; }

private:
    rm::records::MemoryRecordStore store_{false};
};

struct BadEnd : ::testing::Test {
    Operator op{rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20};
    void SetUp() override
    {
        op.startUp();
        op.activate();
        op.calibrateDac();
        op.activate();
        op.settings();
        op.autoGain();
        op.collect(3);
    }
};

TEST_F(BadEnd, ABurnThatFailsLeavesItsEntry)
{
    FailingBurn burn(op.bench.main->status());
    op.bench.links().allowStandIns();
    op.bench.links().provide(static_cast<rm::workflow::EepromBurn&>(burn));
    op.computeAndWrite();
    const auto entries = op.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, CalibrationOutcome::BurnFailed);
    EXPECT_EQ(entries[0].outcomeMessage, FailingBurn::kText);
    EXPECT_EQ(entries[0].points.size(), 3u);
}

TEST_F(BadEnd, AStoppedComputationLeavesItsEntry)
{
    OverflowingSolver solver;
    op.bench.solver.standIn = &solver;
    op.computeAndWrite();
    EXPECT_EQ(op.bench.messages.last(), *rm::coefficients::overflowMessage(rm::coefficients::CT1));
    const auto entries = op.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, CalibrationOutcome::Stopped);
    EXPECT_EQ(entries[0].outcomeMessage, op.bench.messages.last());
}

TEST_F(BadEnd, AChipNeverReadLeavesNoEntry)
{
    for (std::size_t a = 0xD1; a <= 0xD4; ++a) op.bench.image()[a] = 0;
    op.computeAndWrite();
    EXPECT_EQ(op.bench.status(), std::string(rm::coefficients::kStatusDone) + rm::records::kStatusIdentityUnread);
    EXPECT_TRUE(op.history().list().empty());
}

TEST_F(BadEnd, AHistoryThatFailsLeavesTheChipWorkDoneAndSaysSo)
{
    NoHistoryDatabase database;
    op.bench.links().allowStandIns();
    op.bench.links().provide(static_cast<rm::workflow::Database&>(database));
    op.computeAndWrite();
    const std::string status = op.bench.status();
    EXPECT_EQ(status.rfind(rm::coefficients::kStatusDone, 0), 0u) << status;
    EXPECT_NE(status.find(rm::records::kHistoryNotOpen), std::string::npos) << status;
    // The burn went through: the chip restarts from its EEPROM with the
    // coefficients as written.
    for (int a = 0xA9; a <= 0xB8; ++a)  // OFFSET .. KS3
        EXPECT_EQ(op.bench.tool().chip().eeprom()[static_cast<std::size_t>(a)], op.bench.image()[static_cast<std::size_t>(a)])
            << a;
}

}  // namespace
