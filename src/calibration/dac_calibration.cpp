/*
 * Calibrates the chip's output DAC by measuring it with the tool's meter and writing an offset and
 * a gain trim. A pass drives a low, a middle and a high DAC code with zeroed trims, fits a line
 * through the low and high readings, computes the trims from it, writes them and compares a
 * read-back. A read-back that differs repeats the pass up to a limit, while a bad reading or an
 * unusable line ends the run. The register image is changed first and then written to the chip, so
 * the two stay in step. Results other code relies on, such as the high reading, are recorded in
 * the run state when a pass matches.
 */
#include "calibration/dac_calibration.h"

#include <cmath>

#include "board/targets.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "workflow/chip_checks.h"

namespace rm::calibration {

namespace {

using workflow::Step;
using board::Target;
using workflow::TargetQueries;
namespace addr = workflow::addr;

// The output is calibrated at 4 and 20 of a 24-unit scale. For voltage targets the same fractions
// apply: a full scale of 6 V puts the two ends at 1.0 V and 5.0 V.
constexpr double kLowEnd = 4.0;    // mA, or 4/24 of the voltage full scale
constexpr double kHighEnd = 20.0;  // mA, or 20/24 of it
constexpr double kScale = board::kCurrentFullScale;
constexpr double kSpanCodes = 43691.0;    // 65536 * 16/24, rounded up
constexpr double kLowEndCode = 10922.0;   // 65535 * 4/24, rounded down
// Register steps for a correction of 1.0. The gain trim has twice the steps of the offset trim, so
// a signed 16-bit gain reaches only about plus or minus 0.5.
constexpr double kGainTrimUnit = 65535.0;
constexpr double kOffsetTrimUnit = 32767.0;
constexpr std::uint8_t kAcEnable = 0x08;      // SYS_CONFIG1 OWI_AC_EN
constexpr std::uint8_t kRawPressure = 0x01;   // PCH_CONFIG2 raw_p
constexpr std::uint8_t kDacRefMask = 0x3F;    // PCH_CONFIG2 bits 7..6 cleared: "5.0V"
constexpr std::uint8_t kDacRef33 = 0x40;      // "3.3V"
constexpr std::uint8_t kDacRefVdd = 0xC0;     // "VDD比例方式"
constexpr std::uint8_t kStartDacOutput = 0x5D;
constexpr int kProgressMax = 255;
constexpr int kProgressLow = 30, kProgressMiddle = 100, kProgressHigh = 150, kProgressComputed = 200,
              kProgressWrite = 250;

bool ammeterStandard(const TargetQueries& t) { return !t.voltageKind(); }
// In this edition only the current target is read with the ammeter; PT100 and PT1000 go to the
// voltmeter.
bool ammeter3V(const TargetQueries& t) { return t.marked(Target::Current); }

// Both full-scale functions take the same parameters so that the profile can hold either one; this
// one derives the scale from the measured high point, the next from the marked target.
double fullScaleFromReading(const TargetQueries&, double high) { return board::voltageFullScaleOfDacHigh(high); }

double fullScaleFromTarget(const TargetQueries& t, double) { return t.outputFullScale(); }

// NaN fails both comparisons, so a result that could not be computed counts as out of range and
// never reaches the integer casts.
bool fits16(double v) { return v >= -32768.0 && v <= 32767.0; }

}  // namespace

// Fits output = k * code + b through the two measured points and finds the codes at which this
// chip would really give the bottom and top outputs. The trims map the nominal codes onto those.
// An absent fullScale means a current output with ends of 4 and 20 mA.
DacTrims dacTrims(double low, double high, double cLow, std::optional<double> fullScale)
{
    DacTrims t;
    // Written as a negated comparison so that NaN is refused too. Equal readings would make k zero
    // and the divisions below meaningless.
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) {
        t.outcome = DacTrims::Outcome::NoLine;
        return t;
    }
    const double k = (high - low) / (kDacHighExact - cLow);
    const double b = low - k * cLow;
    const double top = fullScale ? kHighEnd / kScale * *fullScale : kHighEnd;
    const double bottom = fullScale ? kLowEnd / kScale * *fullScale : kLowEnd;
    const double codeHi = (top - b) / k;
    const double codeLo = (bottom - b) / k;
    // The gain is how much wider the needed code span is than the nominal one. If the needed codes
    // are 11200 and 55200, the span 44000 / 43691 - 1 is about 0.00707, which becomes a gain trim
    // of 463.
    const double g = (codeHi - codeLo) / kSpanCodes - 1.0;
    // The offset acts before the gain, so the needed low code is divided by g + 1 first.
    // Continuing with 11200: 11200 / 1.00707 is about 11121, some 199 codes above 10922, which
    // gives an offset trim of -100.
    const double o = kLowEndCode / kGainTrimUnit - (codeLo / kGainTrimUnit) / (g + 1.0);
    const double gain = std::nearbyint(kGainTrimUnit * g);
    const double offset = std::nearbyint(kOffsetTrimUnit * o);
    // The check comes before the casts because converting a double outside the int16 range is
    // undefined behaviour.
    if (!fits16(gain) || !fits16(offset)) {
        t.outcome = DacTrims::Outcome::OutOfRange;
        return t;
    }
    t.gain = static_cast<std::int16_t>(gain);
    t.offset = static_cast<std::int16_t>(offset);
    return t;
}

