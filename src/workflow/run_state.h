// What the workflow holds for the whole run: the marked output targets, the
// memory image, the gain table, the live pressure reading, the DAC
// calibration's figures, the calibration points handed to the solver and
// its results. One plain struct, shared by every step; a step that changes
// a value here owns its meaning (the comment names it), and the controls
// that show a value are drawn from it, never read back.
#pragma once

#include <array>
#include <cstdint>

#include <optional>
#include <string>

#include "board/rtd_element.h"
#include "board/targets.h"
#include "workflow/memory_image.h"
#include "workflow/point_table.h"

namespace rm::workflow {

// The pressure gains of Combo_GAIN_P entries 0..14 and their list indexes
// (filled with the main-page lists at start-up).
struct GainTable {
    static constexpr int kSize = 15;
    std::array<std::int16_t, kSize> gain{};       // 1, 2, 4, 6, 8, 12, ... 256
    std::array<std::int16_t, kSize> listIndex{};  // 0..14
};

// The running mean of the PADC words the ADC poll has read since its last
// reset.
struct PadcAverage {
    double sum = 0;
    int count = 0;
    void reset() { *this = {}; }
    void add(std::int32_t word)
    {
        sum += word;
        ++count;
    }
    double mean() const { return count > 0 ? sum / count : 0.0; }
};

// Calibration points passed to the solver: target output, temperature and
// raw input of each point; point (row k, column j) at index j + columns * k.
inline constexpr int kMaxCalibrationPoints = 12;
struct CalibrationPoints {
    std::array<double, kMaxCalibrationPoints> target{};
    std::array<double, kMaxCalibrationPoints> temperature{};
    std::array<double, kMaxCalibrationPoints> input{};
};

// The solver's results: the mean squared error, then the eight compensation
// coefficients OFFSET, CT1, CT2, SENS, STC1, STC2, KS, KS3.
inline constexpr int kSolverResults = 9;

// The output an RTD transmitter gives, as the RTD window's "电流输出" /
// "电压输出" choose it.
enum class RtdOutput { Current, Voltage };

struct RunState {
    // Who is signed in at the station (the records page, or the line's
    // operator); empty while nobody is. Every record made names them.
    std::string operatorName;
    board::TargetMarks target;    // the output target step; its buttons show it
    // The output end values as numbers, [0] current (mA) and [1] voltage
    // (V), each low end first; the output target step keeps them as its
    // boxes (Text_bs_ajl/ajh, Text_bs_vjl/vjh) read.
    std::array<std::array<double, 2>, 2> outputEnds{};
    std::optional<board::Target> rtdWindowElement;  // the element the RTD window was opened for
    // The RTD window's output choice (its option buttons show it); none
    // before a choice, and again once the window is closed.
    std::optional<RtdOutput> rtdOutput;
    // The element and temperature range of the RTD calibration the grid
    // was last computed from.
    std::optional<board::RtdInput> rtdInput;
    // The RTD window's temperature range (°C) and output span, low end
    // first, as its boxes (Text1, Text2) read; its setup keeps them.
    std::array<double, 2> rtdRange{};
    std::array<double, 2> rtdSpan{};
    workflow::MemoryImage image;
    GainTable gains;
    std::int32_t latestPadc = 0;  // the newest signed PADC word (the ADC poll)
    PadcAverage padcAverage;      // the ADC poll
    bool padcSettled = false;     // the ADC poll: the latest readings keep within the settle rule
    double dacHighReading = 0;    // DAC calibration; 0: no DAC calibration done
    std::optional<board::Target> dacOutput;  // DAC calibration: the output it measured (board::dacOutput)
    double voltageFullScale = 0;  // DAC calibration
    PointTable grid;              // the calibration grid (its boxes show it)
    CalibrationPoints points;     // coefficient computation
    std::array<double, kSolverResults> solverResults{};
};

}  // namespace rm::workflow
