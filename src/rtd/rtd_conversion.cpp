/*
 * Turns RTD temperatures into resistances and back, and numbers into plain text. Towards
 * resistance, board::elementOhms does the work; the way back solves the Callendar-Van Dusen
 * equation by Newton's method. Both directions round by formatting to four decimals and reading
 * that text back.
 */
#include "rtd/rtd_conversion.h"

#include <charconv>
#include <cmath>

#include "link/numtext.h"

namespace rm::rtd {

namespace {

double toFourDecimals(double value) { return link::readNumber(link::formatNumber(value, "##0.0000")); }

}  // namespace

double wdtodz(double t, bool pt1000)
{
    // A PT1000 in kilo-ohms: a hundredth of the PT100's ohms.
    return toFourDecimals(board::elementOhms(t, false) / (pt1000 ? 100.0 : 1.0));
}

std::optional<double> dztowd(double r)
{
    const bool below = r >= kMinOhms && r < kCvdR0;
    const bool above = r >= kCvdR0 && r <= kMaxOhms;
    if (!below && !above) return std::nullopt;
    auto f = [below](double t) {
        if (below) return kCvdR0 * (1 + kCvdA * t + kCvdB * t * t - 100 * kCvdC * t * t * t + kCvdC * t * t * t * t);
        return kCvdR0 * (1 + kCvdA * t + kCvdB * t * t);
    };
    auto slope = [below](double t) {
        if (below) return kCvdR0 * (kCvdA + 2 * kCvdB * t - 300 * kCvdC * t * t + 4 * kCvdC * t * t * t);
        return kCvdR0 * (kCvdA + 2 * kCvdB * t);
    };
    double t = (r / kCvdR0 - 1) / kCvdA;
    double next = t;
    for (int i = 0; i < kNewtonSteps; ++i) {
        next = t + (r - f(t)) / slope(t);
        // Once a step is under 0.0001 degC, t stays put, so the remaining passes compute the same
        // next again and the result is steady.
        if (std::fabs(next - t) >= kNewtonStep) t = next;
    }
    return toFourDecimals(next);
}

std::string plainNumber(double value)
{
    // Fixed notation can take more than 300 characters for a double, hence the size.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    return text == "-0" ? "0" : text;
}

}  // namespace rm::rtd
