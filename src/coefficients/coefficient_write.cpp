#include "coefficients/coefficient_write.h"

#include <algorithm>
#include <cmath>

#include "controls/control_array.h"
#include "controls/controls.h"
#include "controls/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::coefficients {

namespace {

using rm::ui::CommandButton;
using rm::ui::ComboBox;
using rm::ui::TextBox;
using workflow::Step;
using workflow::Target;
namespace addr = chip::addr;

constexpr Target kStandardVoltmeterTargets[] = {Target::Absolute5V, Target::Ratio5V, Target::Volt10};
constexpr Target kThreeVoltVoltmeterTargets[] = {Target::Absolute5V, Target::Ratio5V, Target::Volt10,
                                                 Target::Absolute3V};
constexpr VoltageScale kThreeVoltScales[] = {
    {Target::Absolute5V, 5.03}, {Target::Ratio5V, 5.03}, {Target::Absolute3V, 3.3}, {Target::Volt10, 11.0}};

// Standard edition: a DAC high point above this is a 10 V output.
constexpr double kFiveVoltDacHigh = 5.0;
constexpr double kFiveVoltDivisor = 5.03;
constexpr double kTenVoltDivisor = 11.0;

constexpr int kProgressStarted = 30;
constexpr int kProgressPreScaled = 80;
constexpr int kProgressSolved = 90;
constexpr int kProgressWritten = 130;
constexpr int kProgressMax = 255;

const char* const kRowBoxes[] = {"Text_temp_0", "Text_temp_1", "Text_temp_2"};

}  // namespace

std::optional<std::string> overflowMessage(Coefficient c)
{
    switch (c) {
    case CT1: return "CT1计算溢出,错误，无法继续校准。";
    case CT2: return "CT2计算溢出,错误，无法继续校准。";
    case STC1: return "STC1计算溢出,错误，无法继续校准。";
    case STC2: return "STC2计算溢出,错误，无法继续校准。";
    case KS:
    case KS3: return "KS计算溢出,错误，无法继续校准。";
    case OFFSET:
    case SENS: return std::nullopt;
    }
    return std::nullopt;
}