// Collects the edition's differences in one place, so that the pass itself has no edition checks
// beyond these fields.
DacCalibration::Profile DacCalibration::profileFor(const board::Edition& edition)
{
    if (edition.threeVolt())
        return {.lowCode = kDacLowCode3V,
                .lowExact = kDacLowExact3V,
                .activationLimitMs = kDacActivationLimit3VMs,
                .pauseAtLowPoint = false,
                .ammeter = ammeter3V,
                .voltageFullScale = fullScaleFromTarget,
                .threeVoltReference = true};
    return {.lowCode = kDacLowCode,
            .lowExact = kDacLowExact,
            .activationLimitMs = kDacActivationLimitMs,
            .pauseAtLowPoint = true,
            .ammeter = ammeterStandard,
            .voltageFullScale = fullScaleFromReading,
            .threeVoltReference = false};
}

DacCalibration::DacCalibration(const workflow::Context& ctx)
    : ctx_(ctx),
      profile_(profileFor(ctx.edition)),
      button_(ctx.window.get<ui::CommandButton>("Command_dac_jz")),
      progress_(ctx.progress())
{
    // The button drops the outcome; callers that reach the run through the links receive it.
    button_.onClick = [this] { (void)calibrateDac(); };
    ctx.links.provide(static_cast<workflow::DacCalibrationRun&>(*this));
}

void DacCalibration::activate()
{
    link::PC_COMMAND(ctx_.link(), "SEND_ACT!", kDacPassActivationLimitMs);
}

void DacCalibration::writeStopped() { ctx_.image().put(ctx_.link(), addr::RUN_MODE, workflow::kRunModeStopped); }

// Sets bits and never clears them, so the register's other settings survive; the single register
// is written at once.
void DacCalibration::configBit(std::uint8_t address, std::uint8_t mask)
{
    ctx_.image()[address] = static_cast<std::uint8_t>(ctx_.image()[address] | mask);
    ctx_.image().write(ctx_.link(), address);
}

// Zeroes four consecutive registers in the image and sends them in one write. Starting at
// DAC_OFFSET_TRIM this covers the offset and the gain word together.
void DacCalibration::clearWords(std::uint8_t address)
{
    for (int i = 0; i < 4; ++i) ctx_.image()[static_cast<std::uint8_t>(address + i)] = 0;
    ctx_.image().write(ctx_.link(), address, 4);
}

// DAC_REF by the marked target, each rule one byte written. The middle and
// high points leave a 10 V target's reference as the low point set it.
void DacCalibration::dacReference(bool tenVolt)
{
    const TargetQueries& targets = ctx_.links.targets();
    workflow::MemoryImage& image = ctx_.image();
    // Replaces the two reference bits and keeps the other six: 0xC5 with the 3.3V mask becomes
    // 0x05 | 0x40 = 0x45.
    const auto apply = [&](std::uint8_t orMask) {
        image[addr::PCH_CONFIG2] = static_cast<std::uint8_t>((image[addr::PCH_CONFIG2] & kDacRefMask) | orMask);
        image.write(ctx_.link(), addr::PCH_CONFIG2);
    };
    // The rules are separate ifs, not alternatives: when several apply, each one writes and the
    // last decides the reference.
    if (targets.currentKind() || targets.marked(Target::Absolute5V) || (tenVolt && targets.marked(Target::Volt10)))
        apply(0);
    if (targets.marked(Target::Ratio5V)) apply(kDacRefVdd);
    if (profile_.threeVoltReference && targets.marked(Target::Absolute3V)) apply(kDacRef33);
}

void DacCalibration::startDac(int code)
{
    workflow::MemoryImage& image = ctx_.image();
    image.setU16(addr::DAC_DATA, static_cast<std::uint32_t>(code));
    image.write(ctx_.link(), addr::DAC_DATA, 2);
}

