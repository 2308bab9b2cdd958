/*
 * Edits and readings form a loop: a control's signal goes through change(), which alters one board
 * under the lock and then calls refresh(), which copies the state of the boards back into the
 * widgets. A timer drives the same refresh(), so changes made outside the window appear too.
 * refresh() silences the controls it sets, so that showing a value is not taken for a person's
 * edit. Widgets are used on the window's thread; the lock protects the benches.
 */
#include "bench_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "sim/tool_store.h"

namespace {

// Paired by index with rmsim::kSensorFaults, so both must keep the same order and there must be a
// caption for each fault.
const char* const kFaultCaptions[] = {"VIP open or shorted to VREF", "VIP shorted to GND",
                                      "VIN open or shorted to VREF", "VIN shorted to GND"};

QDoubleSpinBox* spinBox(double lo, double hi, int decimals, const QString& suffix)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    // Typing "120" reports one change when the entry is finished, not 1, 12 and 120 in turn, so
    // the board never sees the partial numbers.
    box->setKeyboardTracking(false);
    return box;
}

QString unitText(rmsim::OutputPath path) { return rmsim::measuredByAmmeter(path) ? "mA" : "V"; }

}  // namespace

BenchPanel::BenchPanel(std::vector<rmsim::Bench> benches, std::mutex& guard, QWidget* parent)
    : QWidget(parent), benches_(std::move(benches)), guard_(guard)
{
    setWindowTitle("rigsim bench");
    auto* tabs = new QTabWidget;
    // Sized before the pages are built because buildPage() fills its entry through a reference.
    // Bench, controls and tab share one index; the caption adds one, so index 0 is "Board 1".
    boards_.resize(benches_.size());
    for (std::size_t i = 0; i < benches_.size(); ++i) tabs->addTab(buildPage(i), QString("Board %1").arg(i + 1));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &BenchPanel::refresh);
    timer->start(kRefreshMs);
    refresh();
}

// The path by which the controls' handlers alter a board: `f` runs on the bench with guard_ held,
// so it should stay short and must not lock guard_ itself.
template <typename F>
void BenchPanel::change(std::size_t index, F&& f)
{
    // Drops signals raised while refresh() is setting widgets; otherwise a displayed, rounded
    // value could be written back to the board.
    if (refreshing_) return;
    {
        std::lock_guard<std::mutex> lock(guard_);
        f(benches_[index]);
    }
    // Outside the inner block on purpose: refresh() takes guard_ again, and a std::mutex must not
    // be locked twice by one thread.
    refresh();
}

QWidget* BenchPanel::buildPage(std::size_t index)
{
    BoardControls& c = boards_[index];
    double range = 0;
    {
        std::lock_guard<std::mutex> lock(guard_);
        range = benches_[index].rangeKpa();
    }
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    auto* bench = new QGroupBox("Bench");
    auto* form = new QFormLayout(bench);
    // The limits are fractions of the range read above, so they and the row's caption are fixed
    // when the page is built.
    c.pressure = spinBox(rmsim::kMinPressureFraction * range, rmsim::kMaxPressureFraction * range, 3, " kPa");
    c.pressureSlider = new QSlider(Qt::Horizontal);
    c.pressureSlider->setRange(0, 1000);
    auto* pressureRow = new QHBoxLayout;
    pressureRow->addWidget(c.pressure);
    pressureRow->addWidget(c.pressureSlider, 1);
    form->addRow(QString("Pressure (range %1 kPa):").arg(range), pressureRow);
    c.temperature = spinBox(rmsim::kMinTemperature, rmsim::kMaxTemperature, 2, " °C");
    form->addRow("Temperature:", c.temperature);
    c.sensor = new QComboBox;
    c.sensor->addItems({"Pressure bridge", "PT100", "PT1000"});
    form->addRow("Sensor at the input:", c.sensor);
    c.generator = new QCheckBox("Signal generator instead of the element:");
    c.ohms = spinBox(0, rmsim::kMaxRtdOhms, 3, " Ω");
    auto* ohmsRow = new QHBoxLayout;
    ohmsRow->addWidget(c.generator);
    ohmsRow->addWidget(c.ohms, 1);
    form->addRow(ohmsRow);
    c.noise = spinBox(0, 1000, 1, " counts r.m.s.");
    form->addRow("Noise on PADC:", c.noise);
    column->addWidget(bench);

    auto* faults = new QGroupBox("Sensor faults");
    auto* faultColumn = new QVBoxLayout(faults);
    for (std::size_t k = 0; k < std::size(rmsim::kSensorFaults); ++k) {
        auto* box = new QCheckBox(kFaultCaptions[k]);
        c.faults.push_back(box);
        faultColumn->addWidget(box);
        const rmsim::SensorFault fault = rmsim::kSensorFaults[k];
        connect(box, &QCheckBox::toggled, this,
                [this, index, fault](bool on) { change(index, [&](rmsim::Bench& b) { b.setFault(fault, on); }); });
    }
    column->addWidget(faults);

    auto* readout = new QGroupBox("True output of the board");
    auto* readColumn = new QVBoxLayout(readout);
    c.output = new QLabel;
    QFont big = c.output->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    c.output->setFont(big);
    c.state = new QLabel;
    c.state->setWordWrap(true);
    c.state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readColumn->addWidget(c.output);
    readColumn->addWidget(c.state);
    column->addWidget(readout);
    column->addStretch(1);

    // Connected after the ranges and items are set: adding items to an empty combo box moves its
    // index to 0, which would otherwise set the board's sensor during building.
    connect(c.pressure, &QDoubleSpinBox::valueChanged, this,
            [this, index](double v) { change(index, [&](rmsim::Bench& b) { b.setPressureKpa(v); }); });
    connect(c.pressureSlider, &QSlider::valueChanged, this,
            [this, index](int v) { change(index, [&](rmsim::Bench& b) { b.setPressureFraction(v / 1000.0); }); });
    connect(c.temperature, &QDoubleSpinBox::valueChanged, this,
            [this, index](double v) { change(index, [&](rmsim::Bench& b) { b.setTemperature(v); }); });
    connect(c.sensor, &QComboBox::currentIndexChanged, this, [this, index](int i) {
        // Must follow the order of the combo box's items; the check below also drops -1, the index
        // of a combo box without a selection.
        static const rmsim::SensorKind kinds[] = {rmsim::SensorKind::Bridge, rmsim::SensorKind::Pt100,
                                                  rmsim::SensorKind::Pt1000};
        if (i >= 0 && i < 3) change(index, [&](rmsim::Bench& b) { b.setSensorKind(kinds[i]); });
    });
    // Shared by the check box and the ohms box, as the board takes both as one optional value: 110
    // Ω with the box checked sends 110, unchecked it sends nullopt and the element is back at the
    // input.
    auto applyOhms = [this, index] {
        const BoardControls& bc = boards_[index];
        const bool on = bc.generator->isChecked();
        const double ohms = bc.ohms->value();
        change(index, [&](rmsim::Bench& b) { b.setRtdOhms(on ? std::optional<double>(ohms) : std::nullopt); });
    };
    connect(c.generator, &QCheckBox::toggled, this, applyOhms);
    connect(c.ohms, &QDoubleSpinBox::valueChanged, this, applyOhms);
    connect(c.noise, &QDoubleSpinBox::valueChanged, this,
            [this, index](double v) { change(index, [&](rmsim::Bench& b) { b.setNoise(v); }); });
    return page;
}

