#include <gtest/gtest.h>

#include "link/port_map.h"

TEST(PortMap, SettingText)
{
    std::vector<std::string> rejected;
    const rm::PortMap map =
        rm::parsePortMap("# bench 2\nCOM3=/dev/ttyUSB0\n 7 = /dev/pts/9 ;COM17=/dev/x;COMx=/dev/y;COM1=\n", &rejected);
    EXPECT_EQ(map.deviceOf(3), "/dev/ttyUSB0");
    EXPECT_EQ(map.deviceOf(7), "/dev/pts/9");
    EXPECT_EQ(map.deviceOf(1), "");
    EXPECT_EQ(map.deviceOf(17), "");
    EXPECT_EQ(rejected.size(), 3u);
}

TEST(PortMap, DefaultNumbersDevicesInNaturalOrder)
{
    const rm::PortMap map = rm::defaultPortMap({"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyACM0"});
    EXPECT_EQ(map.deviceOf(1), "/dev/ttyACM0");
    EXPECT_EQ(map.deviceOf(2), "/dev/ttyS2");
    EXPECT_EQ(map.deviceOf(3), "/dev/ttyS10");
    EXPECT_EQ(map.deviceOf(4), "/dev/ttyUSB0");
    EXPECT_EQ(map.deviceOf(5), "");
}
