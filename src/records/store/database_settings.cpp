#include "database_settings.h"

#include <cstdlib>
#include <fstream>

namespace rm {

namespace {

// The password every installation's database has been made with.
constexpr std::string_view kDefaultPassword = "RopaVintQuelMasr";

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

std::string databasePassword(const std::string& programDir)
{
    if (const char* env = std::getenv(kDatabasePasswordEnv); env && *env) return env;
    if (std::ifstream in(joinPath(programDir, kDatabasePasswordFile), std::ios::binary); in) {
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) return line;
    }
    return std::string(kDefaultPassword);
}

std::string_view defaultDatabasePassword()
{
    return kDefaultPassword;
}

}  // namespace rm
