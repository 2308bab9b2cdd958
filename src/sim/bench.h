// The pressure and temperature bench around one simulated transmitter: what a
// technician sets (pressure, temperature, sensor faults) and what the board
// truly puts out, read before the tool's meters.
//
//   rmsim::Bench bench = toolSim.bench();     // or rmsim::Bench(tool)
//   bench.setTemperature(60.0);
//   bench.setPressureKpa(50.0);               // half of the sensor's 100 kPa
//   double mA = bench.trueOutput();           // on the path the tool switched in
//
// A Bench is a light view of the tool it was made from; copies act on the
// same board. Settings beyond the bench's limits (sensor.h) are taken as
// the nearest limit, a setting that is not a number is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tool.h"

namespace rmsim {

class Bench {
public:
    explicit Bench(Tool& tool) : tool_(&tool) {}

    // Applied pressure in kPa, or as a fraction of the sensor's range.
    void setPressureKpa(double kPa);
    void setPressureFraction(double fraction);
    double pressureKpa() const;
    double rangeKpa() const;

    void setTemperature(double celsius);
    double temperature() const;

    void setFault(SensorFault fault, bool on = true);
    bool fault(SensorFault fault) const;
    void clearFaults();

    // What sits at the pressure input: the bridge (default) or an RTD.
    void setSensorKind(SensorKind kind);
    SensorKind sensorKind() const;
    // A signal generator's resistance in place of the RTD element; nothing:
    // the element itself.
    void setRtdOhms(std::optional<double> ohms);
    std::optional<double> rtdOhms() const;

    // R.m.s. noise on the pressure word in counts; 0 (the default) for none.
    void setNoise(double counts);

    // The board's sensor, drawn from the seed; a test may put its own.
    const SensorTraits& sensor() const;
    void setSensor(const SensorTraits& traits);
    // The board's own output errors (gain, offset) that the DAC trims correct.
    void setBoardTraits(const BoardTraits& traits);

    // The board's true output, mA or V: on the path the tool has switched
    // in (0 with none), or on `path`. 0 while the board is off.
    double trueOutput() const;
    double trueOutput(OutputPath path) const;
    OutputPath path() const;

    // The signal chain now, for a display.
    double inputMillivolts() const;
    std::int32_t padc() const;
    // One line: pressure, temperature, sensor, faults, input, PADC, output.
    std::string describe() const;

    Tool& tool() const { return *tool_; }

private:
    Chip& chip() const { return tool_->chip(); }

    Tool* tool_;
};

std::string_view sensorKindName(SensorKind kind);     // "bridge", "pt100", "pt1000"
std::string_view sensorFaultName(SensorFault fault);  // "vip-open", "vip-gnd", "vin-open", "vin-gnd"
std::optional<SensorKind> sensorKindNamed(std::string_view name);
std::optional<SensorFault> sensorFaultNamed(std::string_view name);
inline constexpr SensorFault kSensorFaults[] = {SensorFault::VipOpen, SensorFault::VipGnd, SensorFault::VinOpen,
                                                SensorFault::VinGnd};

}  // namespace rmsim
