// A pressure transmitter calibrated from start to finish on the simulated
// bench: activation, the settings, each point collected at the pressure the
// bench applies, "计算写入"; then the chip restarts from its EEPROM and its
// output is compared with the line through the output end values.
//
// "应用设置" and "数据固化" are built apart: their effect is made here by the
// link writes of BoardRig::applySettings and by StandInBurn, which stores
// the chip's registers in its EEPROM as a finished burn does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board_rig.h"
#include "coefficients/coefficient_write.h"

namespace {

struct Case {
    const char* name;
    int points;
    double atPoints;  // max error allowed, % of the 16 mA span
    double between;
};

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, CurrentOutputAfterARestartFromTheEeprom)
{
    rmtest::BoardRig rig;
    const rmsim::SensorTraits& sensor = rig.sim().sensor();
    rig.collect(GetParam().points);
    rig.compute();
    ASSERT_EQ(rig.bench.status(), rm::coefficients::kStatusDone);
    ASSERT_EQ(rig.burn->calls, 1);

    // The chip restarts from what the burn stored (CHIP_STATE 0x24).
    for (int a = 0x80; a <= 0xFF; ++a) rig.chip().poke(a, 0);
    rig.bench.image().put(rig.bench.link(), 0x00, 0x24);
    rig.bench.loop.advance(500);
    EXPECT_EQ(rig.chip().peek(0xAF) << 8 | rig.chip().peek(0xB0), rig.bench.image().u16(0xAF)) << "reloaded";

    constexpr double kFs = 16.0;
    double atPoints = 0;
    for (int j = 0; j < GetParam().points; ++j) {
        const double p = (rm::link::readNumber(rig.text("Text_ds", j)) - 4) / kFs;
        atPoints = std::max(atPoints, std::abs(rig.errorAt(p)) / kFs * 100);
    }
    double between = 0;
    for (int i = 0; i <= 20; ++i) between = std::max(between, std::abs(rig.errorAt(i / 20.0)) / kFs * 100);
    std::printf("[ figures  ] %d points, sensor a2 %.4f a3 %.4f: max error %.4f %%FS at the points, %.4f %%FS over "
                "0..100 %%\n",
                GetParam().points, sensor.a2, sensor.a3, atPoints, between);

    EXPECT_LT(atPoints, GetParam().atPoints);
    EXPECT_LT(between, GetParam().between);
}

INSTANTIATE_TEST_SUITE_P(Points, EndToEnd,
                         // The board's sensor bows by about 1 % of its span: a
                         // straight line (2 points) leaves that between the
                         // points, the parabola (3) a fifth of it, the cubic (4)
                         // fits the points exactly and leaves the sensor's shape
                         // beyond a cubic between them.
                         ::testing::Values(Case{"Two", 2, 0.05, 1.2}, Case{"Three", 3, 0.05, 0.3},
                                           Case{"Four", 4, 0.05, 0.03}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
