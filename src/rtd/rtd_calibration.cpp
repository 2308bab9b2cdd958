/*
 * Calibrates an RTD input from two resistance points and checks the result against the output
 * span. Button clicks enter through handlers set in the constructor, and the automatic run shares
 * the reference calibration and the write with the manual steps. The text boxes carry the data
 * between steps: collecting fills textadc, and calibrationWrite reads it back together with
 * Textsd. The order is reference calibration, both points, then the write, since the line needs
 * two finished points. Element, range and span are read from the context's state, and failures
 * travel as workflow::Outcome.
 */
#include "rtd/rtd_calibration.h"

#include <cmath>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "rtd/generator_control.h"
#include "rtd/rtd_conversion.h"
#include "rtd/rtd_setup.h"
#include "workflow/as_left_check.h"

namespace rm::rtd {

namespace {

using rm::ui::CommandButton;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::kRed;
using rm::ui::TextBox;
using board::Target;
namespace addr = workflow::addr;

constexpr std::uint8_t kVrefDisable = 0x20;  // SYS_CONFIG2 bit 5, VREF_dis
constexpr int kCurrentSettlePauseMs = 100;
constexpr int kVoltageSettlePauseMs = 50;
constexpr int kVerifyStartPauseMs = 50;
constexpr int kFourPressurePoints = 2;  // Combo_jz_ylnum entry "4"

}  // namespace

// Slope from the two points, then the offset from the first: 100 -> 3000 and 200 -> 5000 give s =
// 20 and d = 3000 - 20 * 100 = 1000. The resistances must differ, or the division has no usable
// result; calibrationWrite checks that before it calls.
RtdLine lineThrough(double r0, double a0, double r1, double a1)
{
    RtdLine line;
    line.s = (a1 - a0) / (r1 - r0);
    line.d = a0 - line.s * r0;
    return line;
}

// The points are equally spaced in temperature, not in resistance: a range of 0 to 300 gives 0,
// 100, 200 and 300, each converted to a resistance before the line is applied. Thus the words
// carry the curve of the element. floor comes before the cast because the cast alone would round a
// negative word up towards zero.
std::array<long long, kGridPoints> gridWords(const RtdLine& line, double t0, double t1, bool pt1000)
{
    std::array<long long, kGridPoints> words{};
    for (int i = 0; i < kGridPoints; ++i) {
        const double t = t0 + i * (t1 - t0) / (kGridPoints - 1);
        words[static_cast<std::size_t>(i)] = static_cast<long long>(std::floor(line.d + line.s * wdtodz(t, pt1000)));
    }
    return words;
}

// For a span of 4 to 20 the middle is 12: i0 may be 3.992 to 4.008 with both ends included, while
// im must be above 11.992 and at most 12.008.
bool withinTolerance(double o0, double o1, double i0, double im, double i1)
{
    const double om = (o1 - o0) / 2 + o0;
    return o0 - kTolerance <= i0 && i0 <= o0 + kTolerance && om - kTolerance < im && im <= om + kTolerance &&
           o1 - kTolerance < i1 && i1 <= o1 + kTolerance;
}

// The handlers capture this and the links hold a reference to the object, so it has to stay at one
// address and outlive every click and every use of those links.
RtdCalibration::RtdCalibration(const workflow::Context& ctx) : ctx_(ctx)
{
    ui::Window& w = ctx.window;
    w.get<CommandButton>("Command_jiaozhun").onClick = [this] { (void)referenceCalibration(); };
    w.get<CommandButton>("Command1").onClick = [this] { (void)collect(0); };
    w.get<CommandButton>("Command2").onClick = [this] { (void)collect(1); };
    w.get<CommandButton>("Command3").onClick = [this] { (void)calibrationWrite(); };
    w.get<CommandButton>("Command_ohm_wr").onClick = [this] { outputResistance(); };
    w.get<CommandButton>("Command6").onClick = [this] { outputTemperature(); };
    w.get<CommandButton>("Command_pt100_auto").onClick = [this] { (void)autoCalibrate(); };
    w.get<CommandButton>("Command_JY").onClick = [this] { (void)autoVerify(); };
    ctx.links.provide(static_cast<workflow::RtdResistances&>(*this));
}

void RtdCalibration::showInputResistance(int end, const std::string& text) { box("Textsd", end).setText(text); }

void RtdCalibration::showOutputResistance(const std::string& text) { ctx_.window.get<TextBox>("Text_OHM").setText(text); }

// Asked anew at each call, so a change of the mark changes the unit in which the next step takes
// its resistances.
bool RtdCalibration::pt1000() const { return ctx_.state.target.marked(Target::Pt1000); }

TextBox& RtdCalibration::box(const char* array, int index) const
{
    return ctx_.window.array<TextBox>(array)[index];
}

// Takes 0 for the start and 1 for the end; at() throws on an index outside the array.
double RtdCalibration::rangeEnd(int end) const { return ctx_.state.rtdRange.at(static_cast<std::size_t>(end)); }
double RtdCalibration::spanEnd(int end) const { return ctx_.state.rtdSpan.at(static_cast<std::size_t>(end)); }

// ---------------------------------------------------------------------------
// Manual steps

workflow::Outcome RtdCalibration::referenceCalibration()
{
    // The choice is copied once, so that all branches below follow the same output kind even if
    // the state changes while the window's loop yields.
    const std::optional<workflow::RtdOutput> output = ctx_.state.rtdOutput;
    if (!output) return workflow::Outcome::failedSilently(kMessageChooseOutput);
    const bool current = *output == workflow::RtdOutput::Current;
    ui::Window& w = ctx_.window;

    ctx_.status().setStatus(kStatusStarted);
    // Each step builds on the one before, and the first failure goes back to the caller unchanged,
    // with the later steps left undone.
    if (auto r = ctx_.links.activation().activate(); !r) return r;
    if (current) ctx_.status().setStatus(kStatusActivated);
    w.loop().yield();
    if (auto r = ctx_.links.dacCalibration().calibrateDac(); !r) return r;
    if (current) ctx_.status().setStatus(kStatusSettingOptions);
    ctx_.links.sensorPresets().writeRtdPresets(board::kPt100Presets);
    w.loop().yield();
    if (current) {
        ctx_.clock().pause(kCurrentSettlePauseMs);
        w.loop().yield();
        ctx_.status().setStatus(kStatusPreparingSettings);
    } else {
        ctx_.clock().pause(kVoltageSettlePauseMs);
    }
    // Comes last so that the settings are applied after the presets are written and the pause has
    // passed.
    if (auto r = ctx_.links.settings().applySettings(); !r) return r;
    ctx_.status().setStatus(current ? kStatusCurrentReady : kStatusVoltageReady);
    return workflow::Outcome::done();
}

workflow::Outcome RtdCalibration::collect(int end)
{
    if (!ctx_.links.adcPoll().running()) {
        ctx_.messages().message(kMessageCannotCollect);
        return workflow::Outcome::failed(kMessageCannotCollect);
    }
    // Takes the one latest reading as it stands, without a mean; collectWithGenerator averages
    // kWordsPerPoint words instead.
    box("textadc", end).setText(link::decText(ctx_.state.latestPadc));
    return workflow::Outcome::done();
}

workflow::Outcome RtdCalibration::calibrationWrite()
{
    // The ADC texts are checked for emptiness as text, because a box that was never filled must
    // not enter the line as a number.
    const std::string& a0 = box("textadc", 0).text();
    const std::string& a1 = box("textadc", 1).text();
    const double rs0 = link::readNumber(box("Textsd", 0).text());
    const double rs1 = link::readNumber(box("Textsd", 1).text());
    // Two points at one resistance give no line.
    if (a0.empty() || a1.empty() || rs0 == rs1) {
        ctx_.messages().message(kMessageUnsuitableData);
        return workflow::Outcome::failed(kMessageUnsuitableData);
    }
    link::ToolLink& link = ctx_.link();
    link::PC_COMMAND(link, "SEND_ACT!", kSendActLimitMs);

    // The four grid words are four pressure points: the count is set here
    // too, since not every output kind's step 1 sets it (a count of 2 would
    // fit the first two words against the span's ends).
    workflow::PointGrid& grid = ctx_.links.points();
    grid.setPressureCountIndex(kFourPressurePoints);
    // The resistances and the line must be in the unit that gridWords gets from wdtodz: kilo-ohms
    // when pt1000() holds, ohms otherwise.
    const RtdLine line = lineThrough(rs0, link::readNumber(a0), rs1, link::readNumber(a1));
    const auto words = gridWords(line, rangeEnd(0), rangeEnd(1), pt1000());
    // The element and range behind the words are stored before the final computation starts.
    ctx_.state.rtdInput = board::RtdInput{pt1000(), rangeEnd(0), rangeEnd(1)};
    grid.setRowWords(0, std::vector<long long>(words.begin(), words.end()));

    if (ctx_.state.target.rtd) {
        const std::string reply = link::PC_COMMAND(link, link::readCommand(addr::SYS_CONFIG2, 1), kSysConfig2ReadMs);
        const std::uint8_t value = link::isNumeric(reply) ? link::toByte(link::readNumber(reply)) : 0;
        // The OR keeps the other bits of a numeric reply: 5 is written back as 0x25.
        ctx_.image().put(link, addr::SYS_CONFIG2, static_cast<std::uint8_t>(value | kVrefDisable));
    }
    return ctx_.links.coefficients().computeAndWrite();
}

// ---------------------------------------------------------------------------
// Generator outputs

void RtdCalibration::outputResistance()
{
    // The text goes out as typed, so the mark decides its unit: for a PT1000 the box must hold
    // 1.385, not 1385.
    const std::string& value = ctx_.window.get<TextBox>("Text_OHM").text();
    workflow::SignalGenerator& generator = ctx_.links.generator();
    if (pt1000()) {
        (void)generator.outputKiloOhms(value);
    } else {
        (void)generator.outputOhms(value);
    }
}

void RtdCalibration::outputTemperature()
{
    const std::string& value = ctx_.window.get<TextBox>("Text_wd").text();
    const board::TargetMarks& targets = ctx_.state.target;
    workflow::SignalGenerator& generator = ctx_.links.generator();
    // The two marks are tested one by one, so nothing is sent when neither stands. The limit
    // itself is still accepted; a value above it leaves the whole method, before the PT100 test
    // too.
    if (targets.marked(Target::Pt1000)) {
        if (link::readNumber(value) > kPt1000MaxCelsius) {
            ctx_.messages().message(kMessagePt1000Limit);
            return;
        }
        (void)generator.outputPt1000Temperature(value);
    }
    if (targets.marked(Target::Pt100)) (void)generator.outputPt100Temperature(value);
}

// ---------------------------------------------------------------------------
// Automatic calibration and verification

bool RtdCalibration::generatorAnswers()
{
    // Any non-empty reply counts as an answer; which function the generator reports does not
    // matter here, since the output routines select their own.
    if (!ctx_.links.generator().Comm_xh(kQueryFunction, kGeneratorQueryMs).empty()) return true;
    ctx_.messages().message(kLinkBroken);
    return false;
}

workflow::Outcome RtdCalibration::collectWithGenerator(int end, double celsius, const char* status)
{
    const bool kilo = pt1000();
    // The same text goes to the generator and into Textsd, so the line is later computed with
    // exactly the resistance that was requested.
    const std::string resistance = plainNumber(wdtodz(celsius, kilo));
    // Words collected while the generator does not give the resistance
    // would calibrate the board to a wrong line.
    workflow::SignalGenerator& generator = ctx_.links.generator();
    const workflow::Outcome out = kilo ? generator.outputKiloOhms(resistance) : generator.outputOhms(resistance);
    // Leaves before Textsd is touched, so a refused output does not replace the resistance shown
    // there.
    if (!out) return out;
    box("Textsd", end).setText(resistance);
    ctx_.window.loop().yield();
    // The new resistance gets time to settle before the first word is read.
    ctx_.clock().pause(kSettlePauseMs);
    ctx_.status().setStatus(status);
    // The mean starts over at the new resistance: words of the other point
    // take no part.
    workflow::AdcPoll& adc = ctx_.links.adcPoll();
    adc.resetAverage();
    double sum = 0;
    for (int k = 0; k < kWordsPerPoint; ++k) {
        ctx_.clock().pause(kWordPauseMs);
        const std::optional<std::int32_t> word = adc.ADC_RD();
        // One missing word drops the whole point: the partial sum is discarded and textadc keeps
        // its former text.
        if (!word) return workflow::Outcome::failedSilently(kMessageAdcReadFailed);
        sum += *word;
    }
    // The mean may have a fraction, such as 20005 / 10 = 2000.5, and calibrationWrite reads it as
    // a floating-point number.
    box("textadc", end).setText(plainNumber(sum / kWordsPerPoint));
    return workflow::Outcome::done();
}

workflow::Outcome RtdCalibration::stopAuto(const workflow::Outcome& failed)
{
    // The button stays red after the run as a mark of the failure; the next run that passes its
    // first checks turns it green.
    ctx_.window.get<CommandButton>("Command_pt100_auto").setBackColor(kRed);
    ctx_.status().setStatus(kMessageAutoStopped + failed.message());
    // The window covers the main one: what its status bar said is told here.
    // A lost tool can only be found again from the main window.
    ctx_.messages().warning(ctx_.links.connection().lost() ? kMessageReconnect
                                                            : kMessageAutoStopped + failed.message());
    return failed;
}

workflow::Outcome RtdCalibration::autoCalibrate()
{
    ui::Window& w = ctx_.window;
    w.get<ui::Label>("Label_ok").setCaption("");
    if (!ctx_.state.rtdOutput) {
        ctx_.messages().message(kMessageChooseOutput);
        return workflow::Outcome::failed(kMessageChooseOutput);
    }
    // The checks up to the button's change of colour show their own messages and return directly.
    // stopAuto is for failures after the run has begun.
    if (!generatorAnswers()) return workflow::Outcome::failed(kLinkBroken);
    const double t0 = rangeEnd(0);
    const double t1 = rangeEnd(1);
    if (t1 > kGeneratorMaxCelsius) {
        ctx_.messages().message(kMessageGeneratorMax);
        return workflow::Outcome::failed(kMessageGeneratorMax);
    }
    // Only a notice: unlike a range end above the maximum, a start below the minimum does not end
    // the run.
    if (t0 < kGeneratorMinCelsius) ctx_.messages().message(kMessageGeneratorMin);

    auto& button = w.get<CommandButton>("Command_pt100_auto");
    button.setBackColor(kGreen);
    ctx_.status().setStatus(kStatusAutoStart);
    if (auto r = referenceCalibration(); !r) return stopAuto(r);
    // Both points must be in the boxes before calibrationWrite, which takes no arguments and reads
    // them from there.
    if (auto r = collectWithGenerator(0, t0, kStatusCollectZero); !r) return stopAuto(r);
    if (auto r = collectWithGenerator(1, t1, kStatusCollectFull); !r) return stopAuto(r);

    ctx_.status().setStatus(kStatusComputing);
    if (auto r = calibrationWrite(); !r) return stopAuto(r);

    // A failed check does not go through stopAuto, because the calibration is already written by
    // then. The run still ends as finished, and the caller learns of the failure from the returned
    // outcome.
    workflow::Outcome verified = workflow::Outcome::done();
    if (w.get<ui::CheckBox>("Check_yz").value() == 1) {
        ctx_.clock().pause(kVerifyStartPauseMs);
        ctx_.status().setStatus(kStatusVerifying);
        verified = autoVerify();
    }
    ctx_.status().setStatus(kStatusFinished);
    button.setBackColor(kButtonFace);
    return verified;
}

std::optional<double> RtdCalibration::generatorPointReading(double celsius)
{
    const std::string temperature = plainNumber(celsius);
    workflow::SignalGenerator& generator = ctx_.links.generator();
    const workflow::Outcome out =
        pt1000() ? generator.outputPt1000Temperature(temperature) : generator.outputPt100Temperature(temperature);
    // Without a confirmed output the ammeter is not asked, as its value would belong to another
    // temperature.
    if (!out) return std::nullopt;
    ctx_.window.loop().yield();
    ctx_.clock().pause(kVerifySettleMs);
    // One reading of the ammeter; the readout shows what it answered.
    std::string reply;
    // The lambda keeps a copy of the raw reply, because the readout needs the text even when the
    // reader rejects it.
    const workflow::MeterReader ammeter(
        [this, &reply](const std::string& command, int limitMs) {
            reply = ctx_.link().Comm_Send(command, limitMs);
            return reply;
        },
        true, 1, 0.0, {kMessageNoReading, kMessageNoReading, kMessageNoReading});
    const workflow::MeterRead read = ammeter.read({});
    // The text with three decimals is both shown and returned, so the verdict rests on the same
    // figure that the user sees.
    const std::string shown = link::formatNumber(link::readNumber(reply), "0.000");
    ctx_.links.meterReadouts().show(workflow::Meter::Amp, shown);
    if (!read) return std::nullopt;
    return link::readNumber(shown);
}

workflow::Outcome RtdCalibration::autoVerify()
{
    // Asked before the poll is stopped and the button coloured, so this early return has nothing
    // to restore.
    if (!generatorAnswers()) return workflow::Outcome::failed(kLinkBroken);
    ui::Window& w = ctx_.window;
    workflow::MeterReadouts& meters = ctx_.links.meterReadouts();
    // The ammeter's poll stays off while the points are read one by one and is turned on again
    // below, whatever the verdict. A return added in between would leave it off.
    meters.poll(workflow::Meter::Amp, false);
    auto& button = w.get<CommandButton>("Command_JY");
    button.setBackColor(kGreen);
    auto& verdict = w.get<ui::Label>("Label_ok");
    verdict.setCaption("");

    const double t0 = rangeEnd(0);
    const double t1 = rangeEnd(1);
    // The middle is half the range above its start: -50 to 150 gives 50, not 100.
    const double points[3] = {t0, (t1 - t0) / 2 + t0, t1};
    const char* statuses[3] = {kStatusOutputZero, kStatusOutputMiddle, kStatusOutputFull};
    bool read = true;
    // The first point without a reading ends the loop, and the remaining temperatures are not put
    // out.
    for (int i = 0; i < 3 && read; ++i) {
        ctx_.status().setStatus(statuses[i]);
        const std::optional<double> r = generatorPointReading(points[i]);
        read = r.has_value();
        readings_[static_cast<std::size_t>(i)] = r.value_or(0.0);
    }

    // read is tested first because a missing reading is stored as 0.0, which would otherwise pass
    // as the zero point of a span that starts at 0.
    const bool pass = read && withinTolerance(spanEnd(0), spanEnd(1), readings_[0], readings_[1], readings_[2]);
    verdict.setCaption(pass ? kVerdictOk : kVerdictErr);
    verdict.setForeColor(pass ? kGreen : kRed);
    button.setBackColor(kButtonFace);
    meters.poll(workflow::Meter::Amp, true);
    if (read) {
        // The same middle that withinTolerance uses, so the recorded standard matches the one that
        // was judged.
        const double om = (spanEnd(1) - spanEnd(0)) / 2 + spanEnd(0);
        std::vector<workflow::VerifiedOutput> outputs;
        const double standards[3] = {spanEnd(0), om, spanEnd(1)};
        for (std::size_t i = 0; i < 3; ++i)
            // The generator takes a PT1000 in kilo-ohms; the record keeps ohms.
            outputs.push_back(
                {standards[i], readings_[i], points[i], wdtodz(points[i], pt1000()) * (pt1000() ? 1000.0 : 1.0)});
        // A failed verdict is recorded as well, but a run with a missing reading is not, since its
        // values are incomplete.
        ctx_.links.history().recordVerification(outputs, pass);
    }
    if (pass) return workflow::Outcome::done();
    // The message tells the two failures apart: readings outside the tolerance, or a reading that
    // never came.
    return workflow::Outcome::failedSilently(read ? kVerdictErr : kMessageNoReading);
}

}  // namespace rm::rtd
