// The calibration grid (step 7 of the main page, Frame_4) and the point
// counts of step 6: which cells the counts enable, the standard output
// values divided evenly over the output end values ("均分压力"), and the
// "采集" buttons of the pressure cells.
//
//   Text_ds(0..3)                standard output of pressure point j (mA or V)
//   Text_tem_sj(0..3)            temperature of row r, typed by the operator
//   Text_tem_cj(0..3)            temperature ADC word of row r
//   Text_temp_0..2(0..3)         pressure ADC word of row r, point j
//   Command_padc_cj0..2(0..3)    "采集": the latest PADC reading into the cell, when
//                                the poll has one of the present settings (adc_poll.h)
//   Command_temp_cj(0..2)        "采集": the temperature word of row r
//   Combo_jz_ylnum "2".."4"      pressure points P
//   Combo_jz_temnum "1".."3"     temperature points T (only 1 is accepted)
//
// The run state's point table (workflow/point_table.h) holds what the grid
// shows: the boxes are drawn from it, and what the operator types into one
// goes back into it. A word that "采集" put into a cell is marked collected;
// one typed, or loaded with the stored record, is not.
#pragma once

#include <vector>

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "calibration/adc_poll.h"
#include "workflow/context.h"

namespace rm::ui {
class ComboBox;
}

namespace rm::calibration {

inline constexpr const char* kMessageOneTemperaturePoint = "目前版本不支持，请期待后续版本软件.";
inline constexpr const char* kMessageNoSuchCell = "没有这个采集点。";
inline constexpr const char* kMessageTemperatureUnread = "温度没有读到。";
inline constexpr int kPressureColumns = 4;
inline constexpr int kTemperatureRows = 3;

// One block of the equal division: when any of its targets is marked, the
// standard values are divided between the current or the voltage end values
// and the range migration's original range takes their texts. Later blocks
// overwrite earlier ones.
struct DivisionBlock {
    std::span<const board::Target> targets;
    bool voltage;  // Text_bs_vjl / Text_bs_vjh, else Text_bs_ajl / Text_bs_ajh
};

// The standard value texts of P points between low and high: "0.000" for
// the points below P, "0" for the rest.
std::array<std::string, kPressureColumns> dividedValues(double low, double high, int points);

class CalibrationPoints final : public workflow::PointGrid {
public:
    explicit CalibrationPoints(const workflow::Context& ctx);
    CalibrationPoints(const CalibrationPoints&) = delete;
    CalibrationPoints& operator=(const CalibrationPoints&) = delete;

    void divideEqually() override;
    void pressureCountChanged() override;
    void setPressureCountIndex(int index) override;
    void setRowWords(int row, const std::vector<long long>& words) override;
    workflow::Outcome collect(int row, int column) override;
    const workflow::PointTable& table() const override;
    void setTemperatureRows(const std::vector<double>& celsius) override;
    void setStandardValues(const std::vector<double>& values) override;
    workflow::Outcome collectTemperatureWord(int row) override;
    void temperatureCountChanged();
    // "采集" of pressure cell j in row r: the latest PADC reading, or a
    // message why it cannot be taken now (the cell is left as it was).
    void collectPressure(int row, int column);
    // "采集" of the temperature column, row r: the chip's temperature word
    // into Text_tem_cj(r), Text_TADC and (converted) Text_tADC_MV. A word
    // that is not read leaves the cell as it was and shows 0 in Text_TADC.
    void collectTemperature(int row);

private:
    // The table follows every box of the grid.
    void bindTable();
    workflow::PointTable& grid() { return ctx_.state.grid; }
    // A word from the chip into a pressure cell.
    void fromChip(int row, int column, long long word);
    bool collecting_ = false;  // a box is being filled from the chip
    // The temperature word of row r into the grid; false when it was not read.
    bool readRowTemperature(int row);
    void enableCells();
    int pressurePoints() const;
    int temperaturePoints() const;

    workflow::Context ctx_;
    std::span<const DivisionBlock> blocks_;
    ui::ComboBox& pressureCount_;
    ui::ComboBox& temperatureCount_;
};

}  // namespace rm::calibration
