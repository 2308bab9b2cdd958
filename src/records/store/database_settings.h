// Where the backup database is and how it is unlocked.
//
// The database is the file "GW700.dll" in the program's folder, encrypted
// with a password. The password is a setting, read in this order:
//   1. the environment variable RM38_DB_PASSWORD, when set and not empty;
//   2. the first line of the file "db.key" in the program's folder, when
//      present and not empty;
//   3. the built-in default, which every installation's database is made
//      with unless one of the above says otherwise.
// The password is never shown, logged or put into an error text.
#pragma once

#include <string>
#include <string_view>

namespace rm {

inline constexpr std::string_view kDatabaseFileName = "GW700.dll";
inline constexpr const char* kDatabasePasswordEnv = "RM38_DB_PASSWORD";
inline constexpr std::string_view kDatabasePasswordFile = "db.key";

// programDir + "/GW700.dll".
std::string databasePath(const std::string& programDir);

// The password setting (see above).
std::string databasePassword(const std::string& programDir);

// The built-in default password.
std::string_view defaultDatabasePassword();

}  // namespace rm