const CoefficientWrite::Profile& CoefficientWrite::profileFor(const Edition& edition)
{
    static const Profile kStandard{&CoefficientWrite::computeStandard, kStandardVoltmeterTargets, true};
    static const Profile kThreeVolt{&CoefficientWrite::computeThreeVolt, kThreeVoltVoltmeterTargets, false};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

CoefficientWrite::CoefficientWrite(const workflow::Context& ctx)
    : ctx_(ctx),
      profile_(profileFor(ctx.edition)),
      button_(ctx.window.get<CommandButton>("Command_XUJS")),
      progress_(ctx.window.get<ui::ProgressBar>("ProgressBar")),
      ammeterTimer_(ctx.window.get<ui::Timer>("Timer_amp")),
      voltmeterTimer_(ctx.window.get<ui::Timer>("Timer_VOT"))
{
    button_.onClick = [this] { compute(); };
    ctx.links.provide(static_cast<workflow::CoefficientComputation&>(*this));
}

double CoefficientWrite::GridValues::high() const
{
    return readings[0][static_cast<std::size_t>(std::clamp(columns - 1, 0, 3))];
}

void CoefficientWrite::computeStandard()
{
    Solver* solver = start();
    if (!solver) return;
    const GridValues grid = readGrid();
    double a = kFirstGainScale;
    for (;;) {
        const std::optional<PreScaling> pre = searchGain(grid.low(), grid.high(), a);
        if (!pre) {
            stopWithMessage(kMessageGain);
            failureTail();
            return;
        }
        a = pre->gainScale;
        writePreScaling(*pre);

        const workflow::TargetQueries& targets = ctx_.links.targets();
        double divisor = kCurrentDivisor;
        if (!targets.currentKind() || targets.marked(Target::Volt10)) {
            if (ctx_.state.dacHighReading == 0) {
                stopWithMessage(kMessageNoDac);
                return;
            }
            divisor = ctx_.state.dacHighReading <= kFiveVoltDacHigh ? kFiveVoltDivisor : kTenVoltDivisor;
            ctx_.state.voltageFullScale = divisor;
        }
        buildPoints(grid, *pre, divisor);

        double r = 0;
        bool sensFits = true;
        for (int m = 0;;) {
            if (!solve(*solver, r)) return failureTail();
            if (!inRange(coefficientFields()[SENS], coefficient(SENS))) {
                sensFits = false;
                break;
            }
            if (inRange(coefficientFields()[OFFSET], coefficient(OFFSET))) break;
            r = m / 128.0;
            if (++m >= kOffsetAttempts) {
                stopWithMessage(kMessageOffset);
                return failureTail();
            }
        }
        if (!sensFits) {
            a += kSensRetryStep;  // a larger gain scale, from the search on
            continue;
        }
        if (!temperatureAndLinearityFit()) return failureTail();
        writeAndFinish(r);
        return;
    }
}

void CoefficientWrite::computeThreeVolt()
{
    Solver* solver = start();
    if (!solver) return;
    const GridValues grid = readGrid();
    const std::optional<PreScaling> pre = searchGain(grid.low(), grid.high(), kLastGainScale, kLastGainScale);
    if (!pre) {
        stopWithMessage(kMessageGain);
        return failureTail();
    }
    writePreScaling(*pre);

    if (ctx_.state.dacHighReading == 0) {
        stopWithMessage(kMessageNoDac);
        return;
    }
    const workflow::TargetQueries& targets = ctx_.links.targets();
    double divisor = kCurrentDivisor;
    if (!targets.marked(Target::Current)) {
        for (const VoltageScale& v : kThreeVoltScales)
            if (targets.marked(v.target)) divisor = v.divisor;
        ctx_.state.voltageFullScale = divisor;
    }
    buildPoints(grid, *pre, divisor);

    double r = 0;
    for (int m = 0;;) {
        if (!solve(*solver, r)) return failureTail();
        if (!inRange(coefficientFields()[SENS], coefficient(SENS))) {
            stopWithMessage(kMessageSensReversed);
            return failureTail();
        }
        if (inRange(coefficientFields()[OFFSET], coefficient(OFFSET))) break;
        r = m / 128.0;
        if (++m >= kOffsetAttempts) {
            stopWithMessage(kMessageOffset);
            return failureTail();
        }
    }
    if (!temperatureAndLinearityFit()) return failureTail();
    writeAndFinish(r);
}

Solver* CoefficientWrite::start()
{
    // The library is found before anything reaches the chip.
    std::string problem;
    Solver* solver = ctx_.services.solver ? ctx_.services.solver->solver(problem) : nullptr;
    if (!solver) {
        ctx_.messages().message(problem.empty() ? std::string(kMessageSolverMissing)
                                                : kMessageSolverMissing + ("\n" + problem));
        return nullptr;
    }

    ToolLink& link = ctx_.link();
    ctx_.links.adcPoll().stop();
    progress_.setMax(kProgressMax);
    PC_COMMAND(link, "OWISTART", kStartLimitMs);
    ctx_.image().put(link, addr::RUN_MODE, chip::kRunModeStopped);
    ctx_.marks.clear(Step::ComputeWrite);

    if (PC_COMMAND(link, readCommand(addr::CHIP_STATE, 1), kLinkTestLimitMs) == kErrTool) {
        ctx_.marks.clear({Step::ReadAll, Step::Activate});
        ctx_.status().setStatus(kStatusReadFailed);
        ctx_.window.get<CommandButton>(workflow::stepButton(Step::ReadAll)).setEnabled(true);
        ctx_.marks.failed(Step::ComputeWrite);
        return nullptr;
    }
    progress_.setValue(kProgressStarted);

    if (!ctx_.links.targets().anyTargetMarked()) {
        ctx_.messages().message(kMessageNoTarget);
        return nullptr;
    }
    button_.setEnabled(false);
    if (ctx_.window.array<TextBox>(kRowBoxes[0])[0].text().empty()) {
        stopWithMessage(kMessageNoReadings);
        return nullptr;
    }
    return solver;
}

CoefficientWrite::GridValues CoefficientWrite::readGrid()
{
    auto& w = ctx_.window;
    GridValues g;
    g.rows = static_cast<int>(readNumber(w.get<ComboBox>("Combo_jz_temnum").text()));
    g.columns = static_cast<int>(readNumber(w.get<ComboBox>("Combo_jz_ylnum").text()));
    if (const std::optional<int> type = coefficients::modelType(g.rows, g.columns)) modelType_ = *type;  // else the previous one
    for (int j = 0; j < 4; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        g.standard[jj] = readNumber(w.array<TextBox>("Text_ds")[j].text());
        for (int k = 0; k < 3; ++k)
            g.readings[static_cast<std::size_t>(k)][jj] = readNumber(w.array<TextBox>(kRowBoxes[k])[j].text());
    }
    for (int k = 0; k < 3; ++k)
        g.temperature[static_cast<std::size_t>(k)] = readNumber(w.array<TextBox>("Text_tem_sj")[k].text());
    return g;
}

void CoefficientWrite::writePreScaling(const PreScaling& p)
{
    ToolLink& link = ctx_.link();
    chip::MemoryImage& image = ctx_.image();
    image[addr::DIGITAL_GAIN] =
        static_cast<std::uint8_t>((image[addr::DIGITAL_GAIN] & 0x3F) | (static_cast<unsigned>(p.exponent) << 6));
    image.write(link, addr::DIGITAL_GAIN);
    image.setU24(addr::PRE_OFFSET, preOffsetCode(p.preOffset));
    image.write(link, addr::PRE_OFFSET, 3);
    PC_COMMAND(link, readCommand(addr::PRE_OFFSET, 3), kReadBackLimitMs);
    image.setU16(addr::PRE_GAIN, preGainCode(p.fineGain));
    image.write(link, addr::PRE_GAIN, 2);
    PC_COMMAND(link, readCommand(addr::PRE_GAIN, 2), kReadBackLimitMs);
    progress_.setValue(kProgressPreScaled);
}

void CoefficientWrite::buildPoints(const GridValues& grid, const PreScaling& p, double divisor)
{
    workflow::CalibrationPoints& points = ctx_.state.points;
    points = {};
    const int rows = std::clamp(grid.rows, 0, 3);
    const int columns = std::clamp(grid.columns, 0, 4);
    for (int k = 0; k < rows; ++k) {
        for (int j = 0; j < columns; ++j) {
            const auto i = static_cast<std::size_t>(j + columns * k);
            const auto kk = static_cast<std::size_t>(k);
            const auto jj = static_cast<std::size_t>(j);
            points.target[i] = grid.standard[jj] / divisor;
            points.temperature[i] = grid.temperature[kk];
            points.input[i] = normalisedInput(p, grid.readings[kk][jj]);
        }
    }
    pointCount_ = rows * columns;
}

bool CoefficientWrite::solve(Solver& solver, double targetOffset)
{
    const workflow::CalibrationPoints& points = ctx_.state.points;
    SolverResults results = ctx_.state.solverResults;
    solver.calibrateP(points.target.data(), points.temperature.data(), points.input.data(), kReferenceTemperature,
                      targetOffset, pointCount_, modelType_, results);
    ctx_.state.solverResults = results;
    for (int c = 0; c < kCoefficientCount; ++c) {
        if (!std::isfinite(coefficient(static_cast<Coefficient>(c)))) {
            ctx_.messages().message(kMessageSolverInvalid);
            button_.setEnabled(true);
            return false;
        }
    }
    return true;
}

double CoefficientWrite::coefficient(Coefficient c) const
{
    return ctx_.state.solverResults[static_cast<std::size_t>(c) + 1];
}

bool CoefficientWrite::temperatureAndLinearityFit()
{
    for (Coefficient c : {CT1, CT2, STC1, STC2, KS, KS3}) {
        if (!inRange(coefficientFields()[static_cast<std::size_t>(c)], coefficient(c))) {
            stopWithMessage(overflowMessage(c)->c_str());
            return false;
        }
    }
    return true;
}

void CoefficientWrite::writeAndFinish(double targetOffset)
{
    ToolLink& link = ctx_.link();
    chip::MemoryImage& image = ctx_.image();
    auto& w = ctx_.window;

    // 8. The coefficients, each written as soon as it is set.
    ctx_.status().setStatus(kStatusWriting);
    progress_.setValue(kProgressSolved);
    image.put(link, addr::RUN_MODE, chip::kRunModeStopped);
    image.write(link, addr::CLAMPH, 2);
    for (int c = 0; c < kCoefficientCount; ++c) {
        const CoefficientField& f = coefficientFields()[static_cast<std::size_t>(c)];
        image.setU16(f.address, registerCode(f, coefficient(static_cast<Coefficient>(c))));
        image.write(link, f.address, 2);
        if (c == OFFSET || c == SENS) PC_COMMAND(link, readCommand(f.address, 2), kReadBackLimitMs);
    }
    image.put(link, addr::OUT_OFFSET, static_cast<std::uint8_t>(std::lround(targetOffset * 128)));
    progress_.setValue(kProgressWritten);

    // Output scaling back to neutral: OFF 0, S 1.0.
    image.setU24(addr::OFF, 0);
    w.get<TextBox>("Text_scale_off").setText("0.00000");
    image.write(link, addr::OFF, 3);
    image.setU24(addr::S, 0x010000);
    w.get<TextBox>("Text_scale_s").setText("1.00000");
    image.write(link, addr::S, 3);
    for (const char* box : {"HP1", "LP1", "Text_scale_off_X", "Text_scale_s_X"}) w.get<TextBox>(box).setText("");
    image.write(link, addr::DAC_OFFSET_TRIM, 4);

    ctx_.links.memory().refreshGrid();
    ctx_.links.registers().decodeOptions();
    w.get<ComboBox>("Combo_raw_p").setListIndex(0);
    w.get<ComboBox>("Combo_odr_p_shidi").setListIndex(w.get<ComboBox>("Combo_odr_p_set").listIndex());

    // 9. The chip's record: a database that fails does not stop the write.
    const std::string recordNote = ctx_.links.chipRecords().saveChipRecord();

    // 10. Download and burn.
    ctx_.links.registers().encodeOptionsAndDownload();
    progress_.setValue(kProgressMax);
    image.put(link, addr::RUN_MODE, chip::kRunModeContinuous);
    const bool burnt = ctx_.links.burn().burn();
    button_.setEnabled(true);
    progress_.setValue(0);
    // A burn that failed has said so; its text stays.
    ctx_.status().setStatus((burnt ? std::string(kStatusDone) : ctx_.status().status()) + recordNote);
    ctx_.links.memory().refreshGrid();

    // 11. The meter of the marked target.
    startMeters();
}

void CoefficientWrite::startMeters()
{
    const workflow::TargetQueries& targets = ctx_.links.targets();
    if (targets.marked(Target::Current)) {
        ammeterTimer_.setEnabled(true);
        if (profile_.stopsOtherMeter) voltmeterTimer_.setEnabled(false);
    }
    bool voltage = false;
    for (Target t : profile_.voltmeterTargets) voltage = voltage || targets.marked(t);
    if (voltage) {
        voltmeterTimer_.setEnabled(true);
        if (profile_.stopsOtherMeter) ammeterTimer_.setEnabled(false);
    }
}

void CoefficientWrite::stopWithMessage(const char* text)
{
    ctx_.messages().message(text);
    button_.setEnabled(true);
}

void CoefficientWrite::failureTail()
{
    ctx_.image().put(ctx_.link(), addr::RUN_MODE, chip::kRunModeContinuous);
    button_.setEnabled(true);
    progress_.setValue(0);
    ctx_.links.adcPoll().start();
}

}  // namespace rm::coefficients
