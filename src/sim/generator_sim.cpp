/*
 * Simulates a resistance and platinum-element source that is commanded over a serial line.
 * Received bytes are gathered into lines, each line passes through fault injection to the command
 * interpreter, and the answer is queued with an arrival time for each byte, to be fetched once
 * that time has come. Changes of function, range, value or output end in elementChanged(), which
 * tells the connected element when the resistance at the terminals differs from the last one
 * reported.
 */
#include "generator_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sensor.h"

namespace rmsim {
namespace {

// One character on the line: start bit, 8 data bits, stop bit at 9600 baud.
constexpr double kCharMs = 10.0 * 1000.0 / 9600.0;

struct RangeLimits {
    double lo;
    double hi;
    int decimals;
    int wholeDigits;
};

// Function 2 sets a resistance, in ohms on range 0 and in thousands of ohms on range 1. Otherwise
// the value is the temperature of a platinum element, of 1000 ohms on range 3 and 100 ohms on
// range 0.
RangeLimits limitsOf(int function, int range)
{
    if (function == 2) return range == 1 ? RangeLimits{0.0, 40.0, 4, 2} : RangeLimits{0.0, 4000.0, 2, 4};
    return range == 3 ? RangeLimits{-200.0, 630.0, 1, 5} : RangeLimits{-200.0, 800.0, 1, 5};
}

bool validRange(int function, int range) { return function == 2 ? range == 0 || range == 1 : range == 0 || range == 3; }

// A signed decimal number: optional sign, digits, at most one point, and
// nothing else.
std::optional<double> strictNumber(const std::string& text)
{
    // Narrower than strtod, which would also take leading spaces, exponents, hex or "nan". After
    // this scan strtod consumes the whole text.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    bool point = false;
    for (std::size_t k = i; k < text.size(); ++k) {
        const char c = text[k];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

std::string signedFixed(double v, int wholeDigits, int decimals)
{
    char buffer[64];
    // The width adds two places for the sign and the point: 25.5 with 5 whole digits and 1 decimal
    // gives "+00025.5".
    std::snprintf(buffer, sizeof buffer, "%+0*.*f", wholeDigits + decimals + 2, decimals, v);
    return buffer;
}

}  // namespace

GeneratorSim::GeneratorSim(int replyDelayMs) : replyDelayMs_(replyDelayMs) {}

void GeneratorSim::receive(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs)
{
    for (std::uint8_t b : bytes) {
        // Line feeds are dropped, so CR LF ends a single command. An unfinished line waits in
        // line_ for the next call.
        if (b == '\n') continue;
        if (b != '\r') {
            // Characters past the 64th are discarded, but the shortened line still runs at the
            // carriage return.
            if (line_.size() < 64) line_.push_back(static_cast<char>(b));
            continue;
        }
        const std::string command = line_;
        line_.clear();
        if (!command.empty()) run(command, nowMs);
    }
}

std::vector<std::uint8_t> GeneratorSim::transmit(std::int64_t nowMs)
{
    std::vector<std::uint8_t> out;
    // Stopping at the first byte not yet due is enough, because reply() queues bytes in time
    // order.
    while (!outgoing_.empty() && outgoing_.front().at <= nowMs) {
        out.push_back(outgoing_.front().byte);
        outgoing_.pop_front();
    }
    return out;
}

std::size_t GeneratorSim::pending(std::int64_t nowMs) const
{
    return static_cast<std::size_t>(
        std::count_if(outgoing_.begin(), outgoing_.end(), [nowMs](const Outgoing& o) { return o.at <= nowMs; }));
}

std::optional<std::int64_t> GeneratorSim::nextArrival() const
{
    if (outgoing_.empty()) return std::nullopt;
    return outgoing_.front().at;
}

void GeneratorSim::misbehave(GeneratorFault fault, int afterCommands, int commands)
{
    fault_ = fault;
    faultDelay_ = std::max(afterCommands, 0);
    faultCommands_ = commands;
}

// Each call uses up one command of the delay or of the fault, so it must be called exactly once
// per command. With a delay of 2 and a count of 1, the third command misbehaves and the fourth is
// normal again.
GeneratorFault GeneratorSim::currentFault()
{
    if (fault_ == GeneratorFault::None) return fault_;
    if (faultDelay_ > 0) {
        --faultDelay_;
        return GeneratorFault::None;
    }
    const GeneratorFault fault = fault_;
    if (faultCommands_ != kUntilCleared && --faultCommands_ <= 0) fault_ = GeneratorFault::None;
    return fault;
}

void GeneratorSim::run(const std::string& command, std::int64_t nowMs)
{
    log_.push_back(command);
    const GeneratorFault fault = currentFault();
    // A silent device does not carry the command out either, though the log has it.
    if (fault == GeneratorFault::Silent) return;
    std::string value;
    // Queries still work under this fault; only attempts to set a value are refused.
    if (fault == GeneratorFault::RefuseValue && command.rfind("0SD", 0) == 0 && command != "0SD?") {
        value = "ERR";
    } else if (fault == GeneratorFault::OtherFunction && (command == "0SF2" || command == "0SF4")) {
        value = std::string(1, command[3]);  // acknowledged, not carried out
    } else {
        value = answer(command);
    }
    reply(command, value, nowMs);
}

void GeneratorSim::reply(const std::string& command, const std::string& value, std::int64_t nowMs)
{
    const std::string text = command.substr(0, 3) + "=" + value + "\r\n";
    // Characters follow one another at the line's speed, after any still queued.
    double at = static_cast<double>(nowMs + replyDelayMs_);
    if (!outgoing_.empty()) at = std::max(at, static_cast<double>(outgoing_.back().at));
    for (char c : text) {
        // The running time stays fractional and only the queued copy is rounded up, so rounding
        // does not add up within a reply. From 100 ms the first bytes are due at 102 and 103 ms.
        at += kCharMs;
        outgoing_.push_back({static_cast<std::int64_t>(std::ceil(at)), static_cast<std::uint8_t>(c)});
    }
}

std::string GeneratorSim::answer(const std::string& command)
{
    if (command == "0\x1bR") return "OK";
    if (command == "0SF?") return std::to_string(function_);
    if (command == "0SF2" || command == "0SF4") {
        const int wanted = command[3] - '0';
        // Selecting the active function again keeps its range and leaves the output on; a real
        // change goes to range 0 with the output off.
        if (wanted != function_) setFunction(wanted, 0);
        return std::to_string(function_);
    }
    if (command == "0SR?") return std::to_string(range_);
    if (command.size() == 4 && command.rfind("0SR", 0) == 0) {
        const int wanted = command[3] - '0';
        // Characters other than valid range digits also end up here, since their difference from
        // '0' matches no range.
        if (!validRange(function_, wanted)) return "ERR";
        if (wanted != range_) setFunction(function_, wanted);
        return std::to_string(range_);
    }
    // Must precede the prefix test below, which would try to read "?" as a number and answer
    // "ERR".
    if (command == "0SD?") return valueText();
    // The reply gives the value as stored after rounding, not as sent.
    if (command.rfind("0SD", 0) == 0) return setValue(command.substr(3)) ? valueText() : "ERR";
    if (command == "0SO?") return outputOn_ ? "1" : "0";
    if (command == "0SO1" || command == "0SO0") {
        outputOn_ = command[3] == '1';
        elementChanged();
        return outputOn_ ? "1" : "0";
    }
    if (command == "0MT1") {
        measuring_ = true;
        return "1";
    }
    if (command == "0MS?") return measuring_ ? signedFixed(room_, 3, 1) : "ERR";
    return "ERR";
}

bool GeneratorSim::setValue(const std::string& text)
{
    const std::optional<double> v = strictNumber(text);
    const RangeLimits limits = limitsOf(function_, range_);
    // A refused value leaves the old setting in place.
    if (!v || *v < limits.lo || *v > limits.hi) return false;
    const double scale = std::pow(10.0, limits.decimals);
    // Rounds to the range's resolution, so 1.23456 becomes 1.2346 with four decimals. The limits
    // are themselves multiples of it, so rounding cannot leave the range.
    value_ = std::round(*v * scale) / scale;
    elementChanged();
    return true;
}

std::string GeneratorSim::valueText() const
{
    const RangeLimits limits = limitsOf(function_, range_);
    return signedFixed(value_, limits.wholeDigits, limits.decimals);
}

void GeneratorSim::setFunction(int function, int range)
{
    function_ = function == 4 ? 4 : 2;
    // The function must be set first, as the valid ranges and the limits depend on it.
    range_ = validRange(function_, range) ? range : 0;
    const RangeLimits limits = limitsOf(function_, range_);
    // The number carries over, not the resistance: 25.5 ohms on range 0 becomes 25.5 thousand ohms
    // on range 1, and 100 is cut to 40.
    value_ = std::clamp(value_, limits.lo, limits.hi);
    outputOn_ = false;  // a new function or range starts with the output off
    elementChanged();
}

// An empty result means that the output is off.
std::optional<double> GeneratorSim::terminalOhms() const
{
    if (!outputOn_) return std::nullopt;
    if (function_ == 2) return range_ == 1 ? value_ * 1000.0 : value_;
    return platinumOhms(range_ == 3 ? 1000.0 : 100.0, value_);
}

void GeneratorSim::driveElement(std::function<void(std::optional<double>)> element)
{
    element_ = std::move(element);
    // The new listener gets the present state at once, without waiting for a change.
    lastOhms_ = terminalOhms();
    if (element_) element_(lastOhms_);
}

void GeneratorSim::elementChanged()
{
    const std::optional<double> ohms = terminalOhms();
    // Two empty values compare equal, so settings changed while the output is off are not reported
    // until it is switched on.
    if (ohms == lastOhms_) return;
    lastOhms_ = ohms;
    if (element_) element_(ohms);
}

}  // namespace rmsim
