// File names inside the program's folder. Paths travel as UTF-8 texts;
// these helpers convert at the file-system boundary, so a folder with
// Chinese characters works on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rm::shell {

inline std::filesystem::path utf8Path(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Text(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// The file `name` in the folder `dir`.
inline std::string fileInFolder(std::string_view dir, std::string_view name)
{
    return utf8Text(utf8Path(dir) / utf8Path(name));
}

}  // namespace rm::shell
