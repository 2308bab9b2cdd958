// Comm_xh: one command to the signal generator and its reply, on the
// generator's own serial port. Runs on the user-interface thread and
// blocks it for at most the command's wait.
#pragma once

#include <cstdint>
#include <string>

#include "services/clock.h"
#include "services/serial_port.h"

namespace rm::rtd {

// How long after the carriage return the line feed of the trailer is
// awaited when it has not come with it.
inline constexpr int kTrailerGraceMs = 10;

class GeneratorLink {
public:
    // Sets the port to the generator's line settings and text mode.
    GeneratorLink(services::SerialPort& port, services::Clock& clock);

    // Opens the port if it is closed, sends the command and its carriage
    // return and collects the reply until its CR LF has come (or the line
    // has been quiet kTrailerGraceMs after a lone CR) or commdelay ms have
    // passed. Returns the reply between header and trailer; the empty text
    // when nothing usable came, the port cannot be opened or it closed
    // itself (the generator went away).
    std::string Comm_xh(const std::string& command, std::int32_t commdelay);

    services::SerialPort& port() { return port_; }

private:
    services::SerialPort& port_;
    services::Clock& clock_;
};

}  // namespace rm::rtd
