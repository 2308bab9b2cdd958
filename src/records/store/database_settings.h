// Where the backup database is and how it is unlocked.
//
// The database is the file "GW700.dll" in the program's folder, encrypted
// with a password. The password is a setting, read in this order:
//   1. the environment variable RM38_DB_PASSWORD, when set and not empty;
//   2. the file "db.key" in the program's folder, when present: its first
//      line that is not blank, without surrounding blanks, line ends and a
//      UTF-8 byte-order mark. A
//      db.key that is empty (or blank) or cannot be read gives no password
//      and is reported: it is never passed over for the default;
//   3. the built-in default, which every installation's database is made
//      with unless one of the above says otherwise.
// The password is never shown, logged or put into an error text.
#pragma once

#include <string>
#include <string_view>

namespace rm::records {

inline constexpr std::string_view kDatabaseFileName = "GW700.dll";
inline constexpr const char* kDatabasePasswordEnv = "RM38_DB_PASSWORD";
inline constexpr std::string_view kDatabasePasswordFile = "db.key";

// programDir + "/GW700.dll".
std::string databasePath(const std::string& programDir);

enum class KeyFileProblem {
    None,
    Empty,       // db.key holds nothing but blanks and line ends
    Unreadable,  // db.key exists but cannot be read, is no regular file or is too large
};

struct PasswordSetting {
    std::string password;  // empty when the key file has a problem
    KeyFileProblem problem = KeyFileProblem::None;
};

// The password setting (see above), with what was wrong with db.key.
PasswordSetting passwordSetting(const std::string& programDir);

// The password alone ("" when db.key is unusable).
std::string databasePassword(const std::string& programDir);

// What the operator is told about an unusable db.key; "" for None.
std::string keyFileProblemText(KeyFileProblem problem);

// The built-in default password.
std::string_view defaultDatabasePassword();

}  // namespace rm::records
