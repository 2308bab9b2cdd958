/*
 * Runs the solver over the calibration grid until its coefficients fit the registers, then writes,
 * downloads and burns them. computeAndWrite calls the edition's handler, which goes through
 * start(), the gain search, the point building and repeated solve() calls to writeAndFinish(). The
 * handlers return nothing: outcome_, pointCount_, burnt_ and recordFailure_ carry the result back,
 * and computeAndWrite builds the history entry and the returned outcome from them. Points, solver
 * results and voltage full scale live in the shared run state, so the steps have to run in that
 * order.
 */
#include "coefficients/coefficient_write.h"

#include <algorithm>
#include <cmath>

#include "board/registers.h"
#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::coefficients {

namespace {

using rm::ui::CommandButton;
using rm::ui::ComboBox;
using rm::ui::TextBox;
using workflow::Step;
using board::Target;
namespace addr = workflow::addr;

constexpr Target kStandardVoltmeterTargets[] = {Target::Absolute5V, Target::Ratio5V, Target::Volt10};
constexpr Target kThreeVoltVoltmeterTargets[] = {Target::Absolute5V, Target::Ratio5V, Target::Volt10,
                                                 Target::Absolute3V};

constexpr int kProgressSolved = 90;

bool anyTarget(const workflow::TargetQueries& targets) { return targets.anyTargetMarked(); }

}  // namespace

// Callers dereference the result unchecked for the six coefficients that have a text. OFFSET and
// SENS give nothing because the handlers treat them separately, with a retry or a message of their
// own.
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

