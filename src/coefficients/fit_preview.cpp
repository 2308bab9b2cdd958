/*
 * Predicts the chip's output from its register codes instead of from the fitted real numbers, so
 * rounding and leftover register contents show up in the result. A 256-byte image is first
 * unpacked into a PreviewRegisters, which the other functions take as their only source of
 * register values. The coefficient codes are decoded to real numbers, run through the compensation
 * chain for each point, then clamped, scaled and compared with the standard. Nothing here touches
 * the link or keeps state between calls.
 */
#include "fit_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/registers.h"
#include "board/targets.h"
#include "coefficient_codec.h"

namespace rm::coefficients {

namespace {

using board::kFullCode;
using board::kScaleUnit;
// Must equal the reference temperature used by the fit, because the CT and STC terms count from
// it.
constexpr double kReferenceTemperature = 25.0;

// The byte at the lowest address is the most significant: 07 A1 20 gives 0x07A120 = 500000. The
// caller must keep at + bytes within 256.
std::uint32_t bigEndian(std::span<const std::uint8_t, 256> image, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | image[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

PreviewRegisters previewRegisters(std::span<const std::uint8_t, 256> image)
{
    PreviewRegisters r;
    const auto fields = coefficientFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        r.coefficientCodes[i] = static_cast<std::uint16_t>(bigEndian(image, fields[i].address, 2));
    r.gainExponent = image[board::addr::DIGITAL_GAIN] >> 6;
    r.preOffset = board::signedWord(bigEndian(image, board::addr::PRE_OFFSET, 3));
    // The cast restores the sign: 0xF000 becomes -4096, that is q = -0.0625. S below is left
    // unsigned.
    r.preGain = static_cast<std::int16_t>(bigEndian(image, board::addr::PRE_GAIN, 2));
    r.outOffset = image[board::addr::OUT_OFFSET];
    r.offCode = board::signedWord(bigEndian(image, board::addr::OFF, 3));
    r.sCode = bigEndian(image, board::addr::S, 3);
    r.clampHigh = image[board::addr::CLAMPH];
    r.clampLow = image[board::addr::CLAMPL];
    return r;
}

std::array<double, 8> decodedCoefficients(const PreviewRegisters& registers)
{
    std::array<double, 8> values{};
    const auto fields = coefficientFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::uint16_t code = registers.coefficientCodes[i];
        // The field decides how the top bit reads: 0xFC00 in a signed field is -1024, which with
        // shift 15 gives -0.03125, while 0x8000 in an unsigned one is 32768, giving 1.0.
        const double raw = fields[i].isUnsigned ? code : static_cast<std::int16_t>(code);
        values[i] = std::ldexp(raw, -fields[i].shift);
    }
    return values;
}

std::vector<RegisterValue> writtenRegisters(const PreviewRegisters& r)
{
    std::vector<RegisterValue> out;
    const auto fields = coefficientFields();
    const std::array<double, 8> values = decodedCoefficients(r);
    for (std::size_t i = 0; i < fields.size(); ++i)
        out.push_back({fields[i].name, fields[i].address, r.coefficientCodes[i], values[i]});
    // Signed members are turned back into bare register contents. Without the mask, or the 16-bit
    // cast in the next entry, a negative value would carry its sign bits above the register's
    // width: PRE_GAIN -4096 must be listed as 0xF000, not 0xFFFFF000.
    out.push_back({"PRE_OFFSET", board::addr::PRE_OFFSET, static_cast<std::uint32_t>(r.preOffset) & 0xFFFFFFu, double(r.preOffset)});
    out.push_back({"PRE_GAIN", board::addr::PRE_GAIN, static_cast<std::uint16_t>(r.preGain), r.preGain / kScaleUnit});
    out.push_back({"GIG_GAIN", board::addr::DIGITAL_GAIN, static_cast<std::uint32_t>(r.gainExponent), std::ldexp(1.0, r.gainExponent)});
    out.push_back({"OUT_OFFSET", board::addr::OUT_OFFSET, r.outOffset, board::outOffsetValue(r.outOffset)});
    const std::uint32_t offCode = board::wordCode(r.offCode);
    out.push_back({"OFF", board::addr::OFF, offCode, board::offValue(offCode)});
    out.push_back({"S", board::addr::S, r.sCode, board::scaleValue(r.sCode)});
    out.push_back({"CLAMPH", board::addr::CLAMPH, r.clampHigh, board::clampHighFraction(r.clampHigh)});
    out.push_back({"CLAMPL", board::addr::CLAMPL, r.clampLow, board::clampLowFraction(r.clampLow)});
    return out;
}

// Decodes the coefficients anew on each call. The result is not clamped and may lie outside 0..1;
// previewFit needs it so to tell whether a clamp acted.
double compensatedFraction(const PreviewRegisters& registers, std::int32_t padc, double temperature)
{
    const std::array<double, 8> c = decodedCoefficients(registers);
    const double q = registers.preGain / kScaleUnit;
    const double x = std::ldexp(1.0, registers.gainExponent) * (1.0 + q) *
                     (static_cast<double>(padc) - registers.preOffset) / kFullCode;
    const double dT = temperature - kReferenceTemperature;
    const double offset = c[OFFSET] + c[CT1] * dT + c[CT2] * dT * dT;
    const double gain = c[SENS] + c[STC1] * dT + c[STC2] * dT * dT;
    const double p = (x - offset) * gain;
    const double y = p + c[KS] * p * p + c[KS3] * p * p * p;
    // The fit aimed at the target less this offset, so it is added back before range migration.
    const double w = y + board::outOffsetValue(registers.outOffset);
    const double s = board::scaleValue(registers.sCode);
    const double off = registers.offCode / kFullCode;
    // OFF is subtracted before scaling: w = 0.625, OFF = 0.25 and S = 2 give 0.75.
    return s * (w - off);
}

FitPreview previewFit(const PreviewRegisters& registers, std::span<const PreviewPoint> points, double fullScale,
                      double span, double tolerancePercent)
{
    const double low = board::clampLowFraction(registers.clampLow);
    const double high = board::clampHighFraction(registers.clampHigh);
    const double q = registers.preGain / kScaleUnit;

    FitPreview preview;
    preview.tolerancePercent = tolerancePercent;
    for (const PreviewPoint& point : points) {
        PredictedPoint p;
        // The same expression as x in compensatedFraction, repeated to report it; a change to one
        // must be made in the other.
        p.input = std::ldexp(1.0, registers.gainExponent) * (1.0 + q) *
                  (static_cast<double>(point.padc) - registers.preOffset) / kFullCode;
        const double f = compensatedFraction(registers, point.padc, point.temperature);
        // The high clamp is applied last, so it wins when the two cross: f = 0.5 with low 0.6 and
        // high 0.4 gives 0.4.
        p.fraction = std::min(std::max(f, low), high);
        // Exact comparison works because min and max hand back one of their arguments unaltered; a
        // value exactly on a clamp does not count as clamped.
        p.clamped = p.fraction != f;
        p.output = p.fraction * fullScale;
        p.errorPercent = span > 0.0 ? board::spanErrorPercent(p.output, point.standard, span)
                                    : std::numeric_limits<double>::infinity();
        // The absolute value lets a low output count as well: -0.08 outweighs +0.05. One infinite
        // error makes the worst error infinite.
        preview.worstErrorPercent = std::max(preview.worstErrorPercent, std::fabs(p.errorPercent));
        preview.points.push_back(p);
    }
    // With no points the worst error is still 0 and would pass, hence the check for an empty list.
    preview.withinTolerance = !points.empty() && preview.worstErrorPercent <= tolerancePercent;
    return preview;
}

}  // namespace rm::coefficients
