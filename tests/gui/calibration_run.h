// A pressure calibration done in the Qt windows as an operator does it,
// against rigsim's board: the current target, "激活通信", "DAC校准",
// "恒流" with "推荐值" and "应用设置", "自动增益" with the top of the range
// applied while its message is open, the grid's "采集" buttons at the
// pressures of the standard values, then "计算写入". The bench is set through
// rigsim's standard input. Shared by the GUI test and the calibration
// benchmark.
//
//   rmtest::CalibrationRun run(ui, program.main(), rig);
//   run.prepare();                       // target, activation, DAC, settings
//   run.collect(2);                      // gain, then two pressure points at 25 degC
//   run.compute();                       // "计算写入"
//   run.status();                        // the status bar's text
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "calibration/adc_poll.h"
#include "chip/sensor_settings.h"
#include "ui/ui.h"
#include "fixtures/qt_application.h"
#include "fixtures/rig_process.h"
#include "link/numtext.h"
#include "shell/main_window.h"
#include "shell/qt/qt_ui.h"

namespace rmtest {

// Answers every message box the program shows with OK, keeping its text;
// `onBox` runs first, while the box is still open (the operator acting on
// what it asks).
class MessageBoxCloser {
public:
    MessageBoxCloser()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            const std::string text = box->text().toStdString();
            texts.push_back(text);
            if (onBox) onBox(text);
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            } else {
                box->close();
            }
        });
        timer_.start();
    }
    std::vector<std::string> texts;
    std::function<void(const std::string&)> onBox;

private:
    QTimer timer_;
};

// A value of the bench's answer line: the number after `key` ("PADC ",
// "output "); NaN when it is not there.
inline double answerValue(const std::string& answer, const std::string& key)
{
    const std::size_t at = answer.find(key);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(answer.c_str() + at + key.size(), nullptr);
}

class CalibrationRun {
public:
    CalibrationRun(rm::shell::QtUi& ui, rm::shell::MainWindow& main, RigProcess& rig)
        : ui_(ui), main_(main), form_(main.form()), rig_(rig)
    {
        boxes.onBox = [this](const std::string& text) {
            if (text == rm::chip::kMessageApplyHighPressure) rig_.bench("pressure 100%");
        };
    }

    // The operator's click on the button of `control`.
    void click(rm::ui::Control& control)
    {
        auto* button = qobject_cast<QAbstractButton*>(ui_.widget(control));
        if (!button) {
            std::fprintf(stderr, "no button for %s\n", control.name().c_str());
            return;
        }
        if (aroundClick) {
            aroundClick(control.name(), [button] { button->click(); });
        } else {
            button->click();
        }
    }
    void click(const char* name) { click(form_.get<rm::ui::CommandButton>(name)); }

    rm::ui::TextBox& box(const char* array, int index) { return form_.array<rm::ui::TextBox>(array)[index]; }
    std::string status() { return form_.get<rm::ui::StatusBar>("StatusBar1").status(); }
    rm::ui::Color mark(const char* name) { return form_.get<rm::ui::CommandButton>(name).backColor(); }

    // The current target, activation, "DAC校准", then constant-current
    // excitation with "推荐值" and "应用设置".
    void prepare()
    {
        rig_.bench("pressure 0");
        rig_.bench("temperature 25");
        click("Command_dianliu");
        click("Command_WR_ACT");
        click("Command_dac_jz");
        click(form_.get<rm::ui::OptionButton>("Option_jl_a"));
        click("Command_sensor_tuijian");
        click("Command_set_ok");
    }

    // "自动增益" (the top of the range applied while its message is open),
    // 4..20 mA over `points` pressures at one temperature (25 degC), each
    // collected once the averaged reading holds the bench's pressure word.
    // False when a reading did not settle.
    bool collect(int points)
    {
        click("Command_autoset_pga");
        form_.get<rm::ui::TextBox>("Text_bs_ajl").setText("4.000");
        form_.get<rm::ui::TextBox>("Text_bs_ajh").setText("20.000");
        form_.get<rm::ui::ComboBox>("Combo_jz_temnum").setListIndex(0);
        form_.get<rm::ui::ComboBox>("Combo_jz_ylnum").setListIndex(-1);
        form_.get<rm::ui::ComboBox>("Combo_jz_ylnum").setListIndex(points - 2);  // divides the standard values
        box("Text_tem_sj", 0).setText("25");
        click(form_.array<rm::ui::CommandButton>("Command_temp_cj")[0]);
        bool settled = true;
        for (int j = 0; j < points; ++j) {
            const double fraction = (rm::link::readNumber(box("Text_ds", j).text()) - 4.0) / 16.0;
            char line[64];
            std::snprintf(line, sizeof line, "pressure %.4f%%", 100.0 * fraction);
            const double word = answerValue(rig_.bench(line), "PADC ");
            settled = runUntil([&] { return std::abs(main_.state().latestPadc - word) <= 2; }, 20 * rm::calibration::kAdcPollMs * 5) &&
                      settled;
            click(form_.array<rm::ui::CommandButton>("Command_padc_cj0")[j]);
        }
        return settled;
    }

    void compute() { click("Command_XUJS"); }

    // The board's true output (mA) with `command` applied on the bench.
    double outputAt(const std::string& command) { return answerValue(rig_.bench(command), "output "); }

    MessageBoxCloser boxes;
    // When set, each click is made through it (a benchmark times the
    // handlers this way): the control's name and the click itself.
    std::function<void(const std::string&, const std::function<void()>&)> aroundClick;

private:
    rm::shell::QtUi& ui_;
    rm::shell::MainWindow& main_;
    rm::ui::Window& form_;
    RigProcess& rig_;
};

}  // namespace rmtest
