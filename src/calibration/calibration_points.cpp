/*
 * Ties the boxes, buttons and count lists of the calibration page to the point table in the run
 * state. Box edits reach the table through change handlers, while chip words are written into a
 * box under the collecting_ flag and then stored in the table directly, so that typed and
 * collected values stay distinguishable. A new pressure count sets the table's columns, lays out
 * the enabled cells and divides the standard values again. The constructor must bind the boxes
 * before other code uses the grid, and it ends by offering itself to the rest of the program as
 * the PointGrid.
 */
#include "calibration/calibration_points.h"

#include <algorithm>
#include <functional>
#include <string>

#include "calibration/adc_poll.h"
#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "workflow/chip_checks.h"

namespace rm::calibration {

namespace {

using rm::ui::CommandButton;
using rm::ui::TextBox;
using board::Target;

constexpr const char* kValuePattern = "0.000";

// PT100 and PT1000 share the current end values in this list; kCurrentOnly below leaves them out,
// so there a marked PT100 divides nothing.
constexpr Target kCurrentStandard[] = {Target::Current, Target::Pt100, Target::Pt1000};
constexpr Target kCurrentOnly[] = {Target::Current};
constexpr Target kFiveVolt[] = {Target::Absolute5V, Target::Ratio5V};
constexpr Target kThreeVolt[] = {Target::Absolute3V};
constexpr Target kTenVolt[] = {Target::Volt10};

constexpr DivisionBlock kStandardBlocks[] = {
    {kCurrentStandard, false},
    {kFiveVolt, true},
    {kTenVolt, true},
};
// The 3V edition counts only 电流 as current kind and divides for 3V绝对
// between the 5 V and the 10 V block.
constexpr DivisionBlock kThreeVoltBlocks[] = {
    {kCurrentOnly, false},
    {kFiveVolt, true},
    {kThreeVolt, true},
    {kTenVolt, true},
};

// Builds the name of a row's control array: "Text_temp_" with row 2 gives "Text_temp_2".
std::string rowName(const char* stem, int row) { return stem + std::to_string(row); }

}  // namespace

std::array<std::string, kPressureColumns> dividedValues(double low, double high, int points)
{
    std::array<std::string, kPressureColumns> texts;
    // The first and last points fall on the end values, so P points have P - 1 steps: 4 to 20 with
    // 4 points steps by 5.333 and gives 4.000, 9.333, 14.667 and 20.000. With one point the step
    // is 0, which avoids a division by zero and leaves just the low end.
    const double step = points > 1 ? (high - low) / (points - 1) : 0.0;
    for (int j = 0; j < kPressureColumns; ++j)
        texts[static_cast<std::size_t>(j)] = j < points ? link::formatNumber(j * step + low, kValuePattern) : "0";
    return texts;
}

// The block list is chosen once from the edition and kept as a span over a static table, so
// nothing has to own it. The handlers capture this, which is why the object must stay at its
// address while the window can call them.
CalibrationPoints::CalibrationPoints(const workflow::Context& ctx)
    : ctx_(ctx),
      blocks_(ctx.edition.threeVolt() ? std::span<const DivisionBlock>(kThreeVoltBlocks)
                                      : std::span<const DivisionBlock>(kStandardBlocks)),
      pressureCount_(ctx.window.get<ui::ComboBox>("Combo_jz_ylnum")),
      temperatureCount_(ctx.window.get<ui::ComboBox>("Combo_jz_temnum"))
{
    auto& w = ctx.window;
    pressureCount_.onChange = [this] { pressureCountChanged(); };
    temperatureCount_.onChange = [this] { temperatureCountChanged(); };
    bindTable();
    w.get<CommandButton>("Command_auto_wbds").onClick = [this] { divideEqually(); };
    for (int r = 0; r < kTemperatureRows; ++r) {
        auto& buttons = w.array<CommandButton>(rowName("Command_padc_cj", r));
        // Row and column are captured by value because the loop variables are gone by the time a
        // button is clicked.
        for (int j = 0; j < kPressureColumns; ++j) buttons[j].onClick = [this, r, j] { collectPressure(r, j); };
    }
    auto& temperatureButtons = w.array<CommandButton>("Command_temp_cj");
    for (int r = 0; r < kTemperatureRows; ++r) temperatureButtons[r].onClick = [this, r] { collectTemperature(r); };
    ctx.links.provide(static_cast<workflow::PointGrid&>(*this));
}

void CalibrationPoints::bindTable()
{
    auto& w = ctx_.window;
    using workflow::GridEntry;
    // Stores the box's present text at once, so the table matches the boxes before the first edit,
    // and again on each change. The handler holds a reference to its own box, and store is copied
    // into it because the local function object ends with this call.
    auto bind = [](TextBox& box, std::function<void(const std::string&)> store) {
        store(box.text());
        box.onChange = [&box, store] { store(box.text()); };
    };
    auto& standard = w.array<TextBox>("Text_ds");
    for (int j = 0; j < kPressureColumns; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        bind(standard[j], [this, jj](const std::string& t) { grid().standard[jj] = GridEntry::of(t); });
    }
    for (int r = 0; r < kTemperatureRows; ++r) {
        const auto rr = static_cast<std::size_t>(r);
        bind(w.array<TextBox>("Text_tem_sj")[r], [this, rr](const std::string& t) { grid().temperature[rr] = GridEntry::of(t); });
        bind(w.array<TextBox>("Text_tem_cj")[r], [this, rr](const std::string& t) {
            grid().temperatureWord[rr] = GridEntry::of(t);
            // The flag is true just while a chip word is being set into a box, so the same handler
            // marks that word collected and clears the mark when the operator types over it.
            grid().temperatureCollected[rr] = collecting_;
        });
        auto& cells = w.array<TextBox>(rowName("Text_temp_", r));
        for (int j = 0; j < kPressureColumns; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            bind(cells[j], [this, rr, jj](const std::string& t) {
                grid().readings[rr][jj] = GridEntry::of(t);
                grid().collected[rr][jj] = collecting_;
            });
        }
    }
    grid().rows = temperaturePoints();
    grid().columns = pressurePoints();
}

// The count is the number shown in the list, not its index: the entry "2" at index 0 means two
// points.
int CalibrationPoints::pressurePoints() const { return static_cast<int>(link::readNumber(pressureCount_.text())); }
int CalibrationPoints::temperaturePoints() const { return static_cast<int>(link::readNumber(temperatureCount_.text())); }

// Disables the whole grid first and then opens the cells within both counts, so that shrinking a
// count leaves no old cell enabled. Texts and table entries are not touched, and a disabled cell
// keeps its value.
void CalibrationPoints::enableCells()
{
    auto& w = ctx_.window;
    const int p = pressurePoints();
    const int t = temperaturePoints();
    auto& temperatureButtons = w.array<CommandButton>("Command_temp_cj");
    auto& standard = w.array<TextBox>("Text_ds");
    for (int r = 0; r < kTemperatureRows; ++r) temperatureButtons[r].setEnabled(false);
    for (int j = 0; j < kPressureColumns; ++j) {
        standard[j].setEnabled(false);
        for (int r = 0; r < kTemperatureRows; ++r) {
            w.array<CommandButton>(rowName("Command_padc_cj", r))[j].setEnabled(false);
            w.array<TextBox>(rowName("Text_temp_", r))[j].setEnabled(false);
        }
    }
    for (int i = 0; i < kTemperatureRows; ++i) {
        for (int j = 0; j < kPressureColumns && j < p; ++j) {
            standard[j].setEnabled(true);
            // Rows past the temperature count fold back onto the last valid row, so they open
            // nothing new: with T = 1 and P = 3, each i gives row 0 and its first three cells are
            // enabled. A count of 0 gives row -1, which the next check skips.
            const int r = i > t - 1 ? t - 1 : i;
            if (r < 0 || r >= kTemperatureRows) continue;
            w.array<CommandButton>(rowName("Command_padc_cj", r))[j].setEnabled(true);
            w.array<TextBox>(rowName("Text_temp_", r))[j].setEnabled(true);
        }
        if (i < t) temperatureButtons[i].setEnabled(true);
    }
}

// Changing the count overwrites the standard values, including typed ones, when a target of some
// block is marked.
void CalibrationPoints::pressureCountChanged()
{
    grid().columns = pressurePoints();
    enableCells();
    divideEqually();
}

void CalibrationPoints::temperatureCountChanged()
{
    if (temperatureCount_.listIndex() > 0) {
        ctx_.messages().message(kMessageOneTemperaturePoint);
        temperatureCount_.setListIndex(0);  // runs this handler again with "1"
        // The nested call has already set the row count and laid out the cells for one row.
        return;
    }
    grid().rows = temperaturePoints();
    enableCells();
}

// Works on the blocks whose targets are marked; with none marked the standard values and the
// original range stay as they were. The end values are taken as text, so the range migration
// receives them exactly as entered while the boxes get three decimals.
void CalibrationPoints::divideEqually()
{
    auto& w = ctx_.window;
    const workflow::TargetQueries& targets = ctx_.links.targets();
    auto& standard = w.array<TextBox>("Text_ds");
    for (const DivisionBlock& block : blocks_) {
        bool marked = false;
        for (Target t : block.targets) marked = marked || targets.marked(t);
        if (!marked) continue;
        const std::string low = targets.endValue(block.voltage, 0);
        const std::string high = targets.endValue(block.voltage, 1);
        standard[0].setText(low);
        const auto texts = dividedValues(link::readNumber(low), link::readNumber(high), pressurePoints());
        for (int j = 0; j < kPressureColumns; ++j) {
            // Emptying the box first makes the next text a change even when it equals the old one,
            // so the bound handler stores it in the table again.
            standard[j].setText("");
            standard[j].setText(texts[static_cast<std::size_t>(j)]);
        }
        ctx_.links.scaling().setOriginalRange(low, high);
    }
    // The grid's frame opens even when no block was marked, so the operator can still type
    // standard values.
    w.get<ui::Frame>("Frame_4").setEnabled(true);
}

// The poll decides whether its averaged reading may be used; the word itself comes from the run
// state, and no chip read happens here.
void CalibrationPoints::collectPressure(int row, int column)
{
    if (const std::optional<std::string> problem = ctx_.links.adcPoll().collectProblem()) {
        ctx_.messages().message(*problem);
        return;
    }
    fromChip(row, column, ctx_.state.latestPadc);
}

// The one way chip words enter pressure cells. The bound handler runs inside setText, so
// collecting_ must be raised around that call and lowered before any typing can reach a box. Row
// and column must already be within the grid.
void CalibrationPoints::fromChip(int row, int column, long long word)
{
    collecting_ = true;
    ctx_.window.array<TextBox>(rowName("Text_temp_", row))[column].setText(link::decText(word));
    collecting_ = false;
    // The same word again changes no text, but it was collected all the same.
    grid().readings[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
        workflow::GridEntry::number(static_cast<double>(word));
    grid().collected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = true;
}

// Selecting another entry runs the list's own handler, so the cells and the standard values follow
// the new count.
void CalibrationPoints::setPressureCountIndex(int index) { pressureCount_.setListIndex(index); }

// Marks the given words collected, like those of the buttons. Words past the fourth are dropped,
// and with fewer than four the remaining cells keep their contents; the caller supplies a valid
// row.
void CalibrationPoints::setRowWords(int row, const std::vector<long long>& words)
{
    for (std::size_t j = 0; j < words.size() && j < static_cast<std::size_t>(kPressureColumns); ++j)
        fromChip(row, static_cast<int>(j), words[j]);
}

workflow::Outcome CalibrationPoints::collect(int row, int column)
{
    if (row < 0 || row >= kTemperatureRows || column < 0 || column >= kPressureColumns)
        return workflow::Outcome::failedSilently(kMessageNoSuchCell);
    // Asking the poll before collectPressure returns the refusal to the caller as an outcome
    // instead of opening a message box.
    if (const std::optional<std::string> problem = ctx_.links.adcPoll().collectProblem())
        return workflow::Outcome::failedSilently(*problem);
    collectPressure(row, column);
    return workflow::Outcome::done();
}

// The reference is to the live table in the run state, so later edits show through it; a caller
// that needs a fixed copy must take one.
const workflow::PointTable& CalibrationPoints::table() const
{
    // The counts as their lists show them now (filled at start-up).
    ctx_.state.grid.rows = temperaturePoints();
    ctx_.state.grid.columns = pressurePoints();
    return ctx_.state.grid;
}

void CalibrationPoints::setTemperatureRows(const std::vector<double>& celsius)
{
    // Temperatures beyond the third are ignored. Two temperatures select list index 1, which is
    // the entry "2".
    const int rows = std::clamp(static_cast<int>(celsius.size()), 1, kTemperatureRows);
    // The count's own handler refuses more than one row; the line sets it
    // without that handler and lays out the cells as the handler would.
    auto handler = std::move(temperatureCount_.onChange);
    // A moved-from std::function has an unspecified content, so the handler is emptied explicitly
    // before the index changes.
    temperatureCount_.onChange = nullptr;
    temperatureCount_.setListIndex(rows - 1);
    temperatureCount_.onChange = std::move(handler);
    grid().rows = temperaturePoints();
    auto& temperatures = ctx_.window.array<TextBox>("Text_tem_sj");
    // Each text passes through the box's bound handler, which puts the temperature into the table;
    // boxes of rows beyond the count keep their texts.
    for (int r = 0; r < rows; ++r) temperatures[r].setText(link::formatNumber(celsius[static_cast<std::size_t>(r)], "0.0##"));
    enableCells();
}

// Writes through the boxes, so the table follows by their handlers. Values past the fourth are
// ignored and boxes without a value are left alone.
void CalibrationPoints::setStandardValues(const std::vector<double>& values)
{
    auto& standard = ctx_.window.array<TextBox>("Text_ds");
    for (std::size_t j = 0; j < values.size() && j < static_cast<std::size_t>(kPressureColumns); ++j)
        standard[static_cast<int>(j)].setText(link::formatNumber(values[j], kValuePattern));
}

// Unlike a pressure collect, this does not ask the poll, because the temperature word is read from
// the chip on the spot.
workflow::Outcome CalibrationPoints::collectTemperatureWord(int row)
{
    if (row < 0 || row >= kTemperatureRows) return workflow::Outcome::failedSilently(kMessageNoSuchCell);
    if (!readRowTemperature(row)) return workflow::Outcome::failedSilently(kMessageTemperatureUnread);
    return workflow::Outcome::done();
}

void CalibrationPoints::collectTemperature(int row) { readRowTemperature(row); }

bool CalibrationPoints::readRowTemperature(int row)
{
    auto& w = ctx_.window;
    link::ToolLink& link = ctx_.link();
    // A failed probe returns before any box or table entry is touched, so the old readouts remain.
    if (workflow::linkProbeFails(link)) return false;
    link::PC_COMMAND(link, "OWISTART", kOwiStartLimitMs);
    const std::optional<std::int32_t> word = readTemperatureWord(link);
    if (word) {
        collecting_ = true;
        w.array<TextBox>("Text_tem_cj")[row].setText(link::decText(*word));
        collecting_ = false;
        // As with pressure words, an unchanged text would not run the box's handler, so the value
        // and its mark are stored directly as well.
        grid().temperatureWord[static_cast<std::size_t>(row)] = workflow::GridEntry::number(*word);
        grid().temperatureCollected[static_cast<std::size_t>(row)] = true;
        // List index 0 is the internal sensor and shows degrees: word 3276800 / 65536 gives 50.0.
        // Another index shows the word as volts.
        const bool internalSensor = w.get<ui::ComboBox>("Combo_EXT_TEMP_set").listIndex() == 0;
        w.get<TextBox>("Text_tADC_MV").setText(temperatureText(*word, internalSensor));
    }
    w.get<TextBox>("Text_TADC").setText(link::decText(word.value_or(0)));
    w.array<CommandButton>("Command_temp_cj")[row].setEnabled(true);
    return word.has_value();
}

}  // namespace rm::calibration
