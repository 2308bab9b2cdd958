// rigsim's window onto the bench: one page per simulated board, where a
// person sets the applied pressure and the temperature, switches sensor
// faults, puts an RTD or a generator's resistance at the input, and reads the
// board's true output while the calibration program talks to the tool.
//
// The boards are served on another thread; every access to them holds
// `guard`. The window reads the boards again every kRefreshMs.
#pragma once

#include <mutex>
#include <vector>

#include <QWidget>

#include "sim/bench.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;

class BenchPanel final : public QWidget {
public:
    static constexpr int kRefreshMs = 200;

    BenchPanel(std::vector<rmsim::Bench> benches, std::mutex& guard, QWidget* parent = nullptr);

    // Reads every board and shows its state.
    void refresh();

    struct BoardControls {
        QDoubleSpinBox* pressure = nullptr;  // kPa
        QSlider* pressureSlider = nullptr;   // 0.1 % of the range per step
        QDoubleSpinBox* temperature = nullptr;
        QComboBox* sensor = nullptr;         // bridge, PT100, PT1000
        QCheckBox* generator = nullptr;      // a generator's resistance instead of the element
        QDoubleSpinBox* ohms = nullptr;
        QDoubleSpinBox* noise = nullptr;
        std::vector<QCheckBox*> faults;      // in the order of rmsim::kSensorFaults
        QLabel* output = nullptr;            // the true output, large
        QLabel* state = nullptr;             // the whole state in one line
    };
    const std::vector<BoardControls>& boards() const { return boards_; }

private:
    QWidget* buildPage(std::size_t index);
    template <typename F>
    void change(std::size_t index, F&& f);

    std::vector<rmsim::Bench> benches_;
    std::mutex& guard_;
    std::vector<BoardControls> boards_;
    bool refreshing_ = false;
};
