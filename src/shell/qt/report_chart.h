// The error chart of a calibration: error (% FS) against the standard
// value, one line per temperature row for the prediction (solid) and one
// for the as-left measurement (dashed, when there is one), inside the
// tolerance band (green). Used by the PDF report and, as a widget or an
// image, by an on-screen page.
//
//   QImage shot = rm::shell::errorChartImage(record, {900, 560});
//   auto* view = rm::shell::errorChartView(record, parent);   // parent owns it
#pragma once

#include <QImage>
#include <QSize>

#include "records/history.h"

class QPainter;
class QRectF;
class QWidget;
QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace rm::shell {

// The report's typeface: its glyphs read back as their own characters when
// a PDF is searched or copied from (Noto CJK's shared glyphs come back as
// Kangxi radicals, and its Latin digits not at all, from Qt's PDF writer).
inline constexpr const char* kReportFontFamily = "WenQuanYi Micro Hei";

// A new chart (the caller owns it). `asLeft` is the result drawn dashed;
// null for none.
QChart* makeErrorChart(const records::CalibrationEntry& entry, const records::AsLeftResult* asLeft);

// A chart view showing the chart of the record's latest as-left result.
QChartView* errorChartView(const records::HistoryRecord& record, QWidget* parent = nullptr);

// The chart drawn into an image of `size` pixels (white background).
QImage errorChartImage(const records::HistoryRecord& record, QSize size);

// The chart drawn with `painter` into `target` (in the painter's
// coordinates), laid out as if `layoutSize` pixels large and scaled to fit.
void paintErrorChart(QPainter& painter, const QRectF& target, const records::HistoryRecord& record,
                     QSize layoutSize = {900, 560});

// The as-left result the report and the chart show: the latest, or null.
const records::AsLeftResult* latestAsLeft(const records::HistoryRecord& record);

}  // namespace rm::shell
