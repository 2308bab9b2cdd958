// The calibration report: a PDF whose text (read back with pdftotext) holds
// the identity and the numbers, named by identity and time and never
// replacing a file; and the error chart as an image, kept for looking at.
#include <gtest/gtest.h>

#include <QChart>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <regex>
#include <string>

#include "fixtures/qt_application.h"
#include "link/comma_locale.h"
#include "shell/qt/report_chart.h"
#include "shell/qt/report_pdf.h"

namespace {

using namespace rm::records;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new rmtest::QtApplication);

// A 2 x 3 current calibration with an as-left check.
HistoryRecord sampleRecord()
{
    HistoryRecord r;
    CalibrationEntry& e = r.entry;
    e.id = 17;
    e.chipId = "1A2B3C4D";
    e.dateTime = "2026-12-13T17:30:05";
    e.edition = "RM38V104";
    e.targetCode = 1;
    e.targetName = "电流";
    e.rangeLow = 4;
    e.rangeHigh = 20;
    e.rangeUnit = "mA";
    e.fullScale = 24;
    e.rows = 2;
    e.columns = 3;
    const double standards[] = {4, 12, 20};
    const double errors[2][3] = {{0.0125, -0.0210, 0.0075}, {-0.0310, 0.0180, 0.0420}};
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < 3; ++c) {
            const double predicted = standards[c] + errors[row][c] * 16 / 100;
            e.points.push_back({row, c, row == 0 ? 25.0 : 60.0, standards[c], -2400000 + 2400000 * c + row * 7,
                                1638400 + row * 2293760, predicted, errors[row][c], true, true});
        }
    const char* names[] = {"OFFSET", "CT1", "CT2", "SENS", "STC1", "STC2", "KS", "KS3"};
    for (int i = 0; i < 8; ++i)
        e.coefficients.push_back({names[i], static_cast<std::uint16_t>(0xA9 + 2 * i),
                                  static_cast<std::uint32_t>(0x0101 * (i + 1)), 0.001 * (i + 1)});
    e.dacTrims = {0x12, 0x34, 0x56, 0x78};
    e.solverError = 2.5e-10;
    e.outcomeMessage = "数据保存完毕，校准结束，已释放变送器。";
    e.tolerancePercent = 0.05;
    e.withinTolerance = true;

    // An earlier check, judged with the meter's uncertainty.
    AsLeftResult earlier;
    earlier.id = 2;
    earlier.entryId = 17;
    earlier.dateTime = "2026-12-13T17:31:40";
    earlier.verdict = AsLeftVerdict::Indeterminate;
    earlier.tolerancePercent = 0.06;
    earlier.uncertaintyPercent = 0.00625;
    earlier.station = "QA-PC";
    earlier.operatorName = "张工";
    // An adjustment point and a check point between the columns.
    earlier.points.push_back({0, 0, 4.0095, 0.0594, 25.0, 4.0, 0.0, true, std::nullopt});
    earlier.points.push_back({0, -1, 7.9968, -0.02, 25.0, 8.0, 25.0, false, std::nullopt});
    r.asLeft.push_back(earlier);

    // The latest, as an older file gives it back.
    AsLeftResult check;
    check.legacy = true;
    check.tolerancePercent = 0.05;
    check.id = 3;
    check.entryId = 17;
    check.dateTime = "2026-12-13T17:32:10";
    check.source = AsLeftSource::Check;
    check.passed = false;
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < 3; ++c)
            check.points.push_back({row, c, standards[c] + 0.0091 * (c - 1) + 0.002 * row,
                                    0.0569 * (c - 1) + 0.0125 * row, row == 0 ? 25.0 : 60.0, standards[c], std::nullopt,
                                    true, std::nullopt});
    r.asLeft.push_back(check);
    return r;
}

std::string pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput().toStdString();
}

