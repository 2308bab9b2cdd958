// The fit preview against the simulated bench: a board calibrated as a
// technician does it, then the preview computed from the memory image as
// written and the points collected, and compared with the board's true
// output at the same pressures after a restart from its EEPROM. The bench
// models the chip on its own; the two must agree to the meter's last digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "board/registers.h"
#include "coefficients/coefficient_write.h"
#include "coefficients/fit_preview.h"
#include "operator.h"

namespace {

using rmtest::Operator;
using rmtest::TargetKind;

struct Case {
    const char* name;
    TargetKind kind;
    double low, high;  // output end values
    int points;
    double agree;  // |predicted - true| at the points, in the output's unit
};

// A current meter digit is 0.001 mA; the voltmeter's 1 mV. The DAC trims
// leave up to a DAC step (0.37 uA) or a voltmeter digit beside the ideal.
const Case kCases[] = {
    {"Current3", rmtest::kCurrentLoop, 4, 20, 3, 0.0016},
    {"Current4", rmtest::kCurrentLoop, 4, 20, 4, 0.0016},
    {"Absolute5V", rmtest::kAbsolute5V, 0.5, 4.5, 3, 0.0016},
    {"TenVolt", rmtest::kTenVolt, 1, 9, 3, 0.0016},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FitPreviewOnBench : public ::testing::TestWithParam<Case> {};

TEST_P(FitPreviewOnBench, PredictsTheOutputTheBoardPutsOut)
{
    const Case& c = GetParam();
    Operator op(rm::board::kStandardEdition, c.kind, c.low, c.high);
    op.startUp();
    op.toCollect();
    op.collect(c.points);
    op.computeAndWrite();
    ASSERT_EQ(op.bench.status(), rm::coefficients::kStatusDone) << op.bench.messages.last();

    const rm::coefficients::PreviewRegisters registers = rm::coefficients::previewRegisters(op.bench.image().bytes());
    const double chipDegrees = rm::board::tadcDegrees(
        static_cast<std::int32_t>(rm::link::readNumber(op.text("Text_tem_cj", 0))));
    std::vector<rm::coefficients::PreviewPoint> points;
    for (int j = 0; j < c.points; ++j)
        points.push_back({op.collectedWords[static_cast<std::size_t>(j)], chipDegrees, op.standardValue(j)});
    const rm::coefficients::FitPreview preview =
        rm::coefficients::previewFit(registers, points, op.outputScale(), c.high - c.low);

    op.activate();
    op.release();
    op.powerUp();
    double worstGap = 0;
    for (int j = 0; j < c.points; ++j) {
        const Operator::Reading r = op.outputAt(op.pointFraction(j));
        const rm::coefficients::PredictedPoint& p = preview.points[static_cast<std::size_t>(j)];
        worstGap = std::max(worstGap, std::abs(p.output - r.truth));
        EXPECT_NEAR(p.output, r.truth, c.agree) << "point " << j;
        EXPECT_NEAR(p.errorPercent, (r.truth - op.standardValue(j)) / (c.high - c.low) * 100, c.agree / (c.high - c.low) * 100)
            << "point " << j;
        EXPECT_FALSE(p.clamped) << "point " << j;
    }
    // At a temperature the fit never saw, from the words the chip reads
    // there (the sensor drifts): the preview still follows the chip.
    op.sim().setTemperature(45);
    double worstWarm = 0;
    for (int j = 0; j < c.points; ++j) {
        op.sim().setPressureFraction(op.pointFraction(j));
        const rm::coefficients::PreviewPoint warm{op.sim().padc(), 45.0, op.standardValue(j)};
        const Operator::Reading r = op.outputAt(op.pointFraction(j));
        const double predicted =
            rm::coefficients::previewFit(registers, std::span(&warm, 1), op.outputScale(), c.high - c.low).points[0].output;
        worstWarm = std::max(worstWarm, std::abs(predicted - r.truth));
        EXPECT_NEAR(predicted, r.truth, c.agree) << "point " << j << " at 45 degC";
    }
    std::printf("[ figures  ] %-12s preview against the true output: worst %.5f %s at the points, %.5f at 45 degC; "
                "predicted worst %.4f %%FS\n",
                c.name, worstGap, c.kind.voltage ? "V" : "mA", worstWarm, preview.worstErrorPercent);
    EXPECT_TRUE(preview.withinTolerance) << preview.worstErrorPercent;
}

INSTANTIATE_TEST_SUITE_P(Targets, FitPreviewOnBench, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
