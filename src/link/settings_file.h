// Texts and files that come from outside the program (settings files beside
// it, device paths and file names written in them) are checked here before
// anything uses them.
//
//   if (auto problem = rm::link::devicePathProblem(path)) warn(*problem);
//   rm::link::SettingsFile f = rm::link::readSettingsFile(dir + "/ports.conf");
//   if (!f.problem.empty()) warn(f.problem); else if (f.text) parse(*f.text);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rm::link {

// The longest device path or file name taken from a setting, in bytes.
inline constexpr std::size_t kMaxPathBytes = 1024;
// The largest settings file read; a larger one is not a settings file.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// What is wrong with a device path ("/dev/ttyUSB0", "COM3") or a file name
// taken from a setting: empty, longer than kMaxPathBytes, or holding a NUL
// or another control character. None when it may be used.
std::optional<std::string> devicePathProblem(std::string_view path);
std::optional<std::string> fileNameProblem(std::string_view name);

struct SettingsFile {
    std::optional<std::string> text;  // the content; none when missing or refused
    std::string problem;              // why a file that is there was not read; "" otherwise
};

// Reads a settings file (a UTF-8 path) whole. Only a regular file of at
// most `maxBytes` is read: a folder, a pipe, a device (or a link to one)
// or a larger file is refused with a short line naming the file, and never
// opened, so that it cannot block or flood the reader. A missing file is
// no problem.
SettingsFile readSettingsFile(const std::string& path, std::size_t maxBytes = kMaxSettingsFileBytes);

}  // namespace rm::link
