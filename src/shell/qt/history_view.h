// The records page's toolkit half: the PDF report (report_pdf.h) and the
// error chart of the selected entry, drawn as a chart view that fills the
// page's frame "误差曲线" (Frame_hist_chart).
//
//   QtReportOutput reports(ui);               // before the main window
//   ... ProgramServices{..., &reports};
//   reports.attach(main.form().get<rm::ui::Frame>("Frame_hist_chart"));
#pragma once

#include <QtGlobal>
#include <string>

#include "records/history_page.h"

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

namespace rm::ui {
class Control;
}

namespace rm::shell {

class QtUi;

class QtReportOutput final : public records::ReportOutput {
public:
    explicit QtReportOutput(QtUi& ui) : ui_(ui) {}

    // The control the chart fills.
    void attach(const ui::Control& chartFrame) { frame_ = &chartFrame; }

    Written writeReport(const records::HistoryRecord& record, const std::string& folder) override;
    void showChart(const records::HistoryRecord* record) override;

    // The chart on screen; null before the first entry was shown.
    QChartView* chartView() const { return view_; }

private:
    QtUi& ui_;
    const ui::Control* frame_ = nullptr;
    QChartView* view_ = nullptr;  // owned by the frame's widget
};

}  // namespace rm::shell