TEST(ReportPdf, HoldsTheIdentityAndTheNumbersOnTwoPages)
{
    rmtest::QtApplication::get();
    QTemporaryDir dir;
    const HistoryRecord record = sampleRecord();
    const rm::shell::ReportFile written = rm::shell::writeReportPdf(record, dir.filePath("reports").toStdString());
    ASSERT_TRUE(written.ok) << written.failure;
    EXPECT_EQ(QFileInfo(QString::fromStdString(written.path)).fileName(), "1A2B3C4D_20261213-173005.pdf");

    // Kept beside the chart for looking at.
    const QString kept = QStringLiteral(RM_SHOT_DIR "/report_sample.pdf");
    QFile::remove(kept);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(written.path), kept));

    const std::string text = pdfText(QString::fromStdString(written.path));
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
    for (const char* expected : {"1A2B3C4D", "2026-12-13 17:30:05", "RM38V104", "电流", "4.000 ~ 20.000 mA",
                                 "±0.05 %FS", "变送器校准报告",
                                 "-2400000", "2400007", "3932160",         // raw words
                                 "12.0000", "-0.0210", "+0.0420",           // standard, predicted errors
                                 "12.0020", "+0.0694",                      // as-left output and error
                                 "OFFSET", "0x0101", "0xA9", "KS3", "0x0808",  // coefficients as written
                                 "0x12 0x34 0x56 0x78",                     // DAC trims
                                 "预测：合格，最大误差 0.0420 %FS",          // verdicts
                                 "实测结果：不合格，最大误差 0.0694 %FS", "出厂核验", "误差曲线", "第2页/共2页",
                                 // every check, with the rule and what it was judged by
                                 "判定规则：各点 |误差|+不确定度 ≤ 容差 为合格；|误差|−不确定度 > 容差 为不合格；其余为不确定。",
                                 "第1次 出厂核验 2026-12-13 17:31:40 结论：不确定（最大 0.0594 %FS）",
                                 "工位：QA-PC 操作员：张工 容差 ±0.06 %FS 不确定度 0.00625 %FS", "4.0095", "+0.0594",
                                 // which points were adjustment points and which were checks
                                 "共 2 点：校准点 1，核验点 1", "7.9968", "-0.0200", "25.000",
                                 "共 6 点：校准点 6，核验点 0",
                                 "第2次 出厂核验 2026-12-13 17:32:10 结论：不合格（最大 0.0694 %FS）（旧记录）",
                                 "操作员：未登录 容差 ±0.05 %FS 不确定度 0 %FS"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("第3页"), std::string::npos);
}