// Waits for the output to settle and reads the meter; the reading is shown
// in the readout at once. Nothing when the meter gave no number.
std::optional<double> DacCalibration::measure(int voltmeterWaitMs)
{
    // The ammeter uses one wait for each point; the caller's wait counts for the voltmeter alone.
    ctx_.clock().pause(useAmmeter_ ? kAmmeterWaitMs : voltmeterWaitMs);
    const std::string reply = ctx_.link().Comm_Send(useAmmeter_ ? "A_ADP" : "V_ADP", kDacMeasureLimitMs);
    const std::string shown = link::formatText(reply, "0.000");
    ctx_.links.meterReadouts().show(useAmmeter_ ? workflow::Meter::Amp : workflow::Meter::Volt, shown);
    if (!link::isNumeric(reply)) return std::nullopt;
    // The number returned is the rounded one on display, so the trims are computed from what the
    // operator sees: a reply of 4.0004 counts as 4.000.
    return link::readNumber(shown);
}

// The chip is brought back to OWI mode with its DAC test ended, as after a
// calibration that succeeds, so that the next step reaches it.
void DacCalibration::fail(const char* message)
{
    // The chip is restored before the warning opens, so it does not sit in the DAC test while the
    // message waits for the operator. The text is also kept in failure_ for the outcome
    // calibrateDac returns.
    activate();
    writeStopped();
    ctx_.marks.failed(Step::DacCalibration);
    progress_.setValue(0);
    failure_ = message;
    ctx_.messages().warning(message);
}

// Prepares the link, chooses the meter and runs passes until one matches. A dead link clears the
// step's mark and returns silently, before anything is sent to activate the chip.
workflow::Outcome DacCalibration::calibrateDac()
{
    link::ToolLink& link = ctx_.link();
    if (workflow::linkProbeFails(link)) {
        ctx_.marks.clear(Step::DacCalibration);
        return workflow::Outcome::failedSilently(kStatusDacLinkFailed);
    }
    link::PC_COMMAND(link, "SEND_ACT!", profile_.activationLimitMs);
    ctx_.clock().pause(kDacSettleMs);
    // The status poll shares the chip with this run, so it is stopped before the first pass
    // changes registers.
    ctx_.links.adcPoll().stop();
    const TargetQueries& targets = ctx_.links.targets();
    if (!targets.anyTargetMarked()) {
        ctx_.messages().message(kMessageNoTarget);
        return workflow::Outcome::failed(kMessageNoTarget);
    }
    // The meter is chosen once, so the passes of a run are measured alike.
    useAmmeter_ = profile_.ammeter(targets);
    progress_.setMax(kProgressMax);
    for (int n = 0; n < kDacPasses; ++n) {
        switch (pass()) {
        case PassEnd::Stopped:
            return workflow::Outcome::failed(failure_);
        case PassEnd::Mismatch:
            // Continues the for loop, not the switch: the whole pass, measurements included, is
            // done again.
            continue;
        case PassEnd::Matched:
            ctx_.state.dacHighReading = highReading_;
            ctx_.state.dacOutput = board::dacOutput(ctx_.state.target);
            ctx_.status().setStatus(kStatusDacDone);
            ctx_.marks.clear(Step::ApplySettings);
            ctx_.marks.done(Step::DacCalibration);
            ctx_.links.memory().refreshGrid();
            progress_.setValue(0);
            return workflow::Outcome::done();
        }
    }
    // Reached when each of the kDacPasses passes ended in a read-back that differed.
    fail(kMessageDacReadBack);
    return workflow::Outcome::failed(failure_);
}

