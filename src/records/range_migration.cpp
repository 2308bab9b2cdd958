/*
 * Works out a new OFF and S from the old and new range ends and carries them through the memory
 * image to the chip and its EEPROM. The constructor ties three buttons to readBoard, compute and
 * restore, which first stop the ADC poll, wake the chip and check its state. The two that change
 * the chip then keep a fixed order: codes into the image, writeScaling, store, restartChip. The
 * image and the text boxes are shared state, and compute takes its old values from boxes that
 * readScaling has just filled.
 */
#include "records/range_migration.h"

#include <cmath>

#include "board/registers.h"
#include "chip/chip_texts.h"
#include "chip/option_lists.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "workflow/chip_checks.h"

namespace rm::records {

namespace {

using rm::ui::CommandButton;
using rm::ui::TextBox;
using workflow::Step;
using board::Target;
namespace addr = workflow::addr;

constexpr const char* kBoxPattern = "0.00000";
constexpr const char* kRunModeStored = "51";  // 0x33 read back
constexpr const char* kStoreRunning = "46";   // EE_PROG 0x2E while the burn runs
constexpr const char* kStoreDone = "0";

bool isEmpty(const TextBox& box) { return box.text().empty(); }

}  // namespace

Scaling newScaling(const RangeEnds& e, Scaling old, double fullScale)
{
    const double oldSpan = e.oldHigh - e.oldLow;
    const double newSpan = e.newHigh - e.newLow;
    Scaling next{};
    // With ends 4 and 20, new ends 4 and 12, full scale 24, S 1 and OFF 0, this gives (80 - 48) /
    // (24 * 16) = 0.08333, and S becomes 16 / 8 = 2. Today's 12 mA is w = 0.5, so f = 2 * (0.5 -
    // 0.08333) = 0.8333, which is 20 mA.
    next.off = (e.oldHigh * e.newLow - e.oldLow * e.newHigh) / (fullScale * old.s * oldSpan) + old.off;
    // An offset smaller than one register step is mostly rounding residue of the subtraction
    // above. NaN fails both comparisons and passes through unchanged.
    if (next.off > -1.0 / board::kFullCode && next.off < 1.0 / board::kFullCode) next.off = 0;
    next.s = oldSpan / newSpan * old.s;
    // A zero divisor may have left infinity in one value and a plausible number in the other.
    // Making both NaN lets storable refuse the pair and compute blank both boxes.
    if (oldSpan == 0 || newSpan == 0 || old.s == 0) next = {NAN, NAN};
    return next;
}

bool storable(Scaling s)
{
    if (!std::isfinite(s.off) || !std::isfinite(s.s)) return false;
    // The limits apply to the rounded code, not the value: S = 255.999999 rounds to 2^24, one
    // above the largest code, and is refused. New ends in reverse order to the old ones give a
    // negative S, which the lower limit refuses.
    const double off = std::nearbyint(s.off * board::kFullCode);
    const double scale = std::nearbyint(s.s * board::kScaleUnit);
    return off >= -(board::kFullCode - 1) && off <= board::kFullCode && scale >= 0 &&
           scale <= static_cast<double>(board::kWordCodes - 1);
}

double migrationFullScale(const board::TargetMarks& marks)
{
    const double f = board::outputFullScale(marks);
    return f > 0 ? f : board::kCurrentFullScale;
}

RangeMigration::RangeMigration(const workflow::Context& ctx)
    : ctx_(ctx),
      readButton_(ctx.window.get<CommandButton>("Command_scale_read")),
      computeButton_(ctx.window.get<CommandButton>("Command_scal_en")),
      restoreButton_(ctx.window.get<CommandButton>("Command_fac")),
      oldHigh_(ctx.window.get<TextBox>("HP0")),
      oldLow_(ctx.window.get<TextBox>("LP0")),
      newHigh_(ctx.window.get<TextBox>("HP1")),
      newLow_(ctx.window.get<TextBox>("LP1")),
      oldOff_(ctx.window.get<TextBox>("Text_scale_off")),
      oldS_(ctx.window.get<TextBox>("Text_scale_s")),
      newOff_(ctx.window.get<TextBox>("Text_scale_off_X")),
      newS_(ctx.window.get<TextBox>("Text_scale_s_X"))
{
    // The handlers and the provided view hold this object's address, so it must outlive their use.
    // The outcomes can be dropped here because each method has already shown its result on the
    // page.
    readButton_.onClick = [this] { (void)readBoard(); };
    computeButton_.onClick = [this] { (void)compute(); };
    restoreButton_.onClick = [this] { (void)restore(); };
    ctx.links.provide(static_cast<workflow::ScalingView&>(*this));
}

void RangeMigration::setOriginalRange(const std::string& low, const std::string& high)
{
    oldLow_.setText(low);
    oldHigh_.setText(high);
}

void RangeMigration::showScaling(double off, double scale)
{
    oldOff_.setText(chip::plainNumber(off));
    oldS_.setText(chip::plainNumber(scale));
}

void RangeMigration::showNeutralScaling()
{
    oldOff_.setText("0.00000");
    oldS_.setText("1.00000");
    for (TextBox* box : {&newHigh_, &newLow_, &newOff_, &newS_}) box->setText("");
}

void RangeMigration::connectionFailed(CommandButton& button)
{
    button.setBackColor(ui::kRed);
    // Needed because compute and restore disable their button on entry and return straight after
    // this failure.
    button.setEnabled(true);
    ctx_.status().setStatus(chip::kStatusConnectionFailed);
}

workflow::Outcome RangeMigration::connectionLost()
{
    return workflow::Outcome::failed(chip::kStatusConnectionFailed);
}

bool RangeMigration::chipAnswers(CommandButton& button, std::int32_t limitMs)
{
    if (workflow::chipStateOk(ctx_.link(), limitMs)) return true;
    connectionFailed(button);
    return false;
}

bool RangeMigration::readScaling(CommandButton& button, std::int32_t limitMs)
{
    workflow::MemoryImage& image = ctx_.image();
    // The boxes are filled only after both reads succeed. If S fails after OFF, the image already
    // holds the new OFF bytes while the boxes keep their old text.
    for (std::uint8_t start : {addr::OFF, addr::S}) {
        const auto bytes = link::readRegisters(ctx_.link(), start, 3, limitMs);
        if (!bytes) {
            connectionFailed(button);
            return false;
        }
        for (std::uint8_t i = 0; i < 3; ++i) image[static_cast<std::uint8_t>(start + i)] = (*bytes)[i];
    }
    oldOff_.setText(link::formatNumber(image.offValue(), kBoxPattern));
    oldS_.setText(link::formatNumber(image.scaleValue(), kBoxPattern));
    return true;
}

void RangeMigration::writeScaling()
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    image.write(link, addr::OFF, 3);
    image.write(link, addr::S, 3);
}

