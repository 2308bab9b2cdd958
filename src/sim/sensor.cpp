/*
 * Draws a board's sensor constants from its seed and evaluates the sensor curves from them. The
 * functions keep no state, so equal arguments give equal results. bridgeRatio yields volts per
 * volt of excitation, which the caller scales by the bridge voltage.
 */
#include "sensor.h"

#include "board.h"

namespace rmsim {
namespace {

// Uniform in [lo, hi] from the seed.
double drawn(std::uint32_t seed, std::uint32_t salt, double lo, double hi)
{
    // Takes seededUnit's value as lying in -1 to 1: -1 maps to lo, 0 to the midpoint, 1 to hi.
    return lo + (hi - lo) * (seededUnit(seed, salt) + 1.0) / 2.0;
}

// Magnitude in [lo, hi] with a seeded sign.
double signedMagnitude(std::uint32_t seed, std::uint32_t salt, double lo, double hi)
{
    const double m = drawn(seed, salt, lo, hi);
    // The sign uses salt + 1, so a call takes two salts; the callers below therefore step from 47
    // to 49 to 51.
    return seededUnit(seed, salt + 1) < 0 ? -m : m;
}

}  // namespace

SensorTraits sensorTraitsFor(std::uint32_t seed)
{
    SensorTraits s;
    s.span25 = drawn(seed, 41, 0.0024, 0.0032);
    s.offset25 = drawn(seed, 42, -0.0003, 0.0003);
    s.tcs1 = drawn(seed, 43, -0.0024, -0.0016);
    s.tcs2 = drawn(seed, 44, -3e-6, 3e-6);
    s.tco1 = drawn(seed, 45, -3e-6, 3e-6);
    s.tco2 = drawn(seed, 46, -2e-8, 2e-8);
    s.a2 = signedMagnitude(seed, 47, 0.004, 0.04);
    s.a3 = signedMagnitude(seed, 49, 0.01, 0.06);
    s.r25 = drawn(seed, 51, 3200.0, 3700.0);
    s.tcr = drawn(seed, 52, 0.0016, 0.0026);
    s.externalCurrent = 0.001 * (1.0 + 0.005 * seededUnit(seed, 53));
    return s;
}

SensorTraits linearSensor(double span25, double r25, double rangeKpa)
{
    SensorTraits s;
    s.rangeKpa = rangeKpa;
    s.span25 = span25;
    s.tcs1 = 0.0;
    s.r25 = r25;
    s.tcr = 0.0;
    return s;
}

double bridgeRatio(const SensorTraits& s, double p, double temperature)
{
    const double dt = temperature - 25.0;
    // Both correction terms vanish at p = 0 and 1, and the cubic one also at 0.5: a2 = 0.04 there
    // gives u = 0.5 - 0.01 = 0.49.
    const double u = p + s.a2 * p * (p - 1.0) + s.a3 * p * (p - 0.5) * (p - 1.0);
    const double span = s.span25 * (1.0 + s.tcs1 * dt + s.tcs2 * dt * dt);
    const double offset = s.offset25 + s.tco1 * dt + s.tco2 * dt * dt;
    return span * u + offset;
}

double bridgeResistance(const SensorTraits& s, double temperature)
{
    return s.r25 * (1.0 + s.tcr * (temperature - 25.0));
}

double platinumOhms(double r0, double t)
{
    constexpr double a = 3.9083e-3;
    constexpr double b = -5.775e-7;
    constexpr double c = -4.183e-12;
    double r = 1.0 + a * t + b * t * t;
    // At -100 degC this term subtracts about 0.00084, giving 60.26 Ohm for r0 = 100.
    if (t < 0) r += c * (t - 100.0) * t * t * t;
    return r0 * r;
}

}  // namespace rmsim
