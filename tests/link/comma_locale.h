// A locale whose decimal separator is a comma (de_DE.UTF-8), for checking
// that numbers never follow the user's locale. When the machine has none,
// one is compiled with localedef into a temporary folder that LOCPATH
// points to.
//
//   const std::string name = rmtest::commaLocale();
//   if (name.empty()) GTEST_SKIP() << rmtest::kNoCommaLocale;
//   rmtest::NumericLocale scoped(name);      // until the end of the scope
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace rmtest {

inline constexpr const char* kNoCommaLocale =
    "no comma-decimal locale: de_DE.UTF-8 is not installed and localedef could not make it";
inline constexpr const char* kCommaLocaleName = "de_DE.UTF-8";

// Whether `name` can be set and gives "," as the decimal point.
inline bool givesComma(const std::string& name)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    bool comma = false;
    if (std::setlocale(LC_NUMERIC, name.c_str())) comma = std::localeconv()->decimal_point == std::string(",");
    std::setlocale(LC_NUMERIC, before.c_str());
    return comma;
}

// The name of a comma-decimal locale ready to use, or "" when none can be had.
inline std::string commaLocale()
{
    static const std::string name = [] {
        if (givesComma(kCommaLocaleName)) return std::string(kCommaLocaleName);
#if defined(__unix__)
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / "rm38-comma-locale";
        std::filesystem::create_directories(dir, ec);
        if (!std::filesystem::exists(dir / kCommaLocaleName, ec)) {
            const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / kCommaLocaleName).string() +
                                        "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == -1) return std::string();
        }
        ::setenv("LOCPATH", dir.c_str(), 1);
        if (givesComma(kCommaLocaleName)) return std::string(kCommaLocaleName);
        ::unsetenv("LOCPATH");
#endif
        return std::string();
    }();
    return name;
}

// Sets the numeric locale for a scope and puts the old one back.
class NumericLocale {
public:
    explicit NumericLocale(const std::string& name) : before_(std::setlocale(LC_NUMERIC, nullptr))
    {
        std::setlocale(LC_NUMERIC, name.c_str());
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, before_.c_str()); }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;

private:
    std::string before_;
};

}  // namespace rmtest
