// Which serial device each COM number (1..16) stands for.
//
// The setting is read from the environment variable RM38_PORTS, else from
// the file "ports.conf" in the program's folder; entries look like
//   COM3=/dev/ttyUSB0        (one per line in the file; ';' or newlines in the variable)
// and lines starting with '#' are comments. Without a setting, the machine's
// serial ports are numbered COM1, COM2, ... in a stable (natural) order.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rm::link {

inline constexpr int kMaxComNumber = 16;
inline constexpr const char* kPortMapEnv = "RM38_PORTS";
inline constexpr const char* kPortMapFile = "ports.conf";

struct PortMap {
    std::array<std::string, kMaxComNumber + 1> device;  // index = COM number; [0] unused

    // The device of a COM number, or "" when none is mapped.
    std::string deviceOf(int number) const;
};

// Parses the setting text; malformed entries, numbers outside 1..16 and
// device paths that devicePathProblem (settings_file.h) refuses are ignored (their text is returned in `rejected`, for a warning).
PortMap parsePortMap(std::string_view text, std::vector<std::string>* rejected = nullptr);

// Numbers the given device paths COM1.. in natural order (ttyS2 before ttyS10).
PortMap defaultPortMap(std::vector<std::string> devices);

// The setting from the variable or the file beside the program, if any. A
// file that is not a regular file or is too large is skipped, with why in
// `problem`.
std::optional<std::string> portMapSetting(const std::string& programDir, std::string* problem = nullptr);

}  // namespace rm::link
