// Finding the debugging tool: which COM numbers can be opened, and which of
// them answers "VER" with the expected identity.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/clock.h"
#include "tool_link.h"

namespace rm::link {

inline constexpr int kFirstToolPort = 1;
inline constexpr int kLastToolPort = 15;
inline constexpr const char* kToolPortSettings = "38400,n,8,1";
inline constexpr const char* kToolVersion = "RM38V1.04";
inline constexpr int kVersionLimitMs = 400;
inline constexpr int kSettleBeforeVersionMs = 100;

// Port list entry text: "COM" + "0" + number (COM01 .. COM09, COM010 .. COM015).
std::string portEntryText(int number);
// The number of an entry: the decimal value of its last two characters.
int portEntryNumber(const std::string& entry);

// Tries to open each port 1..15 and closes it again; the numbers that opened,
// in ascending order. The port is left closed.
std::vector<int> scanPorts(services::SerialPort& port);

// Points the tool port at a COM number with the tool's settings and opens it.
// Returns whether it opened.
bool selectToolPort(services::SerialPort& port, int number);

// Asks each listed port in turn for the tool's version (after a 100 ms settle)
// and stops at the first that answers "RM38V1.04"; that port stays open.
struct ToolFound {
    int number;
    std::string version;
};
std::optional<ToolFound> findTool(ToolLink& link, services::SerialPort& port, services::Clock& clock, const std::vector<int>& ports);

}  // namespace rm::link