bool RangeMigration::store(int pollPauseMs)
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    bool prepared = false;
    // Each attempt writes the mode again and reads it back; the burn is not started until the chip
    // has confirmed it.
    for (int attempt = 0; attempt < kRunModeAttempts && !prepared; ++attempt) {
        image.put(link, addr::RUN_MODE, kStoreRunMode);
        prepared = link::PC_COMMAND(link, link::readCommand(addr::RUN_MODE, 1), kStoreReadLimitMs) == kRunModeStored;
    }
    if (!prepared) return false;

    image.put(link, addr::EE_PROG, kStartStore);
    // Changes the image only and sends nothing, so the start code does not linger there.
    image[addr::EE_PROG] = 0;
    // Starting from the running reply makes the loop poll at least once, and each poll comes after
    // a pause. The pauses alone add up to 5 s for compute (50 * 100 ms) and 10 s for restore (50 *
    // 200 ms).
    std::string reply = kStoreRunning;
    for (int poll = 0; poll < kStorePolls && reply == kStoreRunning; ++poll) {
        ctx_.clock().pause(pollPauseMs);
        reply = link::PC_COMMAND(link, link::readCommand(addr::EE_PROG, 1), kStoreReadLimitMs);
    }
    // Any reply other than "0" is a failure, whether it ended the polling early or the burn was
    // still running at the last poll.
    return reply == kStoreDone;
}

void RangeMigration::restartChip()
{
    ctx_.image().put(ctx_.link(), addr::CHIP_STATE, workflow::kChipRestart);
    // After a restart these steps no longer count as done.
    ctx_.marks.clear({Step::ReadAll, Step::Activate, Step::AutoGain, Step::ApplySettings});
}

workflow::Outcome RangeMigration::readBoard()
{
    link::ToolLink& link = ctx_.link();
    ctx_.links.adcPoll().stop();
    link::PC_COMMAND(link, "SEND_ACT!", kWakeLimitMs);
    if (!chipAnswers(readButton_, kReadStateLimitMs)) return connectionLost();
    readButton_.setBackColor(ui::kGreen);
    if (!readScaling(readButton_, kReadScalingLimitMs)) return connectionLost();
    // Sent directly rather than through restartChip, so the step marks survive a mere read.
    ctx_.image().put(link, addr::CHIP_STATE, workflow::kChipRestart);
    return workflow::Outcome::done();
}

