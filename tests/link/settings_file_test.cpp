// Settings files and the paths written in them come from outside: odd files
// in their place are skipped without blocking or flooding the start, and a
// device path with a NUL or a control character is never used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "link/port_map.h"
#include "link/settings_file.h"
#include "records/scoped_env.h"
#include "records/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(DevicePath, NulControlCharactersAndLengthAreRefused)
{
    const struct {
        std::string path;
        bool usable;
    } cases[] = {
        {"/dev/ttyUSB0", true},
        {"COM3", true},
        {"/dev/serial/by-id/usb-FTDI_串口-if00", true},
        {std::string(rm::link::kMaxPathBytes, 'a'), true},
        {"", false},
        {"/dev/ttyUSB0\0/x"s, false},
        {"/dev/tty\tUSB0", false},
        {"/dev/tty\x1b[2J", false},
        {"/dev/tty\x7f", false},
        {std::string(rm::link::kMaxPathBytes + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!rm::link::devicePathProblem(c.path), c.usable) << c.path.size();
        EXPECT_EQ(!rm::link::fileNameProblem(c.path), c.usable) << c.path.size();
    }
}

TEST(DevicePath, APortMapEntryWithANulOrControlCharacterIsRejected)
{
    std::vector<std::string> rejected;
    const rm::link::PortMap map =
        rm::link::parsePortMap("COM3=/dev/ttyUSB0\0junk\nCOM4=/dev/tty\x01S4\nCOM5=/dev/ttyS5\n"s, &rejected);
    EXPECT_EQ(map.deviceOf(3), "");
    EXPECT_EQ(map.deviceOf(4), "");
    EXPECT_EQ(map.deviceOf(5), "/dev/ttyS5");
    EXPECT_EQ(rejected.size(), 2u);
}

// What stands in the place of ports.conf decides whether it is read: only a
// regular file within the bound; the others are named and skipped at once.
TEST(SettingsFile, OnlyARegularFileOfBoundedSizeIsRead)
{
    TempFolder dir;
    ScopedEnv noVariable(rm::link::kPortMapEnv, std::nullopt);
    const std::string conf = dir.file(rm::link::kPortMapFile);
    const struct {
        const char* what;
        std::function<void()> make;
        bool read;
    } cases[] = {
        {"regular file", [&] { std::ofstream(conf) << "COM3=/dev/ttyUSB0\n"; }, true},
        {"folder", [&] { fs::create_directory(conf); }, false},
        {"pipe", [&] { ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", conf); }, false},
        {"file past the bound",
         [&] { std::ofstream(conf) << std::string(rm::link::kMaxSettingsFileBytes + 1, '#'); }, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(conf);
        c.make();
        std::string problem;
        const std::optional<std::string> setting = rm::link::portMapSetting(dir.str(), &problem);
        EXPECT_EQ(setting.has_value(), c.read) << c.what;
        EXPECT_EQ(problem.empty(), c.read) << c.what;
        if (!c.read) {
            EXPECT_EQ(problem.rfind("ports.conf", 0), 0u) << c.what << ": " << problem;
        }
    }
    fs::remove_all(conf);
    std::string problem;
    EXPECT_FALSE(rm::link::portMapSetting(dir.str(), &problem));
    EXPECT_EQ(problem, "") << "a missing file is no problem";
}

}  // namespace
