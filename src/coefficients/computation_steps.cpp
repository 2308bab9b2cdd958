/*
 * Carries out the shared steps of a coefficient computation, from the table of collected readings
 * to the chip's registers. The table is checked for usable cells, then copied into plain numbers
 * from which the point arrays are filled. Register writes share one memory image: a code is first
 * set in the image, then its address range is written over the link, so the set must come before
 * the write. Failures are returned as an outcome or a message text.
 */
#include "coefficients/computation_steps.h"

#include <algorithm>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::coefficients {

namespace {

using rm::ui::ComboBox;
using rm::ui::CommandButton;
using rm::ui::TextBox;
using workflow::Step;
namespace addr = workflow::addr;


}  // namespace

// The index is kept in 0..3: three columns give readings[0][2], and a count of 0 falls back to the
// first reading, the same as low().
double GridValues::high() const { return readings[0][static_cast<std::size_t>(std::clamp(columns - 1, 0, 3))]; }

// Copies the full 4 x 3 cells whatever the counts say, so users must limit themselves to rows and
// columns as buildPoints does. Whether a cell holds a number is not checked here; gridProblem does
// that.
GridValues readGrid(const workflow::PointTable& cells)
{
    GridValues g;
    g.rows = cells.rows;
    g.columns = cells.columns;
    for (std::size_t j = 0; j < 4; ++j) {
        g.standard[j] = cells.standard[j].value;
        for (std::size_t k = 0; k < 3; ++k) g.readings[k][j] = cells.readings[k][j].value;
    }
    for (std::size_t k = 0; k < 3; ++k) g.temperature[k] = cells.temperature[k].value;
    return g;
}

// Returns the first problem met: counts, first reading, standards, then readings row by row. Cells
// are numbered from 1 in the text, so k = 1, j = 2 is named as temperature point 2, pressure point
// 3.
std::optional<std::string> gridProblem(const workflow::PointTable& cells)
{
    if (!modelType(cells.rows, cells.columns)) return std::string(kMessagePointCount);
    if (cells.readings[0][0].empty()) return std::string(kMessageNoReadings);
    const auto columns = static_cast<std::size_t>(std::clamp(cells.columns, 0, 4));
    const auto rows = static_cast<std::size_t>(std::clamp(cells.rows, 0, 3));
    for (std::size_t j = 0; j < columns; ++j)
        if (!cells.standard[j].isNumber()) return "第" + std::to_string(j + 1) + kMessageStandardNotNumber;
    for (std::size_t k = 0; k < rows; ++k)
        for (std::size_t j = 0; j < columns; ++j)
            if (!cells.readings[k][j].isNumber())
                return "第" + std::to_string(k + 1) + "个温度点第" + std::to_string(j + 1) + kMessageReadingNotNumber;
    return std::nullopt;
}

// The ADC poll is not started again here on any return, so that is left to the caller.
workflow::Outcome beginComputation(const workflow::Context& ctx, services::ProgressSink& progress,
                                   bool (*targetAccepted)(const workflow::TargetQueries&), std::int32_t startLimitMs)
{
    link::ToolLink& link = ctx.link();
    ctx.links.adcPoll().stop();
    progress.setMax(kProgressMax);
    link::PC_COMMAND(link, "OWISTART", startLimitMs);
    ctx.image().put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    ctx.marks.clear(Step::ComputeWrite);

    // The answer to OWISTART is not looked at; this one-byte read decides whether the transmitter
    // can be reached.
    if (link::PC_COMMAND(link, link::readCommand(addr::CHIP_STATE, 1), kLinkTestLimitMs) == link::kErrTool) {
        ctx.marks.clear({Step::ReadAll, Step::Activate});
        ctx.status().setStatus(kStatusReadFailed);
        ctx.window.get<CommandButton>(workflow::stepButton(Step::ReadAll)).setEnabled(true);
        ctx.marks.failed(Step::ComputeWrite);
        progress.setValue(0);
        return workflow::Outcome::failed(kStatusReadFailed);
    }
    progress.setValue(kProgressStarted);

    if (!targetAccepted(ctx.links.targets())) {
        ctx.messages().message(kMessageNoTarget);
        progress.setValue(0);
        return workflow::Outcome::failed(kMessageNoTarget);
    }
    workflow::CoefficientComputation& computation = ctx.links.coefficients();
    // Disabled only once the target is accepted, so the two earlier failures have nothing to undo.
    // After success it stays disabled until the caller enables it.
    computation.setAvailable(false);
    if (ctx.links.points().table().readings[0][0].empty()) {
        ctx.messages().message(kMessageNoReadings);
        computation.setAvailable(true);
        progress.setValue(0);
        return workflow::Outcome::failed(kMessageNoReadings);
    }
    return workflow::Outcome::done();
}

