/*
 * Sets and reads the physical conditions of a simulated board. Numeric inputs are mostly limited
 * or dropped here before they reach the chip's conditions; a change of pressure, sensor kind or
 * sensor traits is followed by useSensor(), while faults, resistance and noise are only stored.
 * The class holds nothing but a pointer to the tool, so readings always come from the chip and
 * tool as they are at that moment. describe() joins them into one line of text.
 */
#include "bench.h"

#include <algorithm>
#include <cmath>

#include "tool_store.h"

namespace rmsim {
namespace {

// The enumerator's value is the bit number: value 2 gives mask 4. It must stay below 8 to fit the
// byte that holds the faults.
std::uint8_t bit(SensorFault fault) { return static_cast<std::uint8_t>(1u << static_cast<int>(fault)); }

std::string_view unitOf(OutputPath path) { return measuredByAmmeter(path) ? "mA" : "V"; }

std::string_view pathName(OutputPath path)
{
    switch (path) {
    case OutputPath::Voltage5Ratio: return "5 V ratio";
    case OutputPath::Voltage5: return "5 V";
    case OutputPath::Voltage10: return "10 V";
    case OutputPath::Current: return "current";
    case OutputPath::Pt100: return "PT100 current";
    case OutputPath::Pt1000: return "PT1000 current";
    case OutputPath::None: break;
    }
    return "no path";
}

}  // namespace

void Bench::setPressureKpa(double kPa)
{
    // NaN has to be caught first: its comparisons are false, so std::clamp would hand it through
    // unchanged.
    if (std::isnan(kPa)) return;
    const double range = rangeKpa();
    // The limits are fractions of the sensor's range, so they move with the sensor fitted.
    chip().conditions().pressureKpa = std::clamp(kPa, kMinPressureFraction * range, kMaxPressureFraction * range);
    chip().useSensor();
}

void Bench::setPressureFraction(double fraction)
{
    if (std::isnan(fraction)) return;
    // On a 100 kPa sensor 0.75 becomes 75 kPa. setPressureKpa() then stores it and updates the
    // sensor.
    setPressureKpa(std::clamp(fraction, kMinPressureFraction, kMaxPressureFraction) * rangeKpa());
}

double Bench::pressureKpa() const { return chip().conditions().pressureKpa; }

double Bench::rangeKpa() const { return chip().sensor().rangeKpa; }

void Bench::setTemperature(double celsius) { chip().setTemperature(celsius); }

double Bench::temperature() const { return chip().conditions().temperature; }

void Bench::setFault(SensorFault fault, bool on)
{
    std::uint8_t& faults = chip().conditions().faults;
    // Only the one bit changes: clearing mask 4 in 0101 leaves 0001. The arithmetic is done in
    // int, so the result is cast back to the byte.
    faults = static_cast<std::uint8_t>(on ? faults | bit(fault) : faults & ~bit(fault));
}

bool Bench::fault(SensorFault fault) const { return (chip().conditions().faults & bit(fault)) != 0; }

void Bench::clearFaults() { chip().conditions().faults = 0; }

void Bench::setSensorKind(SensorKind kind)
{
    chip().conditions().kind = kind;
    chip().useSensor();
}

SensorKind Bench::sensorKind() const { return chip().conditions().kind; }

void Bench::setRtdOhms(std::optional<double> ohms)
{
    // An empty value passes both tests and is stored as such, which removes the substitute
    // resistance.
    if (ohms && std::isnan(*ohms)) return;
    if (ohms) ohms = std::clamp(*ohms, 0.0, kMaxRtdOhms);
    chip().conditions().rtdOhms = ohms;
}

std::optional<double> Bench::rtdOhms() const { return chip().conditions().rtdOhms; }

void Bench::setNoise(double counts)
{
    if (std::isnan(counts)) return;
    chip().conditions().noiseCounts = std::clamp(counts, 0.0, 100000.0);
}

const SensorTraits& Bench::sensor() const { return chip().sensor(); }

void Bench::setSensor(const SensorTraits& traits)
{
    SensorTraits s = traits;
    // Written as !(x > 0) so that NaN is caught along with zero and negatives. A range that cannot
    // be used is replaced by the present one, since describe() divides by it; the other traits are
    // taken as given.
    if (!(s.rangeKpa > 0) || !std::isfinite(s.rangeKpa)) s.rangeKpa = chip().sensor().rangeKpa;
    chip().sensor() = s;
    chip().useSensor();
}

void Bench::setBoardTraits(const BoardTraits& traits) { tool_->boardTraits() = traits; }

double Bench::trueOutput() const { return tool_->boardOutput(); }

double Bench::trueOutput(OutputPath path) const { return tool_->outputOn(path); }

OutputPath Bench::path() const { return tool_->path(); }

double Bench::inputMillivolts() const { return chip().inputVolts() * 1000.0; }

std::int32_t Bench::padc() const { return chip().rawPadc(); }

std::string Bench::describe() const
{
    std::string faults;
    for (SensorFault f : kSensorFaults) {
        if (!fault(f)) continue;
        // The comma goes in front of the second and later names only, giving "vip-open,vin-gnd".
        faults += faults.empty() ? "" : ",";
        faults += sensorFaultName(f);
    }
    std::string sensorText(sensorKindName(sensorKind()));
    if (sensorKind() != SensorKind::Bridge && rtdOhms()) sensorText += " " + fixedText(*rtdOhms(), 2) + " Ohm";
    // With no path switched in, the line reports the output on the current path, so it still shows
    // a value with a unit.
    const OutputPath p = path() == OutputPath::None ? OutputPath::Current : path();
    std::string out = "pressure " + fixedText(pressureKpa(), 3) + " kPa (" +
                      fixedText(100.0 * pressureKpa() / rangeKpa(), 2) + " % of " + fixedText(rangeKpa(), 1) +
                      " kPa), temperature " + fixedText(temperature(), 2) + " degC, sensor " + sensorText +
                      ", faults " + (faults.empty() ? "none" : faults) + ", input " +
                      fixedText(inputMillivolts(), 4) + " mV, PADC " + std::to_string(padc()) + ", output " +
                      fixedText(trueOutput(p), 4) + " " + std::string(unitOf(p)) + " (" + std::string(pathName(p)) +
                      ")";
    if (!chip().powered()) out += ", board off";
    return out;
}

std::string_view sensorKindName(SensorKind kind)
{
    // Bridge leaves the switch and shares the final return with any value outside the enumeration.
    switch (kind) {
    case SensorKind::Pt100: return "pt100";
    case SensorKind::Pt1000: return "pt1000";
    case SensorKind::Bridge: break;
    }
    return "bridge";
}

std::string_view sensorFaultName(SensorFault fault)
{
    switch (fault) {
    case SensorFault::VipOpen: return "vip-open";
    case SensorFault::VipGnd: return "vip-gnd";
    case SensorFault::VinOpen: return "vin-open";
    case SensorFault::VinGnd: break;
    }
    return "vin-gnd";
}

std::optional<SensorKind> sensorKindNamed(std::string_view name)
{
    // The lookup compares with the names sensorKindName() gives, so both directions agree. The
    // match is exact, including case. A new kind must be added to this list as well as to that
    // switch.
    for (SensorKind k : {SensorKind::Bridge, SensorKind::Pt100, SensorKind::Pt1000}) {
        if (name == sensorKindName(k)) return k;
    }
    return std::nullopt;
}

std::optional<SensorFault> sensorFaultNamed(std::string_view name)
{
    // Goes through kSensorFaults, as describe() does; a fault left out of that array could be
    // neither named in a command nor shown.
    for (SensorFault f : kSensorFaults) {
        if (name == sensorFaultName(f)) return f;
    }
    return std::nullopt;
}

}  // namespace rmsim
