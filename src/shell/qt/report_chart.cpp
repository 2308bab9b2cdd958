/*
 * Turns a calibration entry and its latest as-left result into an error chart: a tolerance band, a
 * solid line per row for predicted errors and a dashed one for measured errors. makeErrorChart
 * does the drawing for every output. errorChartView puts the chart in a live view, while
 * paintErrorChart lays it out in a temporary view and renders it into a painter, which
 * errorChartImage uses to fill an image.
 */
#include "report_chart.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLocale>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

namespace rm::shell {

namespace {

using records::AsLeftResult;
using records::CalibrationEntry;

// One colour per temperature row.
const QColor kRowColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd)};

QColor rowColour(int row)
{
    // Rows outside the table share its end colours: row 5 is drawn like row 2, row -1 like row 0.
    return kRowColours[static_cast<std::size_t>(std::clamp(row, 0, 2))];
}

QString degrees(double t)
{
    return QString::number(t, 'f', 1) + QStringLiteral("°C");
}

}  // namespace

const AsLeftResult* latestAsLeft(const records::HistoryRecord& record)
{
    // The pointer refers into the record and is valid only while the record is unchanged.
    return record.asLeft.empty() ? nullptr : &record.asLeft.back();
}

// The chart is returned without an owner; both callers hand it straight to a QChartView, which
// takes it over.
QChart* makeErrorChart(const CalibrationEntry& entry, const AsLeftResult* asLeft)
{
    auto* chart = new QChart;
    chart->setBackgroundBrush(Qt::white);
    chart->setTitle(QStringLiteral("误差曲线 (%FS)"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont font(QString::fromUtf8(kReportFontFamily));
    font.setPointSizeF(9);
    chart->legend()->setFont(font);
    QFont titleFont = font;
    titleFont.setPointSizeF(11);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);

    double xLow = entry.rangeLow, xHigh = entry.rangeHigh;
    // Starting from the tolerance keeps the band inside the plot even when every error is smaller.
    // Errors that are not finite are passed over, since one infinity would ruin the axis range.
    double worst = entry.tolerancePercent;
    for (const records::HistoryPoint& p : entry.points) {
        xLow = std::min(xLow, p.standard);
        xHigh = std::max(xHigh, p.standard);
        if (std::isfinite(p.predictedErrorPercent)) worst = std::max(worst, std::fabs(p.predictedErrorPercent));
    }
    if (asLeft)
        for (const records::AsLeftPoint& p : asLeft->points)
            if (std::isfinite(p.errorPercent)) worst = std::max(worst, std::fabs(p.errorPercent));
    // An empty range gets a width of one unit, as the axis needs some extent: 5 to 5 becomes 5 to
    // 6, and 4.95 to 6.05 with the margin.
    if (!(xHigh > xLow)) xHigh = xLow + 1.0;
    const double margin = (xHigh - xLow) * 0.05;
    xLow -= margin;
    xHigh += margin;

    // Axis labels use "." whatever the user's locale: the chart formats its
    // printf-style label patterns in the C locale unless told to localize.
    chart->setLocalizeNumbers(false);
    chart->setLocale(QLocale::c());
    auto* axisX = new QValueAxis;
    axisX->setRange(xLow, xHigh);
    axisX->setTitleText(QStringLiteral("标准值 (") + QString::fromStdString(entry.rangeUnit) + ')');
    axisX->setLabelFormat(QStringLiteral("%.2f"));
    axisX->setTitleFont(font);
    auto* axisY = new QValueAxis;
    // The limit leaves 30% of headroom on both sides of zero. With a worst value of 0.05 it is
    // 0.065, below 0.1, so the labels take three decimals.
    const double yLimit = worst * 1.3;
    axisY->setRange(-yLimit, yLimit);
    axisY->setTitleText(QStringLiteral("误差 (%FS)"));
    axisY->setLabelFormat(yLimit < 0.1 ? QStringLiteral("%.3f") : QStringLiteral("%.2f"));
    axisY->setTitleFont(font);
    // Rounding may move the ends of both axes, so it has to come before the ends are read back for
    // the band.
    axisX->applyNiceNumbers();
    axisY->applyNiceNumbers();
    xLow = axisX->min();  // the band spans the whole plot
    xHigh = axisX->max();
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);

    // The tolerance band first, so that the lines are drawn over it. The
    // area does not own its two edges: the chart does.
    auto* upper = new QLineSeries(chart);
    auto* lower = new QLineSeries(chart);
    upper->append(xLow, entry.tolerancePercent);
    upper->append(xHigh, entry.tolerancePercent);
    lower->append(xLow, -entry.tolerancePercent);
    lower->append(xHigh, -entry.tolerancePercent);
    auto* band = new QAreaSeries(upper, lower);
    band->setName(QStringLiteral("容差 ±") + QString::number(entry.tolerancePercent, 'g', 6) + QStringLiteral("%FS"));
    band->setBrush(QColor(0x2c, 0xa0, 0x2c, 50));
    band->setPen(QPen(QColor(0x2c, 0xa0, 0x2c), 1.0));
    chart->addSeries(band);
    band->attachAxis(axisX);
    band->attachAxis(axisY);

    // A series must belong to the chart before an axis can be attached to it, hence this order.
    const auto addLine = [&](QLineSeries* line) {
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    };

    // An RTD board's row is one line over its element's range: its points
    // are at the element's temperatures, not at the row's.
    const bool rtd = entry.kind == records::CalibrationKind::RtdCalibration;
    // At 25 degrees the predicted line is named "预测 25.0°C"; for an RTD entry it is just "预测".
    const auto named = [rtd](const QString& what, double temperature) {
        return rtd ? what : what + ' ' + degrees(temperature);
    };
    // The map yields the rows in ascending order, which fixes the order of the legend. The
    // pointers refer into entry.points, so only they are sorted, not the entry.
    std::map<int, std::vector<const records::HistoryPoint*>> rows;
    for (const records::HistoryPoint& p : entry.points) rows[p.row].push_back(&p);
    for (auto& [row, points] : rows) {
        // A line series joins its points in the order they were added; unsorted readings would
        // make the line double back.
        std::sort(points.begin(), points.end(), [](auto* a, auto* b) { return a->standard < b->standard; });
        auto* predicted = new QLineSeries;
        predicted->setName(named(QStringLiteral("预测"), points.front()->temperature));
        predicted->setPen(QPen(rowColour(row), 2.0));
        predicted->setPointsVisible(true);
        for (const auto* p : points) predicted->append(p->standard, p->predictedErrorPercent);
        addLine(predicted);
    }
    if (asLeft) {
        std::map<int, std::vector<std::pair<double, double>>> measured;
        for (const records::AsLeftPoint& p : asLeft->points) measured[p.row].emplace_back(p.standard, p.errorPercent);
        for (auto& [row, points] : measured) {
            // Pairs compare by standard value first, then by error, so repeated readings at one
            // standard value are joined from lowest to highest error.
            std::sort(points.begin(), points.end());
            auto* line = new QLineSeries;
            double temperature = 0.0;
            // The pairs above carry no temperature, so it is looked up again; the last point of
            // the row decides.
            for (const records::AsLeftPoint& p : asLeft->points)
                if (p.row == row) temperature = p.temperature;
            line->setName(named(QStringLiteral("实测"), temperature));
            // The row keeps the colour of its predicted line, so the dashes alone tell measured
            // from predicted.
            QPen pen(rowColour(row), 2.0, Qt::DashLine);
            line->setPen(pen);
            line->setPointsVisible(true);
            for (const auto& [x, y] : points) line->append(x, y);
            addLine(line);
        }
    }
    return chart;
}

