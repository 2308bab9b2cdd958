/*
 * Checks texts and files from outside the program before they are used. Both name checks share
 * textProblem and differ only in the noun that leads the message. readSettingsFile narrows down in
 * order, by kind, size and then a bounded read, and a refusal at any step leaves the text unset
 * and names the file.
 */
#include "settings_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace rm::link {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> textProblem(std::string_view text, std::string_view what)
{
    if (text.empty()) return std::string(what) + "是空的";
    if (text.size() > kMaxPathBytes) return std::string(what) + "太长";
    for (const char c : text) {
        // Bytes of UTF-8 characters are 0x80 and up and pass the test below. As a signed char they
        // would be negative and count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return std::string(what) + "含有NUL字符";
        if (byte < 0x20 || byte == 0x7f) return std::string(what) + "含有控制字符";
    }
    return std::nullopt;
}

std::string nameOf(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

std::optional<std::string> devicePathProblem(std::string_view path)
{
    return textProblem(path, "设备路径");
}

std::optional<std::string> fileNameProblem(std::string_view name)
{
    return textProblem(name, "文件名");
}

SettingsFile readSettingsFile(const std::string& path, std::size_t maxBytes)
{
    // Going through char8_t makes the path read as UTF-8 on every platform instead of in the local
    // code page.
    const fs::path file(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    // Followed through links: a link to /dev/zero or to a pipe is refused
    // as what it points at.
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_regular_file(status)) return {std::nullopt, nameOf(file) + "不是普通文件，已跳过。"};
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > maxBytes) return {std::nullopt, nameOf(file) + "太大，已跳过。"};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {std::nullopt, nameOf(file) + "无法读取，已跳过。"};
    // At most one byte past the bound, in case the file grew meanwhile.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Asking for one byte too many ends an ordinary read with eofbit and failbit set, so only
    // bad() marks a real failure.
    if (in.bad()) return {std::nullopt, nameOf(file) + "无法读取，已跳过。"};
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxBytes) return {std::nullopt, nameOf(file) + "太大，已跳过。"};
    return {std::move(text), {}};
}

}  // namespace rm::link
