/*
 * Converts line settings between text and LineSettings. Parsing splits at commas, then checks the
 * fields in order and gives up at the first bad one, so a caller never receives partly filled
 * settings.
 */
#include "serial_device.h"

#include <charconv>

namespace rmsim {
namespace {

std::optional<int> wholeField(std::string_view text)
{
    int v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end check rejects "9600x"; a
    // number too large for int fails through ec.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<LineSettings> parseLineSettings(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (true) {
        const auto comma = text.find(',');
        // Without a comma, substr takes the rest. Empty text thus gives one empty field, which
        // wholeField rejects.
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (parts.size() != 1 && parts.size() != 4) return std::nullopt;
    LineSettings line;
    const auto baud = wholeField(parts[0]);
    if (!baud || *baud <= 0) return std::nullopt;
    line.baud = *baud;
    if (parts.size() == 1) return line;
    if (parts[1].size() != 1) return std::nullopt;
    // Setting bit 0x20 turns 'N' (0x4E) into 'n' (0x6E).
    const char parity = static_cast<char>(parts[1][0] | 0x20);  // lower case
    if (std::string_view("neoms").find(parity) == std::string_view::npos) return std::nullopt;
    line.parity = parity;
    const auto data = wholeField(parts[2]);
    const auto stop = wholeField(parts[3]);
    if (!data || *data < 5 || *data > 8 || !stop || *stop < 1 || *stop > 2) return std::nullopt;
    line.dataBits = *data;
    line.stopBits = *stop;
    return line;
}

std::string lineSettingsText(const LineSettings& line)
{
    return std::to_string(line.baud) + "," + line.parity + "," + std::to_string(line.dataBits) + "," +
           std::to_string(line.stopBits);
}

}  // namespace rmsim
