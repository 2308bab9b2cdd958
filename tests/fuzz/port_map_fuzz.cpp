// The port map on any setting text and any list of device names: entries
// land on COM1..COM16 with trimmed, non-empty device paths free of NUL and
// control characters and within the length bound, everything else is
// rejected, and numbering the machine's devices keeps each name once.
//
// Input: the text is read both as a setting ("COM3=/dev/ttyUSB0" entries
// separated by line breaks or ';') and, split at line breaks, as the
// machine's device names.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "link/port_map.h"
#include "link/settings_file.h"

namespace {

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> rejected;
    const rm::link::PortMap map = rm::link::parsePortMap(text, &rejected);
    FUZZ_CHECK(map.deviceOf(0).empty() && map.deviceOf(rm::link::kMaxComNumber + 1).empty() && map.deviceOf(-1).empty());
    for (int n = 1; n <= rm::link::kMaxComNumber; ++n) {
        const std::string device = map.deviceOf(n);
        if (device.empty()) continue;
        FUZZ_CHECK(device.find_first_of("\n;") == std::string::npos);
        FUZZ_CHECK(!isBlank(device.front()) && !isBlank(device.back()));
        FUZZ_CHECK(!rm::link::devicePathProblem(device));
        FUZZ_CHECK(device.size() <= rm::link::kMaxPathBytes);
        FUZZ_CHECK(std::none_of(device.begin(), device.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        }));
        FUZZ_CHECK(text.find(device) != std::string_view::npos);
    }
    for (const std::string& entry : rejected) FUZZ_CHECK(!entry.empty() && entry[0] != '#');

    std::vector<std::string> devices;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        devices.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    const rm::link::PortMap numbered = rm::link::defaultPortMap(devices);
    // COM1.. take the first names in order; every name given appears at
    // most as often as given.
    const std::size_t taken = std::min<std::size_t>(devices.size(), rm::link::kMaxComNumber);
    std::vector<std::string> mapped;
    for (std::size_t n = 1; n <= taken; ++n) mapped.push_back(numbered.deviceOf(static_cast<int>(n)));
    for (std::size_t n = taken + 1; n <= rm::link::kMaxComNumber; ++n) FUZZ_CHECK(numbered.deviceOf(static_cast<int>(n)).empty());
    std::vector<std::string> given = devices;
    std::sort(given.begin(), given.end());
    std::sort(mapped.begin(), mapped.end());
    FUZZ_CHECK(std::includes(given.begin(), given.end(), mapped.begin(), mapped.end()));
    if (devices.size() <= rm::link::kMaxComNumber) FUZZ_CHECK(mapped == given);
    return 0;
}
