/*
 * Polls the chip's pressure word on a timer and keeps a sliding mean of it for the other
 * workflows. Each tick reads the status byte, shows its bits and fault messages, and reads a
 * pressure word only when the data-ready bit is set. A good word enters the window of recent
 * words, from which the mean, the settled flag and the readouts are renewed. The mean and the flag
 * live in the shared state, and the window is valid only for the configuration bytes it was read
 * under. The free functions turn replies and words into numbers and text.
 */
#include "calibration/adc_poll.h"

#include <cmath>

#include "board/registers.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "workflow/chip_checks.h"

namespace rm::calibration {

namespace {

using rm::ui::CheckBox;
using rm::ui::TextBox;
using board::Target;
namespace addr = workflow::addr;

using board::kFullCode;
constexpr double kReferenceVolts = 4.0;
constexpr const char* kErr = "Err";

// The status boxes, bit 6 down to bit 0; the first four raise a message.
struct StatusBit {
    int bit;
    const char* box;
    const char* fault;  // message text, or null for a bit that is only shown
};
constexpr StatusBit kStatusBits[] = {
    {6, "Check_ERROR_CODE6", "VIP开路或者与VREF短路"},
    {5, "Check_ERROR_CODE5", "VIP与GND短路"},
    {4, "Check_ERROR_CODE4", "VIN开路或者与VREF短路"},
    {3, "Check_ERROR_CODE3", "VIN与GND短路"},
    {2, "Check_CRC_ERROR", nullptr},
    {1, "Check_loading_end", nullptr},
    {0, "Check_drdy", nullptr},
};
constexpr std::uint8_t kDataReady = 0x01;

// Clears a flag when the scope ends, however it ends.
class Flag {
public:
    // Holds a reference, so the flag must outlive this object.
    explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
    ~Flag() { flag_ = false; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& flag_;
};

}  // namespace

std::optional<std::int32_t> adcWordOfReply(std::string_view reply)
{
    const auto bytes = link::parseReadReply(reply, 3);
    if (!bytes) return std::nullopt;
    return board::signedWord((*bytes)[0], (*bytes)[1], (*bytes)[2]);
}

// A code equal to the table's size stands for gain 1 and is tested before the table is searched.
// An unknown code gives 0, which pressureMillivoltsText turns into no text, so the millivolt box
// keeps what it shows.
double pressureGain(unsigned gainCode, const workflow::GainTable& gains)
{
    if (gainCode == static_cast<unsigned>(workflow::GainTable::kSize)) return 1.0;
    for (std::size_t i = 0; i < gains.gain.size(); ++i)
        if (static_cast<unsigned>(gains.listIndex[i]) == gainCode) return gains.gain[i];
    return 0.0;
}

std::optional<std::string> pressureMillivoltsText(std::int32_t v, double gain)
{
    // The negated comparison refuses NaN as well as zero and negative gains, so the division below
    // has a usable divisor.
    if (!(gain > 0.0) || !std::isfinite(gain)) return std::nullopt;
    // A word of 4194304 is half of full scale; at gain 24 that is 0.5 / 24 × 4 V, shown as
    // 83.3333mV.
    return link::formatNumber(v / kFullCode / gain * kReferenceVolts * 1000.0, "0.0000") + "mV";
}

std::string temperatureText(std::int32_t v, bool internalSensor)
{
    // The same word means different things per sensor: 4194304 is 64.0℃ from the internal one and
    // 2.0000V otherwise.
    if (internalSensor) return link::formatNumber(board::tadcDegrees(v), "0.0") + "℃";
    return link::formatNumber(v / kFullCode * kReferenceVolts, "0.0000") + "V";
}

std::optional<std::int32_t> readTemperatureWord(link::ToolLink& link)
{
    return adcWordOfReply(link::PC_COMMAND(link, link::readCommand(addr::TADC, 3), kAdcWordLimitMs));
}

AdcPollTimer::Profile AdcPollTimer::profileFor(const board::Edition& edition)
{
    if (edition.threeVolt()) return {.statusTexts = false, .rtdIsCurrentKind = false};
    return {.statusTexts = true, .rtdIsCurrentKind = true};
}

AdcPollTimer::AdcPollTimer(const workflow::Context& ctx)
    : ctx_(ctx), profile_(profileFor(ctx.edition)), timer_(ctx.window.get<ui::Timer>("Timer_adc"))
{
    // The callbacks capture this, so the object must stay alive and in place for as long as the
    // window can fire them.
    timer_.onTick = [this] { tick(); };
    ctx.window.get<ui::CommandButton>("Command_ZF").onClick = [this] { swapPolarity(); };
    ctx.links.provide(static_cast<workflow::AdcPoll&>(*this));
}

void AdcPollTimer::stop() { timer_.setEnabled(false); }

// Starting a poll that already runs keeps its words and its mean.
void AdcPollTimer::start()
{
    // Words of before the stop may be of another board or another setting.
    if (!running()) forgetWords();
    timer_.setInterval(kAdcPollMs);
    timer_.setEnabled(true);
}

bool AdcPollTimer::running() const { return timer_.enabled(); }

// Clears the window and everything derived from it except latestPadc, which keeps the last mean.
// The caption is renewed last because showSettled looks at the emptied window.
void AdcPollTimer::forgetWords()
{
    words_.clear();
    ctx_.state.padcAverage.reset();
    settle_.reset();
    ctx_.state.padcSettled = false;
    ticksWithoutWord_ = 0;
    showSettled();
}

void AdcPollTimer::resetAverage()
{
    forgetWords();
    showReadouts("", "");
}

// Without a millivolt text that box is left as it is; an empty string blanks it.
void AdcPollTimer::showReadouts(const std::string& padc, const std::optional<std::string>& millivolts)
{
    ctx_.window.get<TextBox>("Text_PADC").setText(padc);
    if (millivolts) ctx_.window.get<TextBox>("Text_PADC_MV").setText(*millivolts);
}

// Reads one word at once, without asking for the data-ready bit, but returns the renewed mean
// rather than that word. A failed read gives nothing, although the state still holds the earlier
// mean.
std::optional<std::int32_t> AdcPollTimer::ADC_RD()
{
    if (!readPressure()) return std::nullopt;
    return ctx_.state.latestPadc;
}

// The first obstacle found is reported, from the lost tool down to the missing word. Words read
// before a change of the configuration bytes do not count as new.
std::optional<std::string> AdcPollTimer::collectProblem() const
{
    if (ctx_.link().lost()) return kMessageToolGone;
    if (!running()) return kMessageAdcNotRunning;
    if (ticksWithoutWord_ >= kStaleTicks) return kMessageChipSilent;
    if (words_.empty() || configuration() != wordsConfiguration_) return kMessageNoNewWord;
    return std::nullopt;
}

void AdcPollTimer::status(const char* text)
{
    if (profile_.statusTexts) ctx_.status().setStatus(text);
}

// The ADC poll and a meter poll share the tool: while the poll runs the
// meter of the marked target's kind rests and its readout shows "------".
void AdcPollTimer::holdMeterReadouts()
{
    const board::TargetMarks& marks = ctx_.state.target;
    workflow::MeterReadouts& meters = ctx_.links.meterReadouts();
    // With PT100 beside 10V the standard edition rests both meters: the RTD mark makes it current
    // kind, and the 10V mark rests the voltmeter below.
    const bool current = profile_.rtdIsCurrentKind ? marks.currentKind() : marks.marked(Target::Current);
    if (current) meters.rest(workflow::Meter::Amp);
    for (Target t : {Target::Absolute5V, Target::Ratio5V, Target::Volt10})
        if (marks.marked(t)) meters.rest(workflow::Meter::Volt);
}

void AdcPollTimer::tick()
{
    // A tick delivered while a fault box of this poll is open waits for the
    // operator's OK: one box at a time.
    if (inTick_) return;
    // Cleared by the destructor, so the early returns below release it too.
    Flag busy(inTick_);

    status(kStatusPolling);
    holdMeterReadouts();

    const std::string reply = link::PC_COMMAND(ctx_.link(), link::readCommand(addr::STATUS, 1), kStatusReadLimitMs);
    if (reply == kErr) {
        status(kStatusStatusReadError);
        ++ticksWithoutWord_;
        ++failures_;
        // Failures add up until a tick finds data ready; a readable status without that bit does
        // not reset the count.
        if (failures_ > kStatusFailuresTolerated) stop();
        return;
    }
    // A timeout or check failure reads as status 0: no flags.
    const double value = link::readNumber(reply);
    // The range is tested before the value is narrowed to a byte; a value outside it leaves the
    // image's status byte unchanged.
    if (value >= 0.0 && value <= 255.0) ctx_.image()[addr::STATUS] = link::toByte(value);
    const std::uint8_t bits = ctx_.image()[addr::STATUS];
    showStatus(bits);
    // Faults do not hold back the reading: status 0x41 raises the bit 6 message and still goes on
    // to read the pressure.
    for (const StatusBit& b : kStatusBits)
        if (b.fault && (bits >> b.bit & 1u)) ctx_.messages().message(b.fault);
    if (!(bits & kDataReady)) {
        ++ticksWithoutWord_;
        return;
    }
    failures_ = 0;
    readPressure();
}

void AdcPollTimer::showStatus(std::uint8_t bits)
{
    for (const StatusBit& b : kStatusBits) ctx_.window.get<CheckBox>(b.box).setValue(bits >> b.bit & 1u);
}

// Shared by tick and ADC_RD, so both feed the same window.
bool AdcPollTimer::readPressure()
{
    status(kStatusReadingPadc);
    const auto word = adcWordOfReply(link::PC_COMMAND(ctx_.link(), link::readCommand(addr::PADC, 3), kAdcWordLimitMs));
    if (word) {
        // Words read under another configuration (gain, rate, input swap,
        // channel, excitation) measure something else: the mean starts over.
        const Configuration now = configuration();
        if (now != wordsConfiguration_) {
            words_.clear();
            settle_.reset();
        }
        // Recorded only with a good word, so a failed read leaves the window and its configuration
        // matched.
        wordsConfiguration_ = now;
        ticksWithoutWord_ = 0;
        words_.push_back(*word);
        if (words_.size() > kAveragedWords) words_.pop_front();
        workflow::PadcAverage& mean = ctx_.state.padcAverage;
        // The mean is rebuilt from the window each time, so a dropped word leaves no trace in it.
        mean.reset();
        for (std::int32_t w : words_) mean.add(w);
        // Rounds halves away from zero: 100.5 becomes 101 and −100.5 becomes −101.
        ctx_.state.latestPadc = static_cast<std::int32_t>(std::lround(mean.mean()));
        // Settling is judged on the rounded mean, not on the single word.
        ctx_.state.padcSettled = settle_.add(ctx_.state.latestPadc);
        showSettled();
    } else {
        ++ticksWithoutWord_;
    }
    // Runs after a failed read too and then shows the last mean again.
    showPressure();
    return word.has_value();
}

// Taken from the register image, not read from the chip, so comparing configurations costs no tool
// traffic.
AdcPollTimer::Configuration AdcPollTimer::configuration() const
{
    Configuration c{};
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = ctx_.image()[static_cast<std::uint8_t>(addr::SYS_CONFIG1 + i)];
    return c;
}

void AdcPollTimer::showPressure()
{
    auto& w = ctx_.window;
    const std::int32_t v = ctx_.state.latestPadc;
    const unsigned gainCode = ctx_.image().field(workflow::registerField("GAIN_P"));
    if (auto mv = pressureMillivoltsText(v, pressureGain(gainCode, ctx_.state.gains)))
        w.get<TextBox>("Text_PADC_MV").setText(*mv);
    w.get<TextBox>("Text_PADC").setText(link::decText(v));
}

void AdcPollTimer::showSettled()
{
    const char* caption = words_.empty() ? "" : ctx_.state.padcSettled ? kCaptionSettled : kCaptionMoving;
    ctx_.window.get<ui::Label>("Label_PADC_settle").setCaption(caption);
}

// Gives up before changing anything when the link probe fails. The stopped run mode is put before
// the swap and the download, and the continuous mode only after them. The caption follows the
// state that the toggle returns.
void AdcPollTimer::swapPolarity()
{
    link::ToolLink& link = ctx_.link();
    if (workflow::linkProbeFails(link)) return;
    link::PC_COMMAND(link, "OWISTART", kOwiStartLimitMs);
    ctx_.image().put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    const bool swapped = ctx_.links.registers().toggleInputSwap();
    ctx_.window.get<ui::CommandButton>("Command_ZF").setCaption(swapped ? kCaptionNegativeInput : kCaptionPositiveInput);
    ctx_.image().put(link, addr::DIGITAL_GAIN, 0);
    ctx_.links.registers().encodeOptionsAndDownload();
    ctx_.image().put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    // Words of the other sign take no part in the new mean.
    resetAverage();
}

}  // namespace rm::calibration
