// A program folder whose name is not ASCII (stations name folders in
// Chinese): the settings beside the program are found through UTF-8 paths,
// which Windows does not take from a narrow file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "records/store/database_settings.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace {

TEST(ProgramFolder, TheKeyFileIsReadFromAFolderNamedInChinese)
{
    TempFolder base;
    const std::u8string name = u8"校准软件 RM38";
    const std::filesystem::path folder = base.path() / name;
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "db.key", std::ios::binary) << "站点密码\r\n";
    const std::u8string utf8 = folder.u8string();
    const std::string dir(utf8.begin(), utf8.end());

    ScopedEnv noVariable(rm::records::kDatabasePasswordEnv, std::nullopt);
    const rm::records::PasswordSetting setting = rm::records::passwordSetting(dir);
    EXPECT_EQ(setting.problem, rm::records::KeyFileProblem::None);
    EXPECT_EQ(setting.password, "站点密码");
}

// db.key as editors save it reads as the password it holds; what is not a
// regular file of a password's size gives no password, at once.
TEST(ProgramFolder, TheKeyFileAsEditorsSaveItAndOddFilesInItsPlace)
{
    TempFolder dir;
    const std::filesystem::path key = dir.path() / "db.key";
    ScopedEnv noVariable(rm::records::kDatabasePasswordEnv, std::nullopt);
    const struct {
        const char* what;
        std::function<void()> make;
        rm::records::KeyFileProblem problem;
        const char* password;
    } cases[] = {
        {"UTF-8 with a byte-order mark", [&] { std::ofstream(key, std::ios::binary) << "\xEF\xBB\xBF站点密码"; },
         rm::records::KeyFileProblem::None, "站点密码"},
        {"mark and CR LF", [&] { std::ofstream(key, std::ios::binary) << "\xEF\xBB\xBFpass word\r\n"; },
         rm::records::KeyFileProblem::None, "pass word"},
        {"a lone LF", [&] { std::ofstream(key, std::ios::binary) << "secret\n"; }, rm::records::KeyFileProblem::None,
         "secret"},
        {"only a mark", [&] { std::ofstream(key, std::ios::binary) << "\xEF\xBB\xBF\r\n"; },
         rm::records::KeyFileProblem::Empty, ""},
        {"a folder", [&] { std::filesystem::create_directory(key); }, rm::records::KeyFileProblem::Unreadable, ""},
        {"far too large", [&] { std::ofstream(key, std::ios::binary) << std::string(1 << 20, 'k'); },
         rm::records::KeyFileProblem::Unreadable, ""},
#ifndef _WIN32
        {"a pipe", [&] { ASSERT_EQ(mkfifo(key.c_str(), 0600), 0); }, rm::records::KeyFileProblem::Unreadable, ""},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", key); },
         rm::records::KeyFileProblem::Unreadable, ""},
#endif
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(key);
        c.make();
        const rm::records::PasswordSetting setting = rm::records::passwordSetting(dir.str());
        EXPECT_EQ(setting.problem, c.problem) << c.what;
        EXPECT_EQ(setting.password, c.password) << c.what;
    }
}

}  // namespace
