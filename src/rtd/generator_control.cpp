/*
 * Drives a signal generator over its own serial port: finds it, polls its room temperature on a
 * timer and makes it output a resistance or temperature. Each exchange goes through Comm_xh, which
 * returns the reply as text, and an empty reply is taken as no answer. The output functions share
 * one sequence, steered by a constant Routine: select function, select range, set the value and
 * read it back, then switch on and check.
 */
#include "rtd/generator_control.h"

#include <stdexcept>

#include "ui/controls.h"
#include "ui/window.h"
#include "link/numtext.h"
#include "rtd/rtd_conversion.h"

namespace rm::rtd {

namespace {

// Called while link_ is being initialised, so a missing port throws before any handler has been
// installed.
services::SerialPort& generatorPortOf(const workflow::Context& ctx)
{
    if (!ctx.services.generatorPort) throw std::logic_error("the signal generator needs its serial port");
    return *ctx.services.generatorPort;
}

}  // namespace

// The leading character is both what selectFunction() expects as the reply and what it appends to
// "0SF". The flag decides whether the range command is always sent, as here, or only when the
// generator reports another range, as for the two temperature routines.
const GeneratorControl::Routine GeneratorControl::kOhms{'2', "0SR0", true, ValueFormat::Ohms, kResistanceRefused,
                                                        kResistanceUnit};
const GeneratorControl::Routine GeneratorControl::kKiloOhms{'2', "0SR1", true, ValueFormat::KiloOhms,
                                                            kResistanceRefused, kResistanceUnit};
const GeneratorControl::Routine GeneratorControl::kPt1000{'4', "0SR3", false, ValueFormat::Temperature,
                                                          kTemperatureRefused, kCelsius};
const GeneratorControl::Routine GeneratorControl::kPt100{'4', "0SR0", false, ValueFormat::Temperature,
                                                         kTemperatureRefused, kCelsius};

GeneratorControl::GeneratorControl(const workflow::Context& ctx)
    : ctx_(ctx),
      link_(generatorPortOf(ctx), ctx.clock()),
      statusBar_(ctx.window.get<ui::StatusBar>("StatusBar1")),
      roomText_(ctx.window.get<ui::TextBox>("Text1_shiwen")),
      roomTimer_(ctx.window.get<ui::Timer>("Timer_shiwen"))
{
    ctx.window.get<ui::CommandButton>("Command_xh_search").onClick = [this] { search(); };
    ctx.window.get<ui::CommandButton>("Command_rd_11hjwd").onClick = [this] { readRoomTemperature(); };
    roomTimer_.onTick = [this] { roomTemperatureTick(); };
    ctx.links.provide(static_cast<workflow::SignalGenerator&>(*this));
    // Closing the window lets the port go (the timer stops with the window).
    ctx.window.addUnloadHandler([this] {
        if (link_.port().isOpen()) link_.port().close();
    });
}

std::string GeneratorControl::Comm_xh(const std::string& command, int commdelay)
{
    return link_.Comm_xh(command, commdelay);
}

// Tries the port numbers in ascending order and takes the first one where the function query gets
// any reply at all; the text of the reply is not examined.
void GeneratorControl::search()
{
    services::SerialPort& port = link_.port();
    ctx_.status().setStatus("");
    for (int n = kFirstGeneratorPort; n <= kLastGeneratorPort; ++n) {
        // The port is closed before its number changes, whether it was left open by earlier use or
        // not.
        if (port.isOpen()) port.close();
        port.setCommPort(n);
        statusBar_.setPanelText(2, "COM" + std::to_string(n));
        Comm_xh(std::string(kReset), kSearchWaitMs);
        if (!Comm_xh(kQueryFunction, kSearchWaitMs).empty()) {
            ctx_.status().setStatus(kGeneratorFound);
            // The timer tick only queries the room value, so the measuring command has to go out
            // before polling starts. Returning here skips the close below and leaves the port on
            // the number that answered.
            Comm_xh(kMeasureRoom, kRoomWaitMs);
            startRoomPoll(kRoomPollAfterSearchMs);
            return;
        }
        if (port.isOpen()) port.close();
    }
    ctx_.status().setStatus(kGeneratorNotFound);
}

void GeneratorControl::startRoomPoll(int intervalMs)
{
    roomTimer_.setInterval(intervalMs);
    roomTimer_.setEnabled(true);
}

void GeneratorControl::roomTemperatureTick()
{
    roomText_.setText("");
    const std::string reply = Comm_xh(kQueryRoom, kRoomWaitMs);
    roomText_.setText(reply.empty() ? std::string(kRoomUnreadable) : plainNumber(link::readNumber(reply)) + kCelsius);
}

void GeneratorControl::readRoomTemperature()
{
    Comm_xh(kMeasureRoom, kRoomWaitMs);
    roomText_.setText("");
    // Shown without a unit; the next tick rewrites the box with kCelsius added.
    roomText_.setText(plainNumber(link::readNumber(Comm_xh(kQueryRoom, kRoomWaitMs))));
    startRoomPoll(kRoomPollAfterReadMs);
}

// Queries, sets the function if it differs, then queries again, so success is reported only on a
// confirmed reply.
bool GeneratorControl::selectFunction(char function)
{
    for (int attempt = 1; attempt <= kFunctionAttempts; ++attempt) {
        const std::string reply = Comm_xh(kQueryFunction, kCommandWaitMs);
        // Silence ends the attempts at once, with the same message as a function that will not
        // change.
        if (reply.empty()) break;
        if (reply == std::string(1, function)) return true;
        // Not sent on the last attempt, as no query would follow to confirm it.
        if (attempt < kFunctionAttempts) Comm_xh(std::string("0SF") + function, kCommandWaitMs);
    }
    ctx_.messages().message(kLinkBroken);
    return false;
}

workflow::Outcome GeneratorControl::output(const Routine& routine, const std::string& value)
{
    ctx_.status().setStatus("");
    if (!selectFunction(routine.function)) return workflow::Outcome::failed(kLinkBroken);

    if (routine.rangeAlways) {
        Comm_xh(routine.range, kCommandWaitMs);
    } else {
        // Only when the generator is not on the routine's element already.
        const std::string wanted(routine.range + 3);
        if (Comm_xh(kQueryRange, kCommandWaitMs) != wanted) Comm_xh(routine.range, kCommandWaitMs);
    }

    const std::string text = formatValue(value, routine.format);
    Comm_xh(kSetValue + text, kValueWaitMs);
    // Compared as numbers, so "100" matches "100.0", and against the formatted text, so rounding
    // done by formatValue() is not taken for a refusal. On a mismatch the function returns before
    // sending the output-on command.
    if (link::readNumber(Comm_xh(kQueryValue, kCommandWaitMs)) != link::readNumber(text)) {
        ctx_.status().setStatus(routine.refused);
        return workflow::Outcome::failed(routine.refused);
    }

    Comm_xh(kOutputOn, kCommandWaitMs);
    if (link::readNumber(Comm_xh(kQueryOutput, kCommandWaitMs)) != 1.0)
        return workflow::Outcome::failedSilently(kGeneratorOutputOff);
    // Shows the formatted text that was sent, not the caller's value.
    ctx_.status().setStatus(kGeneratorOutputs + text + routine.unit);
    return workflow::Outcome::done();
}

// The four entry points differ only in their Routine, so a change to the sequence in output()
// affects them all.
workflow::Outcome GeneratorControl::outputOhms(const std::string& value) { return output(kOhms, value); }
workflow::Outcome GeneratorControl::outputKiloOhms(const std::string& value) { return output(kKiloOhms, value); }
workflow::Outcome GeneratorControl::outputPt1000Temperature(const std::string& value) { return output(kPt1000, value); }
workflow::Outcome GeneratorControl::outputPt100Temperature(const std::string& value) { return output(kPt100, value); }

}  // namespace rm::rtd
