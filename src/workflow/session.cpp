/*
 * Turns a front end's calls into calls on the steps registered in StepLinks, and their results
 * into Outcomes. Input is checked here where a step reports nothing back: a target by its mark, an
 * end value by its box, a point plan by its size. A failure that carries no message gets the text
 * the operator was shown last, so the caller has something to report.
 */
#include "workflow/session.h"

#include <utility>

#include "board/registers.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::workflow {

namespace {
// How end values are typed into their boxes.
constexpr const char* kEndValuePattern = "0.000";
}  // namespace

Session::Session(StepLinks& links, RunState& state, link::ToolLink& link, services::Scheduler& scheduler,
                 std::function<std::string()> lastWord)
    : links_(links), state_(state), link_(link), scheduler_(scheduler), lastWord_(std::move(lastWord))
{
}

std::string Session::lastWordOr(const char* fallback) const
{
    // lastWord_ may hold no function, and calling an empty std::function throws.
    std::string word = lastWord_ ? lastWord_() : std::string();
    return word.empty() ? std::string(fallback) : word;
}

Outcome Session::explained(Outcome outcome) const
{
    // A success or a failure with its own message passes unchanged; only a silent failure is given
    // the last shown text, which may itself be empty.
    if (outcome || !outcome.message().empty()) return outcome;
    return Outcome::failed(lastWordOr(""));
}

bool Session::polling() const { return links_.adcPoll().running(); }

Outcome Session::selectTarget(board::Target target)
{
    if (board::isRtd(target)) return Outcome::failed(kMessageRtdTargetNeedsWindow);
    links_.targetSelection().select(target);
    // select() returns nothing, so the mark it leaves is the only sign that the selection went
    // through.
    if (links_.targets().marked(target)) return Outcome::done();
    return Outcome::failed(lastWordOr(kMessageTargetNotMarked));
}

Outcome Session::setEndValues(double low, double high)
{
    TargetQueries& targets = links_.targets();
    if (!targets.anyTargetMarked()) return Outcome::failed(kMessageTargetNotMarked);
    const bool voltage = targets.voltageKind();
    // Both ends are formatted first because the check below compares text, not numbers: 4 is typed
    // as 4.000 and must read back so.
    const std::string texts[2] = {link::formatNumber(low, kEndValuePattern), link::formatNumber(high, kEndValuePattern)};
    for (int end = 0; end < 2; ++end) {
        // The low end goes in first and stays in its box if the high end is then refused.
        links_.targetSelection().setEndValue(voltage, end, texts[end]);
        // A box whose handler put another value in place refused this one.
        if (targets.endValue(voltage, end) != texts[end]) return Outcome::failed(lastWordOr(kMessageEndValueRefused));
    }
    return Outcome::done();
}

Outcome Session::activate() { return explained(links_.activation().activate()); }

Outcome Session::calibrateDac() { return explained(links_.dacCalibration().calibrateDac()); }

Outcome Session::recommend(Excitation excitation)
{
    return explained(links_.settings().recommend(excitation == Excitation::ConstantCurrent));
}

void Session::lowestLowClamp() { links_.registers().lowestLowClamp(); }

Outcome Session::applySettings() { return explained(links_.settings().applySettings()); }

Outcome Session::autoGain() { return explained(links_.settings().autoGain()); }

Outcome Session::planPoints(const PointPlan& plan)
{
    const std::size_t rows = plan.temperatures.size();
    const std::size_t columns = plan.standardValues.size();
    if (rows < 1 || rows > 3 || columns < 2 || columns > 4) return Outcome::failed(kMessagePlanRefused);
    PointGrid& grid = links_.points();
    // The count comes before the values: its handler divides the pressures equally, which would
    // overwrite standard values set earlier. Four columns give entry 2.
    grid.setPressureCountIndex(static_cast<int>(columns) - 2);
    grid.setStandardValues(plan.standardValues);
    grid.setTemperatureRows(plan.temperatures);
    return Outcome::done();
}

Outcome Session::collect(int row, int column) { return explained(links_.points().collect(row, column)); }

Outcome Session::collectTemperatureWord(int row) { return explained(links_.points().collectTemperatureWord(row)); }

ComputationOutcome Session::computeAndWrite()
{
    ComputationOutcome r = links_.coefficients().computeAndWrite();
    if (r || !r.message().empty()) return r;
    // explained() returns a plain Outcome, so the entry and the burnt flag are carried over by
    // hand; a failed run may still have burnt the chip.
    return ComputationOutcome(explained(r), r.entryId, r.burnt);
}

void Session::startPolling()
{
    if (!links_.adcPoll().running()) links_.adcPoll().start();
}

void Session::restartAverage() { links_.adcPoll().resetAverage(); }

bool Session::chipAnswers()
{
    // Whatever value STATUS holds counts as an answer; only a failed read gives false.
    return link::readRegisters(link_, board::addr::STATUS, 1, kStatusReadLimitMs).has_value();
}

}  // namespace rm::workflow
