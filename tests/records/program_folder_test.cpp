// A program folder whose name is not ASCII (stations name folders in
// Chinese): the settings beside the program are found through UTF-8 paths,
// which Windows does not take from a narrow file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
