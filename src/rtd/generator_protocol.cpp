/*
 * Cuts the value out of a generator reply and writes numbers in the signed, zero-padded form that
 * the set commands carry. Nothing is kept between calls, so replyEnded can be asked again as the
 * collected text grows.
 */
#include "rtd/generator_protocol.h"

#include <cmath>

#include "link/numtext.h"

namespace rm::rtd {

std::string generatorReply(std::string_view collected)
{
    // The lengths are unsigned, so without this exit the subtraction below would wrap on a shorter
    // text.
    if (collected.size() <= kReplyHeader + kReplyTrailer) return {};
    return std::string(collected.substr(kReplyHeader, collected.size() - kReplyHeader - kReplyTrailer));
}

bool replyEnded(std::string_view collected) { return collected.find("\r\n") != std::string_view::npos; }

namespace {

// Whole digits and decimals of a format behind a sign: "+" for values
// from 0 up, "-" below 0 (a value that rounds to 0 counts as 0).
std::string patterned(double value, int wholeDigits, int decimals)
{
    std::string digits = link::fixedText(std::fabs(value), decimals);
    const std::size_t point = digits.find('.');
    const std::size_t whole = point == std::string::npos ? digits.size() : point;
    // Only pads, never cuts: 12345.6 as Ohms becomes +12345.60.
    if (whole < static_cast<std::size_t>(wholeDigits))
        digits.insert(0, static_cast<std::size_t>(wholeDigits) - whole, '0');
    // The sign is decided on the rounded digits: -0.04 at one decimal gives +00000.0.
    const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
    return (negative ? "-" : "+") + digits;
}

}  // namespace

std::string formatValue(std::string_view value, ValueFormat format)
{
    if (!link::isNumeric(value)) return std::string(value);
    const double v = link::readNumber(value);
    switch (format) {
    case ValueFormat::Ohms: return patterned(v, 4, 2);
    case ValueFormat::KiloOhms: return patterned(v, 2, 4);
    case ValueFormat::Temperature: return patterned(v, 5, 1);
    }
    return std::string(value);
}

}  // namespace rm::rtd