// Takes each board's values in one locked step, so they belong together, and updates the widgets
// after the lock is released, so drawing does not hold up the serving thread.
void BenchPanel::refresh()
{
    refreshing_ = true;
    for (std::size_t i = 0; i < benches_.size(); ++i) {
        BoardControls& c = boards_[i];
        double pressure = 0, range = 1, temperature = 0, output = 0;
        rmsim::SensorKind kind = rmsim::SensorKind::Bridge;
        std::optional<double> ohms;
        std::vector<bool> faults;
        rmsim::OutputPath path = rmsim::OutputPath::None;
        std::string state;
        {
            std::lock_guard<std::mutex> lock(guard_);
            const rmsim::Bench& b = benches_[i];
            pressure = b.pressureKpa();
            range = b.rangeKpa();
            temperature = b.temperature();
            kind = b.sensorKind();
            ohms = b.rtdOhms();
            for (rmsim::SensorFault f : rmsim::kSensorFaults) faults.push_back(b.fault(f));
            path = b.path();
            // With no path switched in, the current output is read instead; `shown` below repeats
            // this choice so that the unit matches the number.
            output = b.trueOutput(path == rmsim::OutputPath::None ? rmsim::OutputPath::Current : path);
            state = b.describe();
        }
        // These last to the end of this board's turn. The noise box is not among them because
        // refresh() does not set it.
        const QSignalBlocker blockers[] = {QSignalBlocker(c.pressure), QSignalBlocker(c.pressureSlider),
                                           QSignalBlocker(c.temperature), QSignalBlocker(c.sensor),
                                           QSignalBlocker(c.generator), QSignalBlocker(c.ohms)};
        // A box with the focus is left alone, or the timer would overwrite a number while it is
        // being typed.
        if (!c.pressure->hasFocus()) c.pressure->setValue(pressure);
        // Rounds to the slider's steps: 33.333 kPa of 100 gives 333, which would set 33.3 kPa if
        // sent back. Pressures outside 0 to the full range rest at the slider's ends.
        c.pressureSlider->setValue(static_cast<int>(std::lround(std::clamp(pressure / range, 0.0, 1.0) * 1000)));
        if (!c.temperature->hasFocus()) c.temperature->setValue(temperature);
        // Relies on SensorKind's numeric values matching the order of the combo box's items.
        c.sensor->setCurrentIndex(static_cast<int>(kind));
        c.generator->setChecked(ohms.has_value());
        // Without a generator value the box keeps its last number, ready for when the generator is
        // switched on again.
        if (ohms && !c.ohms->hasFocus()) c.ohms->setValue(*ohms);
        c.ohms->setEnabled(kind != rmsim::SensorKind::Bridge);
        c.generator->setEnabled(kind != rmsim::SensorKind::Bridge);
        for (std::size_t k = 0; k < faults.size(); ++k) {
            const QSignalBlocker blocker(c.faults[k]);
            c.faults[k]->setChecked(faults[k]);
        }
        const rmsim::OutputPath shown = path == rmsim::OutputPath::None ? rmsim::OutputPath::Current : path;
        c.output->setText(QString::fromStdString(rmsim::fixedText(output, 4)) + " " + unitText(shown) +
                          (path == rmsim::OutputPath::None ? "  (no output path switched in)" : ""));
        c.state->setText(QString::fromStdString(state));
    }
    refreshing_ = false;
}
