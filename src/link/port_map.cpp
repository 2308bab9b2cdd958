/*
 * Builds the table from COM numbers to serial device paths, either from a setting text or by
 * numbering a device list in natural order. The setting comes from the environment first and from
 * the file beside the program otherwise. Parsing splits it into entries and checks each one alone,
 * so a bad entry does not affect the others. Slots that nothing fills stay empty, which lookups
 * report as no device.
 */
#include "port_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "settings_file.h"

namespace rm::link {

std::string PortMap::deviceOf(int number) const
{
    if (number < 1 || number > kMaxComNumber) return {};
    return device[static_cast<std::size_t>(number)];
}

namespace {

std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// A digit run without its leading zeros ("0" stays "0").
std::string_view significant(std::string_view digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? digits.substr(digits.size() - 1) : digits.substr(first);
}

// "ttyUSB10" -> ("ttyUSB", 10) so that numbers sort by value.
bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            // Compared as digit texts, never converted: a run may be longer
            // than any integer type holds.
            const std::string_view x = significant(std::string_view(a).substr(i, ie - i));
            const std::string_view y = significant(std::string_view(b).substr(j, je - j));
            // With leading zeros gone the longer run is the larger number, so 2 sorts before 10;
            // runs of equal length compare correctly as text.
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out here; the one with less left sorts first, "ttyS" before "ttyS1".
    return a.size() - i < b.size() - j;
}

}  // namespace

PortMap parsePortMap(std::string_view text, std::vector<std::string>* rejected)
{
    PortMap map;
    std::string entry;
    auto take = [&](const std::string& raw) {
        const std::string e = trim(raw);
        if (e.empty() || e[0] == '#') return;
        const std::size_t eq = e.find('=');
        std::string key = eq == std::string::npos ? "" : trim(e.substr(0, eq));
        const std::string path = eq == std::string::npos ? "" : trim(e.substr(eq + 1));
        // "COM3", "com3" and "3" all name the same port.
        if (key.size() > 3 && (key.compare(0, 3, "COM") == 0 || key.compare(0, 3, "com") == 0)) key = key.substr(3);
        int number = 0;
        // At most two digits are let through, so atoi cannot overflow: "COM03" is 3, but "COM003"
        // is rejected.
        const bool digits = !key.empty() && key.size() <= 2 &&
                            std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        if (digits) number = std::atoi(key.c_str());
        // A path with a NUL or a control character would reach the serial
        // driver cut short or garbled, and leave lock files no start clears.
        if (number < 1 || number > kMaxComNumber || devicePathProblem(path)) {
            if (rejected) rejected->push_back(e);
            return;
        }
        // When a number appears twice, the later entry wins.
        map.device[static_cast<std::size_t>(number)] = path;
    };
    for (char c : text) {
        if (c == '\n' || c == ';') {
            take(entry);
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    // The last entry needs no separator after it.
    take(entry);
    return map;
}

PortMap defaultPortMap(std::vector<std::string> devices)
{
    std::sort(devices.begin(), devices.end(), naturalLess);
    PortMap map;
    // Devices after the sixteenth get no number.
    for (std::size_t i = 0; i < devices.size() && i < static_cast<std::size_t>(kMaxComNumber); ++i)
        map.device[i + 1] = devices[i];
    return map;
}

std::optional<std::string> portMapSetting(const std::string& programDir, std::string* problem)
{
    // A variable that is set but empty counts as absent, and the file is read instead.
    if (const char* env = std::getenv(kPortMapEnv); env && *env) return std::string(env);
    SettingsFile file = readSettingsFile(programDir + "/" + kPortMapFile);
    if (problem) *problem = file.problem;
    return std::move(file.text);
}

}  // namespace rm::link