// The profiles are static because the object keeps a reference to the chosen one for its whole
// life.
const CoefficientWrite::Profile& CoefficientWrite::profileFor(const board::Edition& edition)
{
    static const Profile kStandard{.handler = &CoefficientWrite::computeStandard,
                                   .voltmeterTargets = kStandardVoltmeterTargets,
                                   .stopsOtherMeter = true};
    static const Profile kThreeVolt{.handler = &CoefficientWrite::computeThreeVolt,
                                    .voltmeterTargets = kThreeVoltVoltmeterTargets,
                                    .stopsOtherMeter = false};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

CoefficientWrite::CoefficientWrite(const workflow::Context& ctx)
    : ctx_(ctx),
      profile_(profileFor(ctx.edition)),
      button_(ctx.window.get<CommandButton>("Command_XUJS")),
      progress_(ctx.progress())
{
    button_.onClick = [this] { (void)computeAndWrite(); };
    // A double-click computes and burns once.
    button_.setOneRunAtATime(true);
    ctx.links.provide(static_cast<workflow::CoefficientComputation&>(*this));
}

void CoefficientWrite::setAvailable(bool available) { button_.setEnabled(available); }

// The members that carry the result are reset first, so nothing of an earlier run leaks into this
// one.
workflow::ComputationOutcome CoefficientWrite::computeAndWrite()
{
    // A stop that tells nothing else leaves the chip unreachable.
    outcome_ = workflow::Outcome::failed(kStatusReadFailed);
    pointCount_ = 0;
    burnt_ = false;
    recordFailure_.clear();
    (this->*profile_.handler)();
    // A run that reached the solver leaves its entry in the history; a burn
    // that failed is the one failure that marks 计算写入 red after it.
    workflow::RunRecord stored;
    // pointCount_ is set by buildPoints, so a run that stops at the gain search or the DAC check
    // still has 0 here and leaves no entry.
    if (pointCount_ > 0)
        stored = ctx_.links.history().recordRun(workflow::CalibrationRun::Computation,
                                                outcome_ ? workflow::RunEnd::Written
                                                : ctx_.marks.mark(Step::ComputeWrite) == workflow::Mark::Failed
                                                    ? workflow::RunEnd::BurnFailed
                                                    : workflow::RunEnd::Stopped,
                                                outcome_.message());
    // A burnt board whose chip record or entry was not stored is not on
    // record: the run failed with what the store said.
    if (outcome_ && recordFailure_.empty()) recordFailure_ = stored.failure;
    // The failure of the chip record takes precedence over that of the history entry. burnt_ stays
    // true, so the caller can still tell that the board itself was burnt.
    if (outcome_ && !recordFailure_.empty()) outcome_ = workflow::Outcome::failed(recordFailure_);
    return {outcome_, stored.entryId, burnt_};
}

// Two nested searches: the inner loop changes the target offset until OFFSET fits, the outer one
// raises the gain scale when SENS does not fit. Each outer pass writes the pre-scaling again,
// rebuilds the points and restarts the target offset at 0, since the solver's inputs depend on the
// gain scale.
void CoefficientWrite::computeStandard()
{
    services::Solver* solver = start();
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
        // The scale the search settled on is carried over, so a SENS retry goes on from there and
        // not from the first scale.
        a = pre->gainScale;
        writePreScaling(*pre);

        // The standard values over the output full scale; a voltage output's
        // is the one its DAC calibration measured.
        double divisor = board::outputFullScale(ctx_.state.target);
        // Only voltage outputs require a DAC calibration here; other outputs pass without one.
        if (!dacCalibrationFits(ctx_.state.target.voltageKind())) {
            stopWithMessage(kMessageNoDac);
            return;
        }
        if (ctx_.state.target.voltageKind()) {
            // The measured full scale replaces the nominal one and is also kept in the run state.
            divisor = board::voltageFullScaleOfDacHigh(ctx_.state.dacHighReading);
            ctx_.state.voltageFullScale = divisor;
        }
        buildPoints(grid, *pre, divisor);

        double r = 0;
        bool sensFits = true;
        for (int m = 0;;) {
            if (!solve(*solver, r)) return failureTail();
            // SENS is judged before OFFSET because another target offset is tried only for OFFSET;
            // a SENS out of range leaves the inner loop at once.
            if (!inRange(coefficientFields()[SENS], coefficient(SENS))) {
                sensFits = false;
                break;
            }
            if (inRange(coefficientFields()[OFFSET], coefficient(OFFSET))) break;
            r = m / board::kOutOffsetUnit;
            if (++m >= kOffsetAttempts) {
                stopWithMessage(kMessageOffset);
                return failureTail();
            }
        }
        if (!sensFits) {
            // Inputs grow with the gain scale, so the same targets need a smaller SENS: doubling
            // the scale halves it. Past the search's upper limit each value is still tried once,
            // and the run ends with the gain message when none fits.
            a += kSensRetryStep;  // a larger gain scale, from the search on
            continue;
        }
        if (!temperatureAndLinearityFit()) return failureTail();
        writeAndFinish(r);
        return;
    }
}

// Only one gain scale is tried, so there is no outer loop and a SENS out of range ends the run.
// The inner search for the target offset works as in computeStandard.
void CoefficientWrite::computeThreeVolt()
{
    services::Solver* solver = start();
    if (!solver) return;
    const GridValues grid = readGrid();
    const std::optional<PreScaling> pre = searchGain(grid.low(), grid.high(), kLastGainScale, kLastGainScale);
    if (!pre) {
        stopWithMessage(kMessageGain);
        return failureTail();
    }
    writePreScaling(*pre);

    // A DAC calibration is demanded for every target here, the current output included.
    if (!dacCalibrationFits(true)) {
        stopWithMessage(kMessageNoDac);
        return;
    }
    const double divisor = board::outputFullScale(ctx_.state.target);
    // With the current output marked, the stored voltage full scale keeps its previous value.
    if (!ctx_.state.target.marked(Target::Current)) ctx_.state.voltageFullScale = divisor;
    buildPoints(grid, *pre, divisor);

    double r = 0;
    for (int m = 0;;) {
        if (!solve(*solver, r)) return failureTail();
        if (!inRange(coefficientFields()[SENS], coefficient(SENS))) {
            stopWithMessage(kMessageSensReversed);
            return failureTail();
        }
        if (inRange(coefficientFields()[OFFSET], coefficient(OFFSET))) break;
        r = m / board::kOutOffsetUnit;
        if (++m >= kOffsetAttempts) {
            stopWithMessage(kMessageOffset);
            return failureTail();
        }
    }
    if (!temperatureAndLinearityFit()) return failureTail();
    // r still holds the offset with which the accepted results were solved; the chip's output
    // offset must be the same one.
    writeAndFinish(r);
}