// The three points follow one pattern: reactivate, stop the chip, set configuration and reference,
// zero the trims, load the code, run, start the output, measure. The trims must be zero while
// measuring, otherwise the fit would describe an already corrected output.
DacCalibration::PassEnd DacCalibration::pass()
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    workflow::RegisterWork& registers = ctx_.links.registers();

    // Low point.
    activate();
    if (profile_.pauseAtLowPoint) ctx_.clock().pause(kDacSettleMs);
    progress_.setValue(kProgressLow);
    if (profile_.pauseAtLowPoint) ctx_.clock().pause(kDacSettleMs);
    writeStopped();
    configBit(addr::SYS_CONFIG1, kAcEnable);
    dacReference(true);
    registers.decodeOptions();
    // This failure ends the run with a status text and a failed mark but no warning box, and the
    // chip is not activated again.
    if (!workflow::chipStateOk(link, kDacChipStateLimitMs)) {
        ctx_.marks.failed(Step::DacCalibration);
        ctx_.status().setStatus(kStatusDacLinkFailed);
        progress_.setValue(0);
        failure_ = kStatusDacLinkFailed;
        return PassEnd::Stopped;
    }
    ctx_.marks.done(Step::DacCalibration);
    ctx_.marks.clear(Step::DacCalibration);
    button_.refresh();
    writeStopped();
    clearWords(addr::KS);
    dacReference(true);
    registers.decodeOptions();
    // From here the chip's trims are zero: until a pass ends matched, no DAC
    // calibration stands (the coefficient write refuses to go on).
    clearWords(addr::DAC_OFFSET_TRIM);
    // Zero stands for no valid calibration and stays until a pass matches, so a run that stops
    // from here on does not leave an older reading in force.
    ctx_.state.dacHighReading = 0;
    configBit(addr::PCH_CONFIG2, kRawPressure);
    startDac(profile_.lowCode);
    image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    image.put(link, addr::OWI_CMD, kStartDacOutput);
    // Only the image's copy is cleared, with no write to the chip, so the image does not go on
    // holding the start command.
    image[addr::OWI_CMD] = 0;
    const std::optional<double> low = measure(kVoltmeterWaitMs);
    if (!low) {
        fail(kMessageDacBadReading);
        return PassEnd::Stopped;
    }

    // Middle point: shown only.
    progress_.setValue(kProgressMiddle);
    activate();
    ctx_.clock().pause(kDacSettleMs);
    writeStopped();
    configBit(addr::SYS_CONFIG1, kAcEnable);
    clearWords(addr::KS);
    configBit(addr::SYS_CONFIG1, kAcEnable);
    dacReference(false);
    registers.decodeOptions();
    clearWords(addr::DAC_OFFSET_TRIM);
    configBit(addr::PCH_CONFIG2, kRawPressure);
    startDac(kDacMiddleCode);
    image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    image.put(link, addr::OWI_CMD, kStartDacOutput);
    image[addr::OWI_CMD] = 0;
    // The result is dropped, so a missing number here does not stop the pass.
    measure(kVoltmeterWaitMs);

    // High point.
    progress_.setValue(kProgressHigh);
    activate();
    ctx_.clock().pause(kDacSettleMs);
    writeStopped();
    clearWords(addr::KS);
    configBit(addr::SYS_CONFIG1, kAcEnable);
    dacReference(false);
    registers.decodeOptions();
    // The trims are zeroed and raw_p is set after this download, so whatever it writes cannot
    // stand over them during the high reading.
    registers.encodeOptionsAndDownload();
    clearWords(addr::DAC_OFFSET_TRIM);
    configBit(addr::PCH_CONFIG2, kRawPressure);
    image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    // The run mode is set before the code at this point, but the code is still in DAC_DATA before
    // the start command, as at the other points.
    startDac(kDacHighCode);
    image.put(link, addr::OWI_CMD, kStartDacOutput);
    image[addr::OWI_CMD] = 0;
    const std::optional<double> high = measure(kVoltmeterHighWaitMs);
    if (!high) {
        fail(kMessageDacBadReading);
        return PassEnd::Stopped;
    }
    highReading_ = *high;

    // The trims.
    progress_.setValue(kProgressComputed);
    // Stays empty with the ammeter, which makes dacTrims use the mA ends.
    std::optional<double> fullScale;
    if (!useAmmeter_) fullScale = profile_.voltageFullScale(ctx_.links.targets(), *high);
    const DacTrims trims = dacTrims(*low, *high, profile_.lowExact, fullScale);
    if (trims.outcome == DacTrims::Outcome::NoLine) {
        fail(kMessageDacNoLine);
        return PassEnd::Stopped;
    }
    // Both refusals come before the trims are written, so the chip keeps the zeroed ones.
    if (trims.outcome == DacTrims::Outcome::OutOfRange) {
        fail(kMessageDacTrimRange);
        return PassEnd::Stopped;
    }
    if (fullScale) ctx_.state.voltageFullScale = *fullScale;

    activate();
    ctx_.clock().pause(kDacSettleMs);
    progress_.setValue(kProgressWrite);
    writeStopped();
    // The cast keeps the two's complement bits: an offset of -100 is stored as 0xFF9C.
    image.setU16(addr::DAC_OFFSET_TRIM, static_cast<std::uint16_t>(trims.offset));
    image.setU16(addr::DAC_GAIN_TRIM, static_cast<std::uint16_t>(trims.gain));
    ctx_.clock().pause(kDacSettleMs);
    image.write(link, addr::DAC_OFFSET_TRIM, 4);

    // A read-back with fewer than four bytes differs, like a wrong byte.
    const auto back = link::readRegisters(link, addr::DAC_OFFSET_TRIM, 4, kDacReadBackLimitMs);
    // A missing reply counts as a mismatch rather than a stop, so the loop in calibrateDac can try
    // another pass.
    if (!back) return PassEnd::Mismatch;
    // Comparing with the image byte by byte checks exactly what was sent, whatever the byte order
    // of the words.
    for (int i = 0; i < 4; ++i)
        if ((*back)[static_cast<std::size_t>(i)] != image[static_cast<std::uint8_t>(addr::DAC_OFFSET_TRIM + i)])
            return PassEnd::Mismatch;
    return PassEnd::Matched;
}

}  // namespace rm::calibration