void writePreScaling(link::ToolLink& link, workflow::MemoryImage& image, const PreScaling& p)
{
    // Only bits 7..6 change; the mask keeps the other six. With 0x45 in the image and exponent 2
    // the result is 0x05 | 0x80 = 0x85. The exponent must be 0..3, as a higher bit would be lost
    // in the cast.
    image[addr::DIGITAL_GAIN] =
        static_cast<std::uint8_t>((image[addr::DIGITAL_GAIN] & 0x3F) | (static_cast<unsigned>(p.exponent) << 6));
    image.write(link, addr::DIGITAL_GAIN);
    image.setU24(addr::PRE_OFFSET, preOffsetCode(p.preOffset));
    image.write(link, addr::PRE_OFFSET, 3);
    link::PC_COMMAND(link, link::readCommand(addr::PRE_OFFSET, 3), kReadBackLimitMs);
    image.setU16(addr::PRE_GAIN, preGainCode(p.fineGain));
    image.write(link, addr::PRE_GAIN, 2);
    link::PC_COMMAND(link, link::readCommand(addr::PRE_GAIN, 2), kReadBackLimitMs);
}

int buildPoints(workflow::CalibrationPoints& points, const GridValues& grid, const PreScaling& p, double divisor)
{
    // Clearing first keeps points of an earlier, larger grid from surviving behind the new ones.
    points = {};
    const int rows = std::clamp(grid.rows, 0, 3);
    const int columns = std::clamp(grid.columns, 0, 4);
    for (int k = 0; k < rows; ++k) {
        for (int j = 0; j < columns; ++j) {
            // The stride is the counted columns, not 4, so the points lie without gaps: with 3
            // columns, row 1, column 2 goes to index 5.
            const auto i = static_cast<std::size_t>(j + columns * k);
            const auto kk = static_cast<std::size_t>(k);
            const auto jj = static_cast<std::size_t>(j);
            points.target[i] = grid.standard[jj] / divisor;
            points.temperature[i] = grid.temperature[kk];
            points.input[i] = normalisedInput(p, grid.readings[kk][jj]);
        }
    }
    return rows * columns;
}

void writeCoefficient(link::ToolLink& link, workflow::MemoryImage& image, Coefficient c, double value)
{
    // The enum value is the index into the field table, so both must keep the same order.
    const CoefficientField& f = coefficientFields()[static_cast<std::size_t>(c)];
    image.setU16(f.address, registerCode(f, value));
    image.write(link, f.address, 2);
    if (c == OFFSET || c == SENS) link::PC_COMMAND(link, link::readCommand(f.address, 2), kReadBackLimitMs);
}

void neutralOutputScaling(const workflow::Context& ctx)
{
    link::ToolLink& link = ctx.link();
    workflow::MemoryImage& image = ctx.image();
    image.setU24(addr::OFF, 0);
    image.write(link, addr::OFF, 3);
    // 0x010000 / 2^16 is 1.0; together with OFF 0 the chip's S (w - OFF) leaves w unchanged.
    image.setU24(addr::S, 0x010000);
    image.write(link, addr::S, 3);
    ctx.links.scaling().showNeutralScaling();
}

void showWrittenImage(const workflow::Context& ctx)
{
    // Call this after the last change to the image, or the page shows outdated codes.
    auto& w = ctx.window;
    ctx.links.memory().refreshGrid();
    ctx.links.registers().decodeOptions();
    w.get<ComboBox>("Combo_raw_p").setListIndex(0);
    ctx.links.sensorPresets().fieldRateFromSetRate();
}

}  // namespace rm::coefficients