// A high reading of 0 stands for no calibration, which passes unless one is required. A
// calibration that exists must belong to the output now marked, so one made for another output
// fails even when none is required.
bool CoefficientWrite::dacCalibrationFits(bool required) const
{
    const workflow::RunState& s = ctx_.state;
    if (s.dacHighReading == 0) return !required;
    return s.dacOutput == board::dacOutput(s.target);
}

// Checks run from the cheapest to the one that acts: solver, grid cells, then beginComputation. A
// null return means outcome_ already holds the reason and the caller just leaves.
services::Solver* CoefficientWrite::start()
{
    // The library is found before anything reaches the chip.
    std::string problem;
    services::Solver* solver = ctx_.services.solver ? ctx_.services.solver->solver(problem) : nullptr;
    if (!solver) {
        const std::string text =
            problem.empty() ? std::string(kMessageSolverMissing) : kMessageSolverMissing + ("\n" + problem);
        ctx_.messages().message(text);
        outcome_ = workflow::Outcome::failed(text);
        return nullptr;
    }
    // Every cell the computation uses holds a number before the chip is
    // stopped: a wrong cell must not leave the board frozen. The cells are
    // looked at now, but a missing target is still said first.
    if (const std::optional<std::string> problem = gridProblem(ctx_.links.points().table())) {
        if (!anyTarget(ctx_.links.targets())) {
            ctx_.messages().message(kMessageNoTarget);
            outcome_ = workflow::Outcome::failed(kMessageNoTarget);
        } else {
            ctx_.messages().warning(*problem);
            outcome_ = workflow::Outcome::failed(*problem);
        }
        progress_.setValue(0);
        return nullptr;
    }

    // On success outcome_ no longer reads as a failure, so every later stop has to set one itself,
    // or the run would be reported as done.
    outcome_ = beginComputation(ctx_, progress_, anyTarget);
    if (!outcome_) return nullptr;
    return solver;
}

GridValues CoefficientWrite::readGrid()
{
    const GridValues g = coefficients::readGrid(ctx_.links.points().table());
    // A grid outside 1 to 3 rows or 2 to 4 columns has no model type of its own.
    if (const std::optional<int> type = coefficients::modelType(g.rows, g.columns)) modelType_ = *type;  // else the previous one
    return g;
}

void CoefficientWrite::writePreScaling(const PreScaling& p)
{
    coefficients::writePreScaling(ctx_.link(), ctx_.image(), p);
    progress_.setValue(kProgressPreScaled);
}

void CoefficientWrite::buildPoints(const GridValues& grid, const PreScaling& p, double divisor)
{
    pointCount_ = coefficients::buildPoints(ctx_.state.points, grid, p, divisor);
}

bool CoefficientWrite::solve(services::Solver& solver, double targetOffset)
{
    const workflow::CalibrationPoints& points = ctx_.state.points;
    services::SolverResults results = ctx_.state.solverResults;
    solver.calibrateP(points.target.data(), points.temperature.data(), points.input.data(), kReferenceTemperature,
                      targetOffset, pointCount_, modelType_, results);
    // The results are stored before they are checked because coefficient() reads them from the run
    // state. After a failed solve the state therefore holds the unusable numbers.
    ctx_.state.solverResults = results;
    // The error first: a fit that has no finite error fitted nothing.
    for (double v : results) {
        if (!std::isfinite(v)) {
            ctx_.messages().message(kMessageSolverInvalid);
            outcome_ = workflow::Outcome::failed(kMessageSolverInvalid);
            button_.setEnabled(true);
            return false;
        }
    }
    return true;
}

double CoefficientWrite::coefficient(Coefficient c) const
{
    // Element 0 is the fit's error, so OFFSET is at index 1 and KS3 at index 8.
    return ctx_.state.solverResults[static_cast<std::size_t>(c) + 1];
}

