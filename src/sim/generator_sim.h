// The 11+ signal generator as seen from its serial line (9600,n,8,1, text),
// driven by a clock that the caller supplies. It plays the RTD element at a
// transmitter's input: a resistance in ohms or kilo-ohms, or the resistance
// of a PT100 or PT1000 element at a set temperature; and it measures the
// room temperature.
//
// Commands are texts ended by a carriage return (a line feed before or
// after is ignored). Every command starts with "0"; every answer repeats
// the command's first three characters and "=", then the value, then CR LF:
//
//   "0SF?"  -> "0SF=2"   function: 2 resistance, 4 RTD temperature
//   "0SF2", "0SF4"       set the function (the output goes off)
//   "0SR?"  -> "0SR=0"   range
//   "0SR0", "0SR1"       resistance: ohms (+0000.00) or kilo-ohms (+00.0000)
//   "0SR0", "0SR3"       temperature: PT100 or PT1000 element (+00000.0)
//   "0SD" value          set the value (refused: "ERR", the value stays)
//   "0SD?"  -> "0SD=+0100.50"
//   "0SO1", "0SO0"       output on, off;  "0SO?" -> "0SO=1"
//   "0MT1"               room-temperature measurement on
//   "0MS?"  -> "0MS=+025.0"  room temperature, degC
//   "0" ESC "R"          remote mode, answered "OK"
// Anything else is answered "ERR". Answers leave after a short delay, one
// character per 10 bit times of the line.
//
// Limits: 0 to 4000 Ohm, 0 to 40 kOhm; PT100 -200 to 800 degC, PT1000 -200
// to 630 degC. A value is kept at the range's resolution (0.01 Ohm,
// 0.0001 kOhm, 0.1 degC).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serial_device.h"

namespace rmsim {

enum class GeneratorFault {
    None,
    Silent,         // hears commands and answers nothing (nor carries them out)
    RefuseValue,    // every "0SD" value is refused
    OtherFunction,  // a function switch is acknowledged but not carried out
};

class GeneratorSim final : public SerialDevice {
public:
    static constexpr LineSettings kLine{9600, 'n', 8, 1};
    static constexpr int kUntilCleared = -1;

    explicit GeneratorSim(int replyDelayMs = 10);

    LineSettings line() const override { return kLine; }
    std::string kind() const override { return "generator"; }

    void receive(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs) override;
    std::vector<std::uint8_t> transmit(std::int64_t nowMs) override;
    std::size_t pending(std::int64_t nowMs) const override;
    std::optional<std::int64_t> nextArrival() const override;

    // The state the commands set.
    int function() const { return function_; }  // 2 or 4
    int range() const { return range_; }        // 0, 1 or 3
    std::string valueText() const;              // as "0SD?" answers it
    bool outputOn() const { return outputOn_; }
    // What the terminals present: ohms while the output is on, else nothing.
    std::optional<double> terminalOhms() const;

    // The state a technician sets on the front panel.
    void setFunction(int function, int range);
    void setRoomTemperature(double celsius) { room_ = celsius; }
    double roomTemperature() const { return room_; }

    // Misbehaves after `afterCommands` more commands, for `commands`
    // commands (kUntilCleared: until behave()).
    void misbehave(GeneratorFault fault, int afterCommands = 0, int commands = kUntilCleared);
    void behave() { fault_ = GeneratorFault::None; }

    // Told the terminal resistance (ohms, or nothing with the output off)
    // each time it changes: connect it to the board's RTD input.
    void driveElement(std::function<void(std::optional<double>)> element);

    // Commands heard so far, without their carriage return.
    const std::vector<std::string>& commandLog() const { return log_; }
    void clearLog() { log_.clear(); }

private:
    struct Outgoing {
        std::int64_t at;
        std::uint8_t byte;
    };

    void run(const std::string& command, std::int64_t nowMs);
    std::string answer(const std::string& command);
    bool setValue(const std::string& text);
    GeneratorFault currentFault();
    void reply(const std::string& command, const std::string& value, std::int64_t nowMs);
    void elementChanged();

    int replyDelayMs_;
    std::string line_;
    std::deque<Outgoing> outgoing_;
    std::vector<std::string> log_;

    int function_ = 2;
    int range_ = 0;
    double value_ = 100.0;  // in the unit of the function and range
    bool outputOn_ = false;
    bool measuring_ = false;
    double room_ = 25.0;

    GeneratorFault fault_ = GeneratorFault::None;
    int faultDelay_ = 0;
    int faultCommands_ = kUntilCleared;
    std::function<void(std::optional<double>)> element_;
    std::optional<double> lastOhms_;
};


}  // namespace rmsim
