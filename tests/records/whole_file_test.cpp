// Files written for the user: whole under a name of their own, or nothing
// at all (no temporary file left behind either).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "records/whole_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using rm::records::WrittenFile;

std::string utf8(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path fromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string contentOf(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.insert(utf8(e.path().filename()));
    return names;
}

// Written as a full disk writes: half the bytes, then a failure.
bool halfThenFull(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    return false;
}

// The same name again and again (two exports in one second): each write
// has a file of its own, whole, and a file already there keeps its bytes.
TEST(WholeFile, TheSameNameGivesNumberedFilesEachWhole)
{
    TempFolder base;
    const fs::path folder = base.path() / u8"报表";
    fs::create_directory(folder);
    std::ofstream(folder / "history_20261213-173005.csv", std::ios::binary) << "earlier";

    std::vector<std::string> written;
    for (const char* bytes : {"first\r\n", "second\r\n", "third\r\n"}) {
        const WrittenFile f = rm::records::writeNewFile(utf8(folder), "history_20261213-173005", ".csv", bytes);
        ASSERT_TRUE(f.ok) << f.failure;
        EXPECT_EQ(contentOf(fromUtf8(f.path)), bytes);
        written.push_back(utf8(fromUtf8(f.path).filename()));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"history_20261213-173005_2.csv", "history_20261213-173005_3.csv",
                                                 "history_20261213-173005_4.csv"}));
    EXPECT_EQ(contentOf(folder / "history_20261213-173005.csv"), "earlier");
    EXPECT_EQ(namesIn(folder).size(), 4u) << "no temporary file left";

    // A folder that is not there yet is made.
    const WrittenFile deeper = rm::records::writeNewFile(utf8(folder / "a" / "b"), "r", ".pdf", "%PDF");
    ASSERT_TRUE(deeper.ok) << deeper.failure;
    EXPECT_EQ(namesIn(folder / "a" / "b"), std::set<std::string>{"r.pdf"});
}

// A write that fails leaves nothing under the final name, no temporary
// file, and says why.
TEST(WholeFile, AFailedWriteLeavesNoFile)
{
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& base)> folder;  // prepares and names the folder
        rm::records::FileFiller fill;
        const char* failure;  // how the failure begins
    };
    const Case cases[] = {
        {"the disk fills half way", [](const fs::path& b) { return b / "reports"; }, halfThenFull, "文件无法写入："},
        {"the folder's place holds a file",
         [](const fs::path& b) {
             std::ofstream(b / "reports") << "a file";
             return b / "reports" / "more";
         },
         rm::records::fillFile, "文件夹无法创建："},
        {"every numbered name is taken",
         [](const fs::path& b) {
             fs::create_directory(b / "reports");
             std::ofstream(b / "reports" / "x.csv");
             for (int n = 2; n <= rm::records::kMaxSameNameFiles; ++n)
                 std::ofstream(b / "reports" / ("x_" + std::to_string(n) + ".csv"));
             return b / "reports";
         },
         rm::records::fillFile, "同名文件过多："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder base;
        const fs::path folder = c.folder(base.path());
        const std::set<std::string> before = namesIn(folder);
        const WrittenFile f = rm::records::writeNewFile(utf8(folder), "x", ".csv", "编号,芯片ID\r\n7,1A2B3C4D\r\n", c.fill);
        EXPECT_FALSE(f.ok);
        EXPECT_TRUE(f.path.empty());
        EXPECT_EQ(f.failure.rfind(c.failure, 0), 0u) << f.failure;
        EXPECT_EQ(namesIn(folder), before);
        EXPECT_EQ(contentOf(folder / "x.csv"), "");
    }
}

// A settings file is replaced only by a whole one.
TEST(WholeFile, ReplacingKeepsTheOldFileUntilTheNewOneIsWhole)
{
    TempFolder base;
    const fs::path file = base.path() / "quality.ini";
    std::ofstream(file, std::ios::binary) << "tolerance=0.05\n";
    EXPECT_FALSE(rm::records::replaceFile(utf8(file), "tolerance=0.2\n", halfThenFull));
    EXPECT_EQ(contentOf(file), "tolerance=0.05\n");
    EXPECT_TRUE(rm::records::replaceFile(utf8(file), "tolerance=0.2\n"));
    EXPECT_EQ(contentOf(file), "tolerance=0.2\n");
    EXPECT_EQ(namesIn(base.path()), std::set<std::string>{"quality.ini"});
}

}  // namespace
