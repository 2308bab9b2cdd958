/*
 * Checks how COM numbers are tied to device paths, from a setting text or from a plain list of
 * devices. The parser must keep good entries and report bad ones, and the default numbering must
 * follow natural order. The last test reads the setting back from a real file, with the
 * environment variable removed so that it cannot supply the text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "link/port_map.h"
#include "records/scoped_env.h"
#include "records/temp_folder.h"

TEST(PortMap, SettingText)
{
    std::vector<std::string> rejected;
    const rm::link::PortMap map =
        rm::link::parsePortMap("# bench 2\nCOM3=/dev/ttyUSB0\n 7 = /dev/pts/9 ;COM17=/dev/x;COMx=/dev/y;COM1=\n", &rejected);
    EXPECT_EQ(map.deviceOf(3), "/dev/ttyUSB0");
    EXPECT_EQ(map.deviceOf(7), "/dev/pts/9");
    EXPECT_EQ(map.deviceOf(1), "");
    EXPECT_EQ(map.deviceOf(17), "");
    // The three rejects are the number 17, the non-number x and the entry with no device. Comments
    // are not counted.
    EXPECT_EQ(rejected.size(), 3u);
}

TEST(PortMap, DefaultNumbersDevicesInNaturalOrder)
{
    // Names compare as text up to a digit run, then by value, so S2 precedes S10.
    const rm::link::PortMap map = rm::link::defaultPortMap({"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyACM0"});
    EXPECT_EQ(map.deviceOf(1), "/dev/ttyACM0");
    EXPECT_EQ(map.deviceOf(2), "/dev/ttyS2");
    EXPECT_EQ(map.deviceOf(3), "/dev/ttyS10");
    EXPECT_EQ(map.deviceOf(4), "/dev/ttyUSB0");
    EXPECT_EQ(map.deviceOf(5), "");
}

TEST(PortMap, DigitRunsOfAnyLengthCompareByValue)
{
    // Runs far beyond any integer type, and leading zeros, sort by value
    // without stopping the program.
    const rm::link::PortMap map = rm::link::defaultPortMap({"/dev/ttyS123456789012345678901234567890", "/dev/ttyS99999999999999999999",
                                                "/dev/ttyS007", "/dev/ttyS2", "/dev/ttyS00000000000000000000000000001"});
    EXPECT_EQ(map.deviceOf(1), "/dev/ttyS00000000000000000000000000001");
    EXPECT_EQ(map.deviceOf(2), "/dev/ttyS2");
    EXPECT_EQ(map.deviceOf(3), "/dev/ttyS007");
    EXPECT_EQ(map.deviceOf(4), "/dev/ttyS99999999999999999999");
    EXPECT_EQ(map.deviceOf(5), "/dev/ttyS123456789012345678901234567890");
}

// Stations name the program's folder in Chinese: the setting file is found
// through its UTF-8 path, which Windows does not take from a narrow name.
TEST(PortMap, SettingFileInAFolderNamedInChinese)
{
    TempFolder base;
    const std::filesystem::path folder = base.path() / std::u8string(u8"校准软件 RM38");
    std::filesystem::create_directory(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read; binary mode keeps the newline unchanged.
    std::ofstream(folder / rm::link::kPortMapFile, std::ios::binary) << "COM3=/dev/ttyUSB0\n";
    const std::u8string utf8 = folder.u8string();

    ScopedEnv noVariable(rm::link::kPortMapEnv, std::nullopt);
    EXPECT_EQ(rm::link::portMapSetting(std::string(utf8.begin(), utf8.end())), "COM3=/dev/ttyUSB0\n");
}
