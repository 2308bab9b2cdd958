/*
 * Lays out a calibration record as an A4 PDF in memory, then saves it as a new file. The second
 * page and the checks are first walked with a PageCursor that paints nothing, because each footer
 * prints the total page count and that has to be known before the first footer is drawn. The same
 * functions then run again to draw. They share one QPainter, whose current font decides the line
 * height, so font changes and the order of calls are part of the layout. Both passes must advance
 * by the same amounts, or page breaks and page numbers disagree.
 */
#include "report_pdf.h"

#include <cmath>
#include <optional>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "records/whole_file.h"
#include "report_chart.h"

namespace rm::shell {

namespace {

// What an entry without points predicts: nothing.
const QString kNoPointsText = QStringLiteral("—（无校准点）");

using records::AsLeftResult;
using records::CalibrationEntry;
using records::HistoryRecord;

// Used both for the writer and for the pixel size of the page area in writeReportPdf. The two must
// agree, or the layout no longer fills the printable area. At 300 dpi the 180 mm between the side
// margins are about 2126 units.
constexpr int kResolution = 300;  // dots per inch of the page's coordinates
const char* const kFontFamily = kReportFontFamily;

// NaN and infinity become a dash, so a value that could not be computed never looks like a number
// in a table.
QString fixed(double v, int decimals)
{
    if (!std::isfinite(v)) return QStringLiteral("—");
    return QString::number(v, 'f', decimals);  // always "." whatever the locale
}

// Like fixed, but with an explicit plus so that the direction of an error is visible: 0.01234 with
// 4 decimals gives "+0.0123". Negative values bring their own minus sign from QString::number.
QString signedFixed(double v, int decimals)
{
    if (!std::isfinite(v)) return QStringLiteral("—");
    return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', decimals);
}

// Pads with zeros to at least `digits` digits and never cuts: hex(5, 2) gives "0x05", while a
// wider value keeps all its digits. The prefix is added after toUpper, which keeps its "x" in
// lower case.
QString hex(unsigned v, int digits)
{
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, '0');
}

QString verdict(bool pass)
{
    return QString::fromUtf8(pass ? kPassText : kFailText);
}

QString verdict(const AsLeftResult& r)
{
    return QString::fromUtf8(records::verdictText(r.verdict).data());
}

QString utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Writes down the page from the top: lines of text and ruled tables.
class PageCursor {
public:
    // With `draw` false nothing is painted: the cursor only measures.
    PageCursor(QPainter& painter, QRectF area, bool draw = true) : p_(painter), area_(area), y_(area.top()), draw_(draw) {}

    double y() const { return y_; }
    double remaining() const { return area_.bottom() - y_; }
    const QRectF& area() const { return area_; }
    void skip(double h) { y_ += h; }

    // Sets the font on the shared painter, also when the cursor only measures, since lineHeight
    // reads it back from there. The font therefore outlives this cursor and is what the next
    // cursor on the same painter starts with.
    void setFont(double points, bool bold = false)
    {
        QFont f(QString::fromUtf8(kFontFamily));
        f.setPointSizeF(points);
        f.setBold(bold);
        p_.setFont(f);
    }
    // The metrics are taken for the painter's device, so heights come out in page units at the
    // PDF's resolution, not the screen's. The factor 1.35 adds the spacing between lines.
    double lineHeight() const { return QFontMetricsF(p_.font(), p_.device()).height() * 1.35; }

    // Takes one line height whatever the string holds, as nothing is wrapped. Measuring relies on
    // this: the height of a block depends on its number of lines, not on their words.
    void text(const QString& s, Qt::Alignment align = Qt::AlignLeft)
    {
        const double h = lineHeight();
        if (draw_) p_.drawText(QRectF(area_.left(), y_, area_.width(), h), align | Qt::AlignVCenter, s);
        y_ += h;
    }