// A range migration's report: what moved, and no prediction without points.
TEST(ReportPdf, ARangeMigrationSaysWhatMovedAndPredictsNothing)
{
    rmtest::QtApplication::get();
    QTemporaryDir dir;
    HistoryRecord record = sampleRecord();
    record.entry.kind = rm::records::CalibrationKind::RangeMigration;
    record.entry.points.clear();
    record.entry.rows = 0;
    record.entry.columns = 0;
    record.entry.withinTolerance = false;
    record.entry.rangeChange = rm::board::RangeChange{100, 0, 80, 10, 0, 1, -0.125, 1.4285714};
    record.asLeft.clear();
    const rm::shell::ReportFile written = rm::shell::writeReportPdf(record, dir.filePath("reports").toStdString());
    ASSERT_TRUE(written.ok) << written.failure;
    const std::string text = pdfText(QString::fromStdString(written.path));
    for (const char* expected : {"量程迁移：原量程 0 ~ 100 %，新量程 10 ~ 80 %；OFF 0 → -0.125；S 1 → 1.4285714",
                                 "—（无校准点）"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("不合格（最大"), std::string::npos) << "no predicted verdict\n" << text;
}

// An RTD calibration's report: its element and input range, and each
// check point with the resistance it was read at.
TEST(ReportPdf, AnRtdCalibrationNamesItsInputAndTheResistancesChecked)
{
    rmtest::QtApplication::get();
    QTemporaryDir dir;
    HistoryRecord record = sampleRecord();
    record.entry.kind = rm::records::CalibrationKind::RtdCalibration;
    record.entry.rtdInput = rm::board::RtdInput{false, -50, 150};
    // Its grid words are computed, never a temperature word among them.
    for (rm::records::HistoryPoint& p : record.entry.points) p.tadcCollected = false;
    rm::records::AsLeftResult& check = record.asLeft.back();
    check.points.resize(1);
    check.points[0].pressureKpa.reset();
    check.points[0].temperature = 100;
    check.points[0].resistanceOhms = 138.5055;
    const rm::shell::ReportFile written = rm::shell::writeReportPdf(record, dir.path().toStdString());
    ASSERT_TRUE(written.ok) << written.failure;
    const std::string text = pdfText(QString::fromStdString(written.path));
    for (const char* expected : {"输入：PT100 -50 ~ 150 °C（80.306 ~ 157.325 Ω）", "138.506 Ω", "元件温度"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Each point at the element's temperature of its output: 4, 12 and
    // 20 mA are -50, 50 and 150 degC.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(1-2\s+50\.0\s+12\.0000)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(1-3\s+150\.0\s+20\.0000)"))) << text;
    EXPECT_EQ(text.find("温度字（TADC）未采集"), std::string::npos) << text;
    // The chart's lines run over the element's range: no row temperature
    // in their names.
    std::unique_ptr<QChart> chart(rm::shell::makeErrorChart(record.entry, &check));
    QStringList names;
    for (const QAbstractSeries* s : chart->series()) names << s->name();
    EXPECT_EQ(names.join('|').toStdString(), "容差 ±0.05%FS|预测|预测|实测");
}

// The chart's axis labels and the tables keep "." under a user's locale
// whose decimal separator is a comma, in C and in Qt.
TEST(ReportPdf, NumbersKeepThePointUnderACommaLocale)
{
    rmtest::QtApplication::get();
    const std::string comma = rmtest::commaLocale();
    if (comma.empty()) GTEST_SKIP() << rmtest::kNoCommaLocale;
    rmtest::NumericLocale scoped(comma);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir dir;
    const rm::shell::ReportFile written = rm::shell::writeReportPdf(sampleRecord(), dir.path().toStdString());
    QLocale::setDefault(before);
    ASSERT_TRUE(written.ok) << written.failure;

    const std::string text = pdfText(QString::fromStdString(written.path));
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
    EXPECT_NE(text.find("12.0000"), std::string::npos) << text;
    // The error axis runs past the worst error, 0.0694 %FS: labels such as
    // "0.050" and "-0.050".
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(-0\.0[0-9]{2}\b)"))) << text;
    EXPECT_FALSE(std::regex_search(text, std::regex(R"([0-9],[0-9])"))) << text;
}

TEST(ReportPdf, NeverReplacesAReportOfTheSameName)
{
    rmtest::QtApplication::get();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const HistoryRecord record = sampleRecord();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const auto written = rm::shell::writeReportPdf(record, folder);
        ASSERT_TRUE(written.ok) << written.failure;
        names.push_back(QFileInfo(QString::fromStdString(written.path)).fileName().toStdString());
        // Each one whole.
        EXPECT_NE(pdfText(QString::fromStdString(written.path)).find("第2页/共2页"), std::string::npos) << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1A2B3C4D_20261213-173005.pdf", "1A2B3C4D_20261213-173005_2.pdf",
                                               "1A2B3C4D_20261213-173005_3.pdf"}));
    EXPECT_EQ(rm::shell::defaultReportFolder("/opt/rm38"), "/opt/rm38/reports");

    // A folder that cannot be made is reported, not thrown, and leaves no file.
    const QDir blocked(dir.filePath("blocked"));
    ASSERT_TRUE(blocked.mkpath(QStringLiteral(".")));
    QFile blocker(blocked.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto refused = rm::shell::writeReportPdf(record, blocked.filePath("file/reports").toStdString());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failure.rfind("报告文件夹无法创建：", 0), 0u) << refused.failure;
    EXPECT_EQ(blocked.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file")});
}

TEST(ReportChart, DrawsTheErrorsAndTheToleranceBand)
{
    rmtest::QtApplication::get();
    HistoryRecord record = sampleRecord();
    const QImage image = rm::shell::errorChartImage(record, {900, 560});
    ASSERT_EQ(image.size(), QSize(900, 560));
    EXPECT_TRUE(image.save(QStringLiteral(RM_SHOT_DIR "/report_chart.png")));

    // The band's green and each row's colour are on the image.
    int green = 0, blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > c.red() + 30 && c.green() > c.blue() + 30) ++green;
            if (c.blue() > 150 && c.red() < 80) ++blue;
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++red;
        }
    EXPECT_GT(green, 1000);
    EXPECT_GT(blue, 200);
    EXPECT_GT(red, 200);

    // Without points or as-left results the chart still draws.
    record.entry.points.clear();
    record.asLeft.clear();
    EXPECT_FALSE(rm::shell::errorChartImage(record, {400, 300}).isNull());
}

}  // namespace
