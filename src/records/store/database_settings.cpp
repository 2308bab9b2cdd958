#include "database_settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace rm::records {

namespace {

// The password every installation's database has been made with.
constexpr std::string_view kDefaultPassword = "RopaVintQuelMasr";
// No password is this long; a larger db.key is something else.
constexpr std::uintmax_t kMaxKeyFileBytes = 4096;

std::string joinPath(const std::string& dir, std::string_view name)
{
    if (dir.empty()) return std::string(name);
    std::string path = dir;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += name;
    return path;
}

}  // namespace

std::string databasePath(const std::string& programDir)
{
    return joinPath(programDir, kDatabaseFileName);
}

namespace {

std::string_view trimmed(std::string_view s)
{
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

PasswordSetting passwordSetting(const std::string& programDir)
{
    if (const char* env = std::getenv(kDatabasePasswordEnv); env && *env) return {env, KeyFileProblem::None};
    // The folder's name is UTF-8: as a path of char8_t it reaches Windows'
    // wide file functions intact (a narrow name goes through the ANSI code page).
    const std::string keyName = joinPath(programDir, kDatabasePasswordFile);
    const std::filesystem::path keyFile(std::u8string(keyName.begin(), keyName.end()));
    std::error_code ec;
    if (!std::filesystem::exists(keyFile, ec)) return {std::string(kDefaultPassword), KeyFileProblem::None};

    // Only a regular file of a password's size is read: a folder, a pipe
    // (which would block the start) or a device is not a key file.
    if (!std::filesystem::is_regular_file(keyFile, ec)) return {{}, KeyFileProblem::Unreadable};
    const std::uintmax_t size = std::filesystem::file_size(keyFile, ec);
    if (ec || size > kMaxKeyFileBytes) return {{}, KeyFileProblem::Unreadable};
    std::ifstream in(keyFile, std::ios::binary);
    if (!in) return {{}, KeyFileProblem::Unreadable};
    std::string content(static_cast<std::size_t>(size), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) return {{}, KeyFileProblem::Unreadable};
    content.resize(static_cast<std::size_t>(in.gcount()));
    // The first line that is not blank, without its surrounding blanks and
    // without the byte-order mark Windows editors put before UTF-8 text.
    std::string_view all = content;
    if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
    const std::string_view text = trimmed(all);
    const std::string_view line = trimmed(text.substr(0, text.find_first_of("\r\n")));
    if (line.empty()) return {{}, KeyFileProblem::Empty};
    return {std::string(line), KeyFileProblem::None};
}

std::string databasePassword(const std::string& programDir)
{
    return passwordSetting(programDir).password;
}

std::string keyFileProblemText(KeyFileProblem problem)
{
    switch (problem) {
    case KeyFileProblem::Empty: return "密码文件" + std::string(kDatabasePasswordFile) + "是空的。";
    case KeyFileProblem::Unreadable: return "无法读取密码文件" + std::string(kDatabasePasswordFile) + "。";
    case KeyFileProblem::None: break;
    }
    return {};
}

std::string_view defaultDatabasePassword()
{
    return kDefaultPassword;
}

}  // namespace rm::records