    // Label/value pairs, two to a line.
    void pairs(const std::vector<std::pair<QString, QString>>& items)
    {
        const double h = lineHeight();
        const double half = area_.width() / 2;
        const double labelWidth = half * 0.32;
        // Even items go left and odd ones right. The cursor moves down after a right-hand item or
        // after the last one, so an odd count still closes its line: 15 items take 8 lines.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const double x = area_.left() + (i % 2) * half;
            p_.drawText(QRectF(x, y_, labelWidth, h), Qt::AlignLeft | Qt::AlignVCenter, items[i].first);
            p_.drawText(QRectF(x + labelWidth, y_, half - labelWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
                        items[i].second);
            if (i % 2 == 1 || i + 1 == items.size()) y_ += h;
        }
    }

    // A ruled table; widths are fractions of the page width.
    double tableHeight(std::size_t rows) const { return lineHeight() * static_cast<double>(rows + 1); }
    // `widths` needs an entry for each cell of the header and of every row, because cells index it
    // directly. Rows are not split across pages; the caller has to make sure there is room.
    void table(const QStringList& headers, const std::vector<QStringList>& rows, const std::vector<double>& widths)
    {
        const double h = lineHeight();
        // Must give the same advance as the drawing branch below: one line for the header plus one
        // per row, so 5 rows take 6 line heights.
        if (!draw_) {
            y_ += tableHeight(rows.size());
            return;
        }
        double tableWidth = 0;
        for (const double w : widths) tableWidth += w * area_.width();
        const auto row = [&](const QStringList& cells, bool header) {
            double x = area_.left();
            if (header) p_.fillRect(QRectF(x, y_, tableWidth, h), QColor(0xE8, 0xE8, 0xE8));
            for (int c = 0; c < cells.size(); ++c) {
                const double w = widths[static_cast<std::size_t>(c)] * area_.width();
                const QRectF cell(x, y_, w, h);
                p_.drawRect(cell);
                p_.drawText(cell.adjusted(h * 0.15, 0, -h * 0.15, 0),
                            (header ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter, cells[c]);
                x += w;
            }
            y_ += h;
        };
        // The pen stays set on the painter after the table, so text and lines drawn later use it
        // too.
        p_.setPen(QPen(Qt::black, 1.5));
        row(headers, true);
        for (const QStringList& r : rows) row(r, false);
    }

private:
    QPainter& p_;
    QRectF area_;
    double y_;
    bool draw_;
};

// Fills the top of page 1: title, label/value pairs, then optional lines that take space only when
// the record has something for them. `asLeft` may be null, in which case the as-left field shows
// the "not checked" text.
void header(PageCursor& page, const HistoryRecord& record, const AsLeftResult* asLeft)
{
    const CalibrationEntry& e = record.entry;
    page.setFont(16, true);
    page.text(QStringLiteral("变送器校准报告"), Qt::AlignHCenter);
    page.skip(page.lineHeight() * 0.3);
    page.setFont(9.5);
    const QString unit = QString::fromStdString(e.rangeUnit);
    const double worst = records::worstPredictedError(e);
    QString asLeftVerdict = QString::fromUtf8(kNotCheckedText);
    if (asLeft)
        asLeftVerdict = verdict(*asLeft) + QStringLiteral("（最大 ") + fixed(records::worstAsLeftError(*asLeft), 4) +
                        QStringLiteral(" %FS，") + QString::fromUtf8(records::sourceText(asLeft->source).data()) +
                        QStringLiteral("）");
    page.pairs({
        {QStringLiteral("芯片ID"), QString::fromStdString(e.chipId)},
        {QStringLiteral("校准时间"), QString::fromStdString(e.dateTime).replace('T', ' ')},
        {QStringLiteral("校准人"), e.operatorName.empty() ? utf8(records::kNoOperatorText)
                                                          : QString::fromStdString(e.operatorName)},
        {QStringLiteral("程序版本"), QString::fromStdString(e.edition)},
        {QStringLiteral("类型"), QString::fromUtf8(records::kindText(e.kind).data())},
        {QStringLiteral("输出目标"), QString::fromStdString(e.targetName)},
        {QStringLiteral("量程"), fixed(e.rangeLow, 3) + QStringLiteral(" ~ ") + fixed(e.rangeHigh, 3) + ' ' + unit},
        {QStringLiteral("满度"), QString::number(e.fullScale, 'g', 6) + ' ' + unit},
        {QStringLiteral("容差"), QStringLiteral("±") + QString::number(e.tolerancePercent, 'g', 6) + QStringLiteral(" %FS")},
        {QStringLiteral("点数"), QString::number(e.rows) + QStringLiteral(" × ") + QString::number(e.columns)},
        {QStringLiteral("求解误差"), QString::number(e.solverError, 'g', 4)},
        {QStringLiteral("写入结果"), QString::fromUtf8(records::outcomeText(e.outcome).data())},
        {QStringLiteral("预测"), e.points.empty() ? kNoPointsText
                                                 : verdict(e.withinTolerance) + QStringLiteral("（最大 ") + fixed(worst, 4) +
                                                       QStringLiteral(" %FS）")},
        {QStringLiteral("实测结果"), asLeftVerdict},
        {QStringLiteral("记录编号"), QString::number(e.id)},
    });
    // This line and the two blocks below push the points table down when present, as all sections
    // of page 1 share one cursor.
    if (!e.outcomeMessage.empty()) page.text(QStringLiteral("信息：") + QString::fromStdString(e.outcomeMessage));
    if (const std::optional<board::RangeChange>& c = e.rangeChange) {
        const auto n = [](double v) { return QString::number(v, 'g', 8); };
        page.text(QStringLiteral("量程迁移：原量程 ") + n(c->oldLow) + QStringLiteral(" ~ ") + n(c->oldHigh) +
                  QStringLiteral(" %，新量程 ") + n(c->newLow) + QStringLiteral(" ~ ") + n(c->newHigh) +
                  QStringLiteral(" %；OFF ") + n(c->oldOff) + QStringLiteral(" → ") + n(c->newOff) + QStringLiteral("；S ") +
                  n(c->oldS) + QStringLiteral(" → ") + n(c->newS));
    }
    if (const std::optional<board::RtdInput>& in = e.rtdInput) {
        // The resistances are not stored in the entry but worked out here from the two temperature
        // limits and the element type.
        const auto ohms = [&in](double celsius) { return fixed(board::elementOhms(celsius, in->pt1000), 3); };
        page.text(QStringLiteral("输入：") + (in->pt1000 ? QStringLiteral("PT1000 ") : QStringLiteral("PT100 ")) +
                  QString::number(in->lowCelsius, 'g', 8) + QStringLiteral(" ~ ") + QString::number(in->highCelsius, 'g', 8) +
                  QStringLiteral(" °C（") + ohms(in->lowCelsius) + QStringLiteral(" ~ ") + ohms(in->highCelsius) +
                  QStringLiteral(" Ω）"));
    }
}

// A word as the records show it, "未采集" where there is none.
QString word(std::int32_t value, bool collected)
{
    const std::string text = records::wordText(value, collected);
    return text.empty() ? QStringLiteral("未采集") : QString::fromStdString(text);
}

// One row per calibration point, joined with the measurement of `asLeft` where there is one. Below
// the table comes a warning if words were not collected.
void pointsTable(PageCursor& page, const CalibrationEntry& e, const AsLeftResult* asLeft)
{
    constexpr int d = 4;  // 0.1 uA, 0.1 mV
    const QString unit = QString::fromStdString(e.rangeUnit);
    page.skip(page.lineHeight() * 0.4);
    page.setFont(11, true);
    page.text(QStringLiteral("校准点"));
    page.setFont(8);
    // An RTD board's points lie over its element's range: each at the
    // element's temperature its output stands for.
    const bool rtd = e.rtdInput.has_value();
    // Falls back to the temperature stored with the point when no element temperature can be
    // derived from its standard value.
    const auto temperatureOf = [&e](const records::HistoryPoint& p) {
        return records::elementCelsius(e, p.standard).value_or(p.temperature);
    };
    std::vector<QStringList> rows;
    for (const records::HistoryPoint& p : e.points) {
        QString measured = QStringLiteral("—"), measuredError = QStringLiteral("—");
        // Measurements are matched by row and column, not by position in the list, since an
        // as-left result can also hold points that are not calibration points. A point without a
        // match keeps the dashes, and so does each point when `asLeft` is null.
        if (asLeft)
            for (const records::AsLeftPoint& a : asLeft->points)
                if (a.row == p.row && a.column == p.column) {
                    measured = fixed(a.measured, d);
                    measuredError = signedFixed(a.errorPercent, 4);
                }
        // Indices count from 0 in the record and from 1 on paper: row 0, column 2 is printed as
        // "1-3".
        rows.push_back({QString::number(p.row + 1) + '-' + QString::number(p.column + 1), fixed(temperatureOf(p), 1),
                        fixed(p.standard, d), word(p.padc, p.padcCollected), word(p.tadc, p.tadcCollected),
                        fixed(p.predicted, d),
                        signedFixed(p.predictedErrorPercent, 4), measured, measuredError});
    }
    // The nine widths follow the order of the headers and add up to 1.00, the full page width. A
    // new column has to take its share from the others.
    page.table({QStringLiteral("点"), rtd ? QStringLiteral("元件温度℃") : QStringLiteral("温度℃"),
                QStringLiteral("标准值 ") + unit, QStringLiteral("PADC"),
                QStringLiteral("TADC"), QStringLiteral("预测 ") + unit, QStringLiteral("预测误差%FS"),
                QStringLiteral("实测 ") + unit, QStringLiteral("实测误差%FS")},
               rows, {0.06, 0.08, 0.11, 0.12, 0.11, 0.11, 0.14, 0.13, 0.14});
    // A word never read is no measurement: the reader must know.
    if (records::missesPressureWord(e) || records::missesTemperatureWord(e)) {
        page.setFont(8.5, true);
        QString note = QStringLiteral("注意：");
        if (records::missesTemperatureWord(e)) note += QStringLiteral("温度字（TADC）未采集。");
        if (records::missesPressureWord(e)) note += QStringLiteral("有压力字（PADC）未采集。");
        page.text(note + QStringLiteral("带 * 的值为手填或载入，未采集的空格记为“未采集”。"));
    }
}

// Addresses are printed with at least two hex digits and codes with at least four. With no
// coefficients, the table is just its header row.
void coefficientTable(PageCursor& page, const CalibrationEntry& e)
{
    page.skip(page.lineHeight() * 0.6);
    page.setFont(11, true);
    page.text(QStringLiteral("写入的系数"));
    page.setFont(8);
    std::vector<QStringList> rows;
    for (const records::WrittenCoefficient& c : e.coefficients)
        rows.push_back({QString::fromStdString(c.name), hex(c.address, 2), hex(c.code, 4), QString::number(c.value, 'g', 8)});
    page.table({QStringLiteral("名称"), QStringLiteral("地址"), QStringLiteral("代码"), QStringLiteral("数值")}, rows,
               {0.2, 0.15, 0.2, 0.3});
    page.skip(page.lineHeight() * 0.3);
    page.setFont(9);
    QString trims = QStringLiteral("DAC微调 0xC5~0xC8：");
    for (const std::uint8_t b : e.dacTrims) trims += ' ' + hex(b, 2);
    page.text(trims);
}

void footer(QPainter& painter, const QRectF& area, int page, int pages);

// One check: when, where, by whom, what it was judged by, its verdict and
// its points.
void checkBlock(PageCursor& page, const CalibrationEntry& e, const AsLeftResult& r, int number)
{
    page.setFont(9, true);
    page.text(QStringLiteral("第%1次 ").arg(number) + utf8(records::sourceText(r.source)) + QStringLiteral("  ") +
              QString::fromStdString(r.dateTime).replace('T', ' ') + QStringLiteral("  结论：") + verdict(r) +
              QStringLiteral("（最大 ") + fixed(records::worstAsLeftError(r), 4) + QStringLiteral(" %FS）") +
              (r.legacy ? QStringLiteral("（旧记录）") : QString()));
    page.setFont(8.5);
    page.text(QStringLiteral("工位：") + (r.station.empty() ? QStringLiteral("—") : QString::fromStdString(r.station)) +
              QStringLiteral("  操作员：") +
              (r.operatorName.empty() ? utf8(records::kNoOperatorText) : QString::fromStdString(r.operatorName)) +
              QStringLiteral("  容差 ±") + QString::number(r.tolerancePercent, 'g', 6) +
              QStringLiteral(" %FS  不确定度 ") + QString::number(r.uncertaintyPercent, 'g', 6) + QStringLiteral(" %FS") +
              (r.legacy ? QStringLiteral("（旧记录未存判定依据：容差取校准时，不确定度按0）") : QString()));
    page.setFont(8);
    const QString unit = QString::fromStdString(e.rangeUnit);
    // The calibration points are what remains after the check points: 12 points with 4 check
    // points are printed as 8 and 4.
    const std::size_t checks = records::checkPointCount(r);
    page.text(QStringLiteral("共 %1 点：校准点 %2，核验点 %3（校准点之间，按线性插值给出标准值）")
                  .arg(r.points.size())
                  .arg(r.points.size() - checks)
                  .arg(checks));
    std::vector<QStringList> rows;
    // A negative column means that the point belongs to no calibration column and is shown as a
    // dash. If a point has both a pressure and a resistance, the pressure is shown.
    for (const records::AsLeftPoint& a : r.points)
        rows.push_back({QString::number(a.row + 1) + '-' + (a.column < 0 ? QStringLiteral("—") : QString::number(a.column + 1)),
                        a.adjustment ? QStringLiteral("校准点") : QStringLiteral("核验点"), fixed(a.temperature, 1),
                        a.pressureKpa      ? fixed(*a.pressureKpa, 3) + QStringLiteral(" kPa")
                        : a.resistanceOhms ? fixed(*a.resistanceOhms, 3) + QStringLiteral(" Ω")
                                           : QStringLiteral("—"),
                        fixed(a.standard, 4),
                        fixed(a.measured, 4), signedFixed(a.errorPercent, 4)});
    page.table({QStringLiteral("点"), QStringLiteral("类型"), QStringLiteral("温度 °C"), QStringLiteral("压力/电阻"),
                QStringLiteral("标准值 ") + unit, QStringLiteral("实测 ") + unit, QStringLiteral("误差%FS")},
               rows, {0.08, 0.1, 0.1, 0.12, 0.15, 0.15, 0.15});
    page.skip(page.lineHeight() * 0.5);
}

// Runs checkBlock with a cursor that does not paint and takes the distance it moved. The number 0
// stands in for the real one, which cannot change the height. The painter is left with the font of
// the block's last lines.
double checkBlockHeight(QPainter& painter, const QRectF& area, const CalibrationEntry& e, const AsLeftResult& r)
{
    PageCursor measure(painter, area, false);
    checkBlock(measure, e, r, 0);
    return measure.y() - area.top();
}

// The checks of the record, oldest first, from `top` of page `firstPage`
// on; gives the pages used. With `draw` false only counts them.
int checkPages(QPdfWriter* writer, QPainter& painter, const QRectF& area, double top, const HistoryRecord& record,
               bool draw, int firstPage, int pages)
{
    // Starts at 1 because the checks begin on a page that already exists, below the chart. The
    // result is therefore at least 1, even for a record without checks.
    int used = 1;
    // Held in an optional because PageCursor has a reference member and cannot be assigned; a new
    // page gets a new cursor through emplace. The heading lambda refers to `c` itself and so
    // writes to whichever cursor is current.
    std::optional<PageCursor> c;
    // The first cursor covers only the space from `top` down to the bottom of the page. Later
    // pages use the full area.
    c.emplace(painter, QRectF(area.left(), top, area.width(), area.bottom() - top), draw);
    const auto heading = [&] {
        c->skip(c->lineHeight() * 0.3);
        c->setFont(11, true);
        c->text(QStringLiteral("核验记录"));
        c->setFont(9);
        c->text(utf8(records::kDecisionRuleText));
        c->skip(c->lineHeight() * 0.3);
    };
    heading();
    // Room kept free above the bottom edge. It is 1.35 × 1.5, about 2.0 font heights at 8 points,
    // against the 1.4 that footer uses, which leaves a small gap.
    const auto footerRoom = [&] {
        PageCursor m(painter, area, false);
        m.setFont(8);
        return m.lineHeight() * 1.5;
    }();
    for (std::size_t i = 0; i < record.asLeft.size(); ++i) {
        const double h = checkBlockHeight(painter, area, record.entry, record.asLeft[i]);
        // A check is never split on purpose: if it does not fit above the footer, it moves as a
        // whole to a new page, which repeats the heading.
        if (c->remaining() - footerRoom < h) {
            // `writer` is null in the counting pass, so it may be used only under this test. The
            // footer has to be drawn before newPage, as a finished page cannot be returned to.
            if (draw) {
                footer(painter, area, firstPage + used - 1, pages);
                writer->newPage();
            }
            ++used;
            c.emplace(painter, area, draw);
            heading();
        }
        checkBlock(*c, record.entry, record.asLeft[i], static_cast<int>(i) + 1);
    }
    if (record.asLeft.empty()) c->text(utf8(kNotCheckedText));
    // Closes the last page; the loop draws footers only for the pages it leaves. With firstPage 2
    // and three pages used, this one is numbered 4.
    if (draw) footer(painter, area, firstPage + used - 1, pages);
    return used;
}

// The top of the second page: the chart and the two verdicts.
double chartPage(PageCursor& second, QPainter& painter, const QRectF& area, const HistoryRecord& record,
                 const AsLeftResult* asLeft, bool draw)
{
    second.setFont(11, true);
    second.text(QStringLiteral("误差曲线  ") + QString::fromStdString(record.entry.chipId));
    // Close to the 560 : 900 shape of the chart's default layout, so scaling it into this
    // rectangle leaves little unused space.
    const double chartHeight = area.width() * 0.62;
    if (draw) paintErrorChart(painter, QRectF(area.left(), second.y(), area.width(), chartHeight), record);
    // Skipped in both passes, though the chart is painted in only one, so that the returned
    // position is the same.
    second.skip(chartHeight + second.lineHeight() * 0.5);
    second.setFont(10);
    if (record.entry.points.empty())
        second.text(QStringLiteral("预测：") + kNoPointsText);
    else
        second.text(QStringLiteral("预测：") + verdict(record.entry.withinTolerance) + QStringLiteral("，最大误差 ") +
                fixed(records::worstPredictedError(record.entry), 4) + QStringLiteral(" %FS，容差 ±") +
                QString::number(record.entry.tolerancePercent, 'g', 6) + QStringLiteral(" %FS"));
    second.text(QStringLiteral("实测结果：") +
                (asLeft ? verdict(*asLeft) + QStringLiteral("，最大误差 ") +
                              fixed(records::worstAsLeftError(*asLeft), 4) + QStringLiteral(" %FS，") +
                              QString::fromStdString(asLeft->dateTime).replace('T', ' ')
                        : QString::fromUtf8(kNotCheckedText)));
    return second.y();
}

// Placed from the bottom of `area`, independent of any cursor. It changes the painter's font to 8
// points, which stays in force afterwards.
void footer(QPainter& painter, const QRectF& area, int page, int pages)
{
    QFont f(QString::fromUtf8(kFontFamily));
    f.setPointSizeF(8);
    painter.setFont(f);
    const double h = QFontMetricsF(f, painter.device()).height() * 1.4;
    painter.drawText(QRectF(area.left(), area.bottom() - h, area.width(), h), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("第%1页/共%2页").arg(page).arg(pages));
}

}  // namespace

std::string defaultReportFolder(const std::string& programDir)
{
    return QDir(QString::fromStdString(programDir)).filePath(QStringLiteral("reports")).toStdString();
}

// Keeps the digits of the time and turns "T" or a space into a dash: "2026-12-13T17:30:05" becomes
// "20261213-173005". From the chip ID only ASCII letters and digits remain, so slashes and dots
// drop out. The result is empty if neither part leaves anything.
std::string reportBaseName(const CalibrationEntry& entry)
{
    std::string stamp;
    for (const char c : entry.dateTime) {
        if (c >= '0' && c <= '9') stamp += c;
        else if (c == 'T' || c == ' ') stamp += '-';
    }
    std::string id;
    for (const char c : entry.chipId)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) id += c;
    if (id.empty()) return stamp;
    return stamp.empty() ? id : id + '_' + stamp;
}

