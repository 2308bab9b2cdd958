/*
 * Calls zolvek::calibrate directly, passing in the random generator and the diagnostic stream so
 * that both can be inspected. run() fixes the data, the reference temperature of 25 and a zero
 * offset, leaving type, temperatures and seed to vary. The other tests use a scripted generator to
 * see when it is reseeded, whether it is drawn from and what gets printed.
 */
#include "solver/calibrate.h"

#include <cmath>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_random.h"

namespace {

using zolvektest::CountingRandom;
using zolvektest::ScriptedRandom;

// Two temperature rows, three pressure points, 4..20 mA over 24.
const std::vector<double> kTargets = {4 / 24.0, 12 / 24.0, 20 / 24.0, 4 / 24.0, 12 / 24.0, 20 / 24.0};
const std::vector<double> kInputs = {-0.2168, 0.0003, 0.2168, -0.2290, -0.0071, 0.2101};
const std::vector<double> kRoomAndHot = {25, 25, 25, 85, 85, 85};
const std::vector<double> kColdAndRoom = {-20, -20, -20, 25, 25, 25};

// Builds a new generator per call, so equal seeds start from equal states and two results can be
// compared exactly.
zolvek::Calibration run(int type, const std::vector<double>& temperatures, std::uint32_t seed)
{
    CountingRandom random(seed);
    std::ostringstream diag;
    return zolvek::calibrate(kTargets, temperatures, kInputs, 25.0, 0.0, type, random, diag);
}

TEST(ZolvekCalibrate, TypesOneToThreeGiveTheSameResultWhateverTheTemperatures)
{
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        const auto a = run(type, kRoomAndHot, 99);
        const auto b = run(type, kColdAndRoom, 99);
        EXPECT_EQ(a.coefficients, b.coefficients);
        EXPECT_EQ(a.mean_squared_error, b.mean_squared_error);
    }
    // The data do depend on temperature for a type that uses it.
    EXPECT_NE(run(4, kRoomAndHot, 99).coefficients, run(4, kColdAndRoom, 99).coefficients);
}

TEST(ZolvekCalibrate, SeedsBeforeTheSearchAndTypeNineSeedsAgainAfterTheStartDraws)
{
    for (int type : {1, 8, 9, 10, 0}) {
        SCOPED_TRACE(type);
        ScriptedRandom zero{0};
        std::ostringstream diag;
        zolvek::calibrate(kTargets, kRoomAndHot, kInputs, 25.0, 0.0, type, zero, diag);
        // An entry is the number of draws taken before a reseed: 0 for the one ahead of the
        // search, 360 for type 9's second. An extra reseed for another type fails too.
        const std::vector<std::uint64_t> expected =
            type == 9 ? std::vector<std::uint64_t>{0, 360} : std::vector<std::uint64_t>{0};
        EXPECT_EQ(zero.reseeded_after(), expected);
    }
}

TEST(ZolvekCalibrate, TakesTheTargetOffsetOffBeforeFittingAndPrinting)
{
    // The zero generator leaves every prediction at 0: the error is the mean of
    // the squared offset targets.
    const std::vector<double> targets = {0.75, 0.5, 0.25};
    const std::vector<double> temperatures = {25, 25, 25};
    const std::vector<double> inputs = {0.1, 0.2, 0.3};
    ScriptedRandom zero{0};
    std::ostringstream diag;
    const auto result =
        zolvek::calibrate(targets, temperatures, inputs, 25.0, 0.5, 1, zero, diag);
    // Less 0.5 the targets are 0.25, 0 and -0.25, exact in binary, so equality holds without a
    // tolerance; 0.125 / 3 prints as 0.0416667 at six significant digits.
    EXPECT_EQ(result.mean_squared_error, (0.0625 + 0.0 + 0.0625) / 3);
    EXPECT_EQ(diag.str(), "TagerData[0]0.25\nTagerData[1]0\nTagerData[2]-0.25\n"
                          "globalbestIni = 0.0416667\n");
}

TEST(ZolvekCalibrate, NoPointsFitsNothingAndDrawsNothing)
{
    ScriptedRandom random{1};
    std::ostringstream diag;
    const auto result = zolvek::calibrate({}, {}, {}, 25.0, 0.0, 1, random, diag);
    // NaN compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(result.mean_squared_error));
    EXPECT_EQ(result.coefficients, zolvek::Coefficients{});
    EXPECT_EQ(random.draws(), 0u);
    EXPECT_TRUE(random.reseeded_after().empty());
    EXPECT_EQ(diag.str(), "");
}

}  // namespace
