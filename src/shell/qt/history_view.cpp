/*
 * Passes a history record to the PDF writer, or draws its error chart inside the attached frame.
 * Showing a chart replaces the previous view, so the frame holds at most one.
 */
#include "shell/qt/history_view.h"

#include <QChartView>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/qt/qt_ui.h"
#include "shell/qt/report_chart.h"
#include "shell/qt/report_pdf.h"

namespace rm::shell {

records::ReportOutput::Written QtReportOutput::writeReport(const records::HistoryRecord& record, const std::string& folder)
{
    const ReportFile file = writeReportPdf(record, folder);
    return {file.ok, file.path, file.failure};
}

void QtReportOutput::showChart(const records::HistoryRecord* record)
{
    if (!frame_) return;
    QWidget* frame = ui_.widget(*frame_);
    if (!frame) return;
    auto* layout = qobject_cast<QVBoxLayout*>(frame->layout());
    if (!layout) {
        layout = new QVBoxLayout(frame);
        layout->setContentsMargins(6, 18, 6, 6);  // below the frame's caption
    }
    // The old view goes before the record is looked at, so a null record leaves the frame empty.
    if (view_) {
        layout->removeWidget(view_);
        delete view_;
        view_ = nullptr;
    }
    if (!record) return;
    view_ = errorChartView(*record, frame);
    layout->addWidget(view_);
    view_->show();
}

}  // namespace rm::shell
