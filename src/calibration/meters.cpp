/*
 * Polls the debugging tool's two meters on timer ticks, formats each reply and writes it into the
 * readouts. Writing a readout is also what passes the value on: its change handler sets the live
 * output and copies the text to the dependent displays, so ticks, holds, rests and clears all take
 * that path. A timer's enabled state decides whether a tick runs at all, and the hold flag whether
 * that tick asks for a calibrated reading.
 */
#include "calibration/meters.h"

#include "ui/controls.h"
#include "ui/window.h"
#include "link/numtext.h"

namespace rm::calibration {

namespace {

constexpr const char* kReadingPattern = "0.000";
constexpr const char* kErr = "Err";
// 3V edition: the ammeter shows no reading up to this, and "Err" above the ceiling (mA).
constexpr double kAmmeterFloor3V = 0.01;
constexpr double kAmmeterCeiling3V = 30.0;

MeterDisplay withUnit(std::string reading, const char* unit)
{
    // Built before the return, since the return moves reading away.
    std::string readout = reading == kErr ? reading : reading + unit;
    return {std::move(reading), std::move(readout)};
}

}  // namespace

MeterDisplay voltmeterDisplay(const std::string& reply) { return withUnit(link::formatText(reply, kReadingPattern), "V"); }

MeterDisplay ammeterDisplay(const std::string& reply) { return withUnit(link::formatText(reply, kReadingPattern), "mA"); }

// The limits are tested on the formatted text, not on the raw reply: 0.0104 becomes "0.010" and
// ends as "0.000", while 30.0004 becomes "30.000" and still passes the ceiling.
MeterDisplay ammeterDisplay3V(const std::string& reply)
{
    std::string reading = link::formatText(reply, kReadingPattern);
    if (reply == kErr) return withUnit(std::move(reading), "mA");
    const double value = link::readNumber(reading);
    if (value <= kAmmeterFloor3V) reading = "0.000";
    if (value > kAmmeterCeiling3V) reading = kErr;
    std::string readout = reading + "mA";
    return {std::move(reading), std::move(readout)};
}

Meters::Meters(const workflow::Context& ctx, ui::Label* rtdLiveOutput)
    : link_(ctx.link()),
      ammeterShown_(ctx.edition.threeVolt() ? ammeterDisplay3V : ammeterDisplay),
      tabs_(ctx.window.get<ui::TabControl>("SSTab1")),
      voltReadout_(ctx.window.get<ui::TextBox>("Text_VOL")),
      ampReadout_(ctx.window.get<ui::TextBox>("Text_AMP")),
      voltRaw_(ctx.window.get<ui::TextBox>("Text_V_ADC")),
      voltReading_(ctx.window.get<ui::TextBox>("Text_V_ADP")),
      ampRaw_(ctx.window.get<ui::TextBox>("Text_A_ADC")),
      ampReading_(ctx.window.get<ui::TextBox>("Text_A_ADP")),
      dacTestReadout_(ctx.window.get<ui::TextBox>("Text_dac_amp")),
      rtdLiveOutput_(rtdLiveOutput),
      voltTimer_(ctx.window.get<ui::Timer>("Timer_VOT")),
      ampTimer_(ctx.window.get<ui::Timer>("Timer_amp"))
{
    // The handlers capture this, so the object must stay at its address for as long as the timers
    // and readouts can fire.
    voltTimer_.onTick = [this] { voltmeterTick(); };
    ampTimer_.onTick = [this] { ammeterTick(); };
    ctx.links.provide(static_cast<workflow::MeterReadouts&>(*this));
    voltReadout_.onChange = [this] { voltageReadoutChanged(); };
    ampReadout_.onChange = [this] { currentReadoutChanged(); };
}

void Meters::voltmeterTick()
{
    // Raw counts are fetched ahead of the hold test, so a held meter still refreshes them while
    // the settings tab is selected.
    if (tabs_.selectedTab() == kToolSettingsTab) voltRaw_.setText(link_.Comm_Send("V_ADC", kVoltmeterLimitMs));
    if (voltHeld_) return;
    const MeterDisplay shown = voltmeterDisplay(link_.Comm_Send("V_ADP", kVoltmeterLimitMs));
    voltReading_.setText(shown.reading);
    // Fires voltageReadoutChanged, so the live output is updated from within the tick.
    voltReadout_.setText(shown.readout);
}

void Meters::ammeterTick()
{
    if (tabs_.selectedTab() == kToolSettingsTab) ampRaw_.setText(link_.Comm_Send("A_ADC", kAmmeterLimitMs));
    if (ampHeld_) return;
    const MeterDisplay shown = ammeterShown_(link_.Comm_Send("A_ADP", kAmmeterLimitMs));
    ampReading_.setText(shown.reading);
    ampReadout_.setText(shown.readout);
}

ui::TextBox& Meters::readout(workflow::Meter meter) const
{
    return meter == workflow::Meter::Volt ? voltReadout_ : ampReadout_;
}

ui::Timer& Meters::timer(workflow::Meter meter) const
{
    return meter == workflow::Meter::Volt ? voltTimer_ : ampTimer_;
}

void Meters::poll(workflow::Meter meter, bool on) { timer(meter).setEnabled(on); }

void Meters::pollEvery(workflow::Meter meter, int intervalMs)
{
    timer(meter).setInterval(intervalMs);
    timer(meter).setEnabled(true);
}

bool Meters::polling(workflow::Meter meter) const { return timer(meter).enabled(); }

bool Meters::held(workflow::Meter meter) const { return meter == workflow::Meter::Volt ? voltHeld_ : ampHeld_; }

void Meters::hold(workflow::Meter meter)
{
    (meter == workflow::Meter::Volt ? voltHeld_ : ampHeld_) = true;
    // The timer keeps its state; the flag set above is what stops a later tick from overwriting
    // the hyphens.
    readout(meter).setText(kReadoutHeld);
}

void Meters::rest(workflow::Meter meter)
{
    // Resting stops the timer and also drops the hold, so switching the poll on again is enough to
    // get readings back.
    timer(meter).setEnabled(false);
    (meter == workflow::Meter::Volt ? voltHeld_ : ampHeld_) = false;
    readout(meter).setText(kReadoutCleared);
}

void Meters::clear(workflow::Meter meter) { show(meter, ""); }

// Leaves the timer alone: if it is running, the next tick replaces this text with a reading.
void Meters::show(workflow::Meter meter, const std::string& text)
{
    (meter == workflow::Meter::Volt ? voltHeld_ : ampHeld_) = false;
    readout(meter).setText(text);
}

// One liveOutput_ serves both meters. The readout that changed last sets it, and hyphens or an
// empty text go through the same conversion as a reading.
void Meters::voltageReadoutChanged()
{
    liveOutput_ = link::readNumber(voltReadout_.text());
    if (rtdLiveOutput_) rtdLiveOutput_->setCaption(voltReadout_.text());
}

void Meters::currentReadoutChanged()
{
    dacTestReadout_.setText(ampReadout_.text());
    liveOutput_ = link::readNumber(dacTestReadout_.text());
    if (rtdLiveOutput_) rtdLiveOutput_->setCaption(dacTestReadout_.text());
}

}  // namespace rm::calibration