QChartView* errorChartView(const records::HistoryRecord& record, QWidget* parent)
{
    auto* view = new QChartView(makeErrorChart(record.entry, latestAsLeft(record)), parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

void paintErrorChart(QPainter& painter, const QRectF& target, const records::HistoryRecord& record, QSize layoutSize)
{
    // The view owns the chart, and both are gone when this function returns.
    QChartView view(makeErrorChart(record.entry, latestAsLeft(record)));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setFrameShape(QFrame::NoFrame);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(layoutSize);
    view.show();  // lays the chart out; never on screen
    // Scene and chart are both forced to layoutSize, so the text is laid out for that size and
    // then scaled with the drawing. A layout of 800 x 400 painted into a 400 x 400 target shrinks
    // by half and covers 400 x 200.
    view.scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(layoutSize)));
    view.chart()->resize(QSizeF(layoutSize));
    // Applies the pending layout now, because rendering follows at once without a return to the
    // event loop.
    if (QGraphicsLayout* layout = view.chart()->layout()) layout->activate();
    view.scene()->render(&painter, target, QRectF(QPointF(0, 0), QSizeF(layoutSize)), Qt::KeepAspectRatio);
}

QImage errorChartImage(const records::HistoryRecord& record, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Target and layout have the same size here, so the chart is painted unscaled.
    paintErrorChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), record, size);
    return image;
}

}  // namespace rm::shell