ReportFile writeReportPdf(const HistoryRecord& record, const std::string& folder)
{
    ReportFile result;
    const AsLeftResult* asLeft = latestAsLeft(record);
    // Drawn in memory, then written whole under a name of its own.
    QBuffer pdf;
    // The buffer is declared outside the block below because it has to outlive the writer and the
    // painter that fill it.
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("变送器校准报告 ") + QString::fromStdString(record.entry.chipId));
        writer.setCreator(QString::fromStdString(record.entry.edition));
        QPainter painter(&writer);
        if (!painter.isActive()) {
            result.failure = "报告无法生成：" + folder;
            return result;
        }
        // Starts at (0, 0) because the painter's origin already lies inside the margins; only the
        // size of the printable rectangle is taken.
        const QRectF area(QPointF(0, 0), QSizeF(writer.pageLayout().paintRectPixels(kResolution).size()));

        // The painter is already on page 1 here, so anything painted while measuring would end up
        // there.
        PageCursor measure(painter, area, false);
        const double checksTop = chartPage(measure, painter, area, record, asLeft, false);
        // One page for the header and tables plus those the checks use, counted from the chart
        // page: if all checks fit below the chart, the total is 2. The page total passed here is 0
        // because no footer is drawn.
        const int pages = 1 + checkPages(nullptr, painter, area, checksTop, record, false, 2, 0);
        PageCursor first(painter, area);
        header(first, record, asLeft);
        pointsTable(first, record.entry, asLeft);
        coefficientTable(first, record.entry);
        footer(painter, area, 1, pages);

        writer.newPage();
        PageCursor second(painter, area);
        (void)chartPage(second, painter, area, record, asLeft, true);
        (void)checkPages(&writer, painter, area, checksTop, record, true, 2, pages);
        // Ending the painter completes the PDF. The buffer is read only after this, as before it
        // the document would be cut short.
        painter.end();
    }
    std::string base = reportBaseName(record.entry);
    // Reached when neither chip ID nor time leaves a usable character; the file still needs a
    // name.
    if (base.empty()) base = "report";
    const QByteArray& bytes = pdf.data();
    const records::WrittenFile file = records::writeNewFile(
        folder, base, ".pdf", std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    result.ok = file.ok;
    result.path = file.path;
    if (!file.ok) result.failure = "报告" + file.failure;
    return result;
}

}  // namespace rm::shell