workflow::Outcome RangeMigration::compute()
{
    link::ToolLink& link = ctx_.link();
    ctx_.links.adcPoll().stop();
    computeButton_.setEnabled(false);
    // Checked before anything is sent, so a missing entry leaves the chip alone. With both boxes
    // empty, only the high end is reported.
    if (isEmpty(newHigh_) || isEmpty(newLow_)) {
        const char* message = isEmpty(newHigh_) ? kMessageNoNewHigh : kMessageNoNewLow;
        ctx_.messages().message(message);
        computeButton_.setEnabled(true);
        return workflow::Outcome::failed(message);
    }
    link::PC_COMMAND(link, "SEND_ACT!", kWakeLimitMs);
    link::PC_COMMAND(link, "EGR", link::kEngineeringLimitMs);
    if (!chipAnswers(computeButton_, kStoreStateLimitMs)) return connectionLost();
    computeButton_.setBackColor(ui::kGreen);
    if (!readScaling(computeButton_, kStoreScalingLimitMs)) return connectionLost();

    // The old values as the boxes show them.
    const RangeEnds ends{link::readNumber(oldHigh_.text()), link::readNumber(oldLow_.text()), link::readNumber(newHigh_.text()),
                         link::readNumber(newLow_.text())};
    // These are the chip's values rounded to the five decimals of the box pattern, not anything
    // typed earlier, because readScaling has just overwritten both boxes.
    const Scaling old{link::readNumber(oldOff_.text()), link::readNumber(oldS_.text())};
    const Scaling next = newScaling(ends, old, migrationFullScale(ctx_.state.target));
    // Shown before the range check, so a finite but refused result stays visible; an accepted one
    // is reformatted below.
    newOff_.setText(std::isfinite(next.off) ? chip::plainNumber(next.off) : "");
    newS_.setText(std::isfinite(next.s) ? chip::plainNumber(next.s) : "");

    workflow::Outcome outcome = workflow::Outcome::done();
    // A refused result writes neither OFF nor S, but is recorded in the history and still goes on
    // to restartChip, with the outcome left as failed.
    if (!storable(next)) {
        ctx_.messages().message(kMessageScaleInvalid);
        outcome = workflow::Outcome::failed(kMessageScaleInvalid);
        computeButton_.setBackColor(ui::kRed);
        ctx_.links.history().recordMigration(workflow::RunEnd::Stopped, kMessageScaleInvalid,
                                             board::RangeChange{ends.oldHigh, ends.oldLow, ends.newHigh, ends.newLow,
                                                                old.off, old.s, next.off, next.s});
    } else {
        workflow::MemoryImage& image = ctx_.image();
        // The check above guarantees that both codes fit. For example, OFF 0.25 becomes 2097152
        // and S 2 becomes 131072.
        image.setU24(addr::OFF, board::offCode(next.off));
        image.setU24(addr::S, board::scaleCode(next.s));
        writeScaling();
        newOff_.setText(link::formatNumber(next.off, kBoxPattern));
        newS_.setText(link::formatNumber(next.s, kBoxPattern));
        const bool stored = store(kComputePollPauseMs);
        // Recorded before the failure return below, so a burn that did not finish also leaves an
        // entry.
        ctx_.links.history().recordMigration(
            stored ? workflow::RunEnd::Written : workflow::RunEnd::BurnFailed, {},
            board::RangeChange{ends.oldHigh, ends.oldLow, ends.newHigh, ends.newLow, old.off, old.s, next.off, next.s});
        if (!stored) {
            computeButton_.setBackColor(ui::kRed);
            computeButton_.setEnabled(true);
            return workflow::Outcome::failedSilently(kOutcomeStoreFailed);
        }
        computeButton_.setBackColor(ui::kGreen);
    }
    restartChip();
    computeButton_.setEnabled(true);
    return outcome;
}

workflow::Outcome RangeMigration::restore()
{
    link::ToolLink& link = ctx_.link();
    ctx_.links.adcPoll().stop();
    restoreButton_.setEnabled(false);
    link::PC_COMMAND(link, "SEND_ACT!", kWakeLimitMs);
    link::PC_COMMAND(link, "EGR", link::kEngineeringLimitMs);
    if (!chipAnswers(restoreButton_, kStoreStateLimitMs)) return connectionLost();
    restoreButton_.setBackColor(ui::kGreen);

    workflow::MemoryImage& image = ctx_.image();
    // OFF 0 and S 1 make f equal to w, so the compensated output passes through unscaled. The old
    // values play no part, which is why nothing is read first.
    image.setU24(addr::OFF, board::offCode(0.0));
    image.setU24(addr::S, board::scaleCode(1.0));
    writeScaling();
    if (!store(kRestorePollPauseMs)) {
        restoreButton_.setBackColor(ui::kRed);
        restoreButton_.setEnabled(true);
        return workflow::Outcome::failedSilently(kOutcomeStoreFailed);
    }
    restoreButton_.setBackColor(ui::kGreen);
    restartChip();
    // Cleared only after a successful store; on failure the entries stay for another try.
    for (TextBox* box : {&newHigh_, &newLow_, &newOff_, &newS_}) box->setText("");
    restoreButton_.setEnabled(true);
    return workflow::Outcome::done();
}

}  // namespace rm::records
