// What the RTD calibration asks of the signal generator: its commands and
// the four output routines. Implemented by GeneratorControl.
#pragma once

#include <cstdint>
#include <string>

namespace rm::rtd {

class SignalGenerator {
public:
    virtual ~SignalGenerator() = default;
    // One command and its reply (GeneratorLink::Comm_xh).
    virtual std::string Comm_xh(const std::string& command, std::int32_t commdelay) = 0;
    // Each puts the generator on its function and range, sets the value,
    // switches the output on and reports in the RTD window's status bar.
    virtual void outputOhms(const std::string& value) = 0;
    virtual void outputKiloOhms(const std::string& value) = 0;
    virtual void outputPt1000Temperature(const std::string& value) = 0;
    virtual void outputPt100Temperature(const std::string& value) = 0;
};

}  // namespace rm::rtd