// The first coefficient out of range decides the message. SENS and OFFSET are absent because the
// handlers' loops have already accepted them.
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
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();

    // 8. The coefficients, each written as soon as it is set.
    ctx_.status().setStatus(kStatusWriting);
    progress_.setValue(kProgressSolved);
    // The chip is stopped before the first coefficient changes, so it does not measure with a
    // mixture of old and new values.
    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    image.write(link, addr::CLAMPH, 2);
    for (int c = 0; c < kCoefficientCount; ++c)
        writeCoefficient(link, image, static_cast<Coefficient>(c), coefficient(static_cast<Coefficient>(c)));
    // The solver fitted the coefficients for this offset; any other value here would shift the
    // whole output.
    image.put(link, addr::OUT_OFFSET, board::outOffsetCode(targetOffset));
    progress_.setValue(kProgressWritten);

    neutralOutputScaling(ctx_);
    image.write(link, addr::DAC_OFFSET_TRIM, 4);
    showWrittenImage(ctx_);

    // 9. The chip's record: a database that fails does not stop the write;
    // the run's outcome says it after the burn.
    const std::string recordNote = ctx_.links.chipRecords().saveChipRecord();

    // 10. Download and burn.
    ctx_.links.registers().encodeOptionsAndDownload();
    progress_.setValue(kProgressMax);
    image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    const workflow::Outcome burnt = ctx_.links.burn().burn();
    button_.setEnabled(true);
    progress_.setValue(0);
    // A burn that failed has said so and its text stays; one that found no
    // chip at all stops silently, so the link failure is said here.
    std::string outcome = kStatusDone;
    if (!burnt) {
        // computeAndWrite looks at this mark to record a failed burn instead of a plain stop.
        ctx_.marks.failed(Step::ComputeWrite);
        outcome = burnt.shown() ? burnt.message() : kStatusReadFailed;
        outcome_ = workflow::Outcome::failed(outcome);
    } else {
        outcome_ = workflow::Outcome::done();
        burnt_ = true;
        // The note becomes the run's failure only after a successful burn; otherwise the burn's
        // own failure stands.
        recordFailure_ = recordNote;
    }
    ctx_.status().setStatus(outcome + recordNote);
    ctx_.links.memory().refreshGrid();

    // 11. The meter of the marked target.
    startMeters();
}

// Also runs after a failed burn. With a 5 V target marked the voltmeter starts and, in the
// standard edition, the ammeter stops; a target in neither group leaves both meters as they are.
void CoefficientWrite::startMeters()
{
    const board::TargetMarks& marks = ctx_.state.target;
    workflow::MeterReadouts& meters = ctx_.links.meterReadouts();
    if (marks.marked(Target::Current)) {
        meters.poll(workflow::Meter::Amp, true);
        if (profile_.stopsOtherMeter) meters.poll(workflow::Meter::Volt, false);
    }
    bool voltage = false;
    for (Target t : profile_.voltmeterTargets) voltage = voltage || marks.marked(t);
    if (voltage) {
        meters.poll(workflow::Meter::Volt, true);
        if (profile_.stopsOtherMeter) meters.poll(workflow::Meter::Amp, false);
    }
}

// Handles the operator's side only: message, outcome, button and progress. The run mode and the
// ADC poll are left to failureTail.
void CoefficientWrite::stopWithMessage(const char* text)
{
    ctx_.messages().message(text);
    outcome_ = workflow::Outcome::failed(text);
    button_.setEnabled(true);
    progress_.setValue(0);
}

// Sets neither message nor outcome, so the caller must have done that before. Continuous mode
// comes first because the poll started at the end needs a converting chip.
void CoefficientWrite::failureTail()
{
    ctx_.image().put(ctx_.link(), addr::RUN_MODE, workflow::kRunModeContinuous);
    button_.setEnabled(true);
    progress_.setValue(0);
    ctx_.links.adcPoll().start();
}

}  // namespace rm::coefficients
