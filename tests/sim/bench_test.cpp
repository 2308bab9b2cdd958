// The rig as a test bench: the sensor and its excitation, the signal chain,
// the compensated output, and a calibration done by hand through the tool's
// commands, which must give the right output when it is right and show when
// it is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board_session.h"
#include "sim/bench_console.h"
#include "sim/rig_options.h"
#include "sim/signal_chain.h"

namespace {

using rmsim::OutputPath;
using simtest::BoardSession;

constexpr double kStep = 24.0 / 65536.0;  // one DAC step on the current loop
// 2^23, the full scale of a signed 24-bit word; dividing a code by it gives a fraction of the
// ADC's range.
constexpr double k23 = 8388608.0;

// Stores the low bytes of value with the highest first: 1000000 is 0x0F4240 and lands at 0xC9 as
// 0F, 42, 40.
void put(rmsim::Registers& r, int address, std::int64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        r[static_cast<std::size_t>(address + i)] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
}

TEST(SignalChain, WorkedNumbersOfTheHeader)
{
    rmsim::Registers r{};
    r[0xD7] = 0x40;              // GIG_GAIN 1
    put(r, 0xC9, 1000000, 3);    // PRE_OFFSET
    put(r, 0xCC, 0x4000, 2);     // PRE_GAIN q = 0.25
    put(r, 0xA9, 0x0800, 2);     // OFFSET 0.0625
    put(r, 0xAF, 0xC000, 2);     // SENS 1.5
    put(r, 0xB5, 0x0400, 2);     // KS 0.03125
    r[0xCE] = 16;                // OUT_OFFSET 0.125
    put(r, 0xBC, 0x010000, 3);   // S 1
    // The raw code less PRE_OFFSET is 1000000; times (1 + 0.25) * 2^1 = 2.5 and over 2^23 it is
    // 0.298023. Less OFFSET and times SENS that gives y = 0.353285. Then y + KS * y^2 + OUT_OFFSET
    // = 0.353285 + 0.003900 + 0.125 = 0.482185. At 25 degC the temperature terms add nothing.
    const double w = rmsim::compensatedFraction(r, 2000000, 25.0);
    EXPECT_NEAR(w, 0.48218515379, 1e-10);
    EXPECT_EQ(rmsim::outputCode(r, rmsim::scaledFraction(r, w), 0), 31600);

    // S = 2, OFF = 0.25 maps 8 mA onto 4 mA and 16 mA onto 20 mA.
    put(r, 0xBC, 0x020000, 3);
    put(r, 0xB9, 0x200000, 3);
    // The scaled fraction is S * (w - OFF): for 8 mA, 2 * (0.33333 - 0.25) = 0.16667 of 24 mA,
    // which is 4 mA; for 16 mA, 2 * (0.66667 - 0.25) = 0.83333, which is 20 mA.
    EXPECT_NEAR(24 * rmsim::scaledFraction(r, 8.0 / 24), 4.0, 1e-12);
    EXPECT_NEAR(24 * rmsim::scaledFraction(r, 16.0 / 24), 20.0, 1e-12);
    put(r, 0xB9, 0xFFFFFF, 3);  // OFF code above 2^23: -1 / 2^23
    EXPECT_DOUBLE_EQ(rmsim::offValue(r), -1.0 / k23);
    // Codes above 2^23 are read as negative: 8388609 - 2^24 = -8388607, the most negative value
    // OFF can take.
    put(r, 0xB9, 0x800001, 3);
    EXPECT_DOUBLE_EQ(rmsim::offValue(r), -1.0 + 1.0 / k23);
    put(r, 0xB9, 0x800000, 3);  // 2^23 itself is not above 2^23: OFF = +1
    EXPECT_DOUBLE_EQ(rmsim::offValue(r), 1.0);
}

// A linear bridge without drift, 1 mA from the external resistor through
// 3.5 kOhm, gain 128: the full range spans 2/3 of the ADC. With SENS 1 and
// OFF = -1/6 the board gives 4 + 16 p mA.
class LinearBoard : public ::testing::Test {
protected:
    LinearBoard()
    {
        // The span is worked back from the wanted signal: 1 mA through 3.5 kOhm is 3.5 V, times
        // the span 0.0059524 is 20.833 mV, times gain 128 is 2.6667 V, and that is 2/3 of the 4 V
        // reference.
        rmsim::SensorTraits s = rmsim::linearSensor(2.0 / 3.0 * 4.0 / (3.5 * 128), 3500.0);
        s.externalCurrent = 0.001;
        bench.setSensor(s);
        // With zero traits the DAC needs no trimming, so the tests can ask for an accuracy of one
        // DAC step. HandCalibration sets other values and has to trim.
        bench.setBoardTraits({0.0, 0.0});
        board.say("AVS_MA0");
        board.write(0xA3, {0x8F});  // IEXC1 from the external resistor
        board.neutral(0xC9);        // gain 128, 10 Hz
        // OFF is subtracted, so -1/6 adds 1/6 of 24 mA, the 4 mA of the zero point. 2^23 / 6
        // rounds to 1398101, and taking it from 2^24 gives the code of the negative value.
        board.write24(0xB9, (1 << 24) - 1398101);  // OFF = -1/6
    }

    BoardSession board;
    rmsim::Bench bench = board.bench();
};

TEST_F(LinearBoard, RegistersWrittenByHandGiveTheExpectedOutputWithinOneDacStep)
{
    for (double t : {-20.0, 25.0, 80.0}) {
        for (double p : {0.0, 0.25, 0.5, 1.0}) {
            bench.setTemperature(t);
            bench.setPressureFraction(p);
            EXPECT_NEAR(bench.trueOutput(), 4.0 + 16.0 * p, kStep) << "p " << p << " at " << t;
        }
    }
    // 50 kPa is half the range, so 12 of 24 mA; on the voltage path the same half applies to a
    // full scale of 5.03 V.
    bench.setPressureKpa(50.0);
    EXPECT_NEAR(bench.trueOutput(OutputPath::Voltage5), 5.03 * 0.5, 5.03 / 65536);
    EXPECT_NEAR(board.meter("A_ADP"), 12.0, 0.002) << "the tool's meter reads it too";

    bench.setPressureFraction(1.2);  // 23.2 mA wanted: the high clamp holds at 22.5
    EXPECT_NEAR(bench.trueOutput(), 24.0 * 61439 / 65536, kStep);
    // The same output code now gives 3.3 / 5 of the current: 12 mA becomes 7.92 mA.
    board.write(0xA5, {0x41});  // DAC reference 3.3 V: two thirds of the scale
    bench.setPressureKpa(50.0);
    EXPECT_NEAR(bench.trueOutput(), 12.0 * 3.3 / 5.0, kStep);
}

TEST_F(LinearBoard, OutputHoldsWhileConversionsStopAndTheDacTestEndsAtTheNextRunMode)
{
    bench.setPressureKpa(25.0);
    // Writing 0 to 0x30 stops the conversions. The output stays at 4 + 16 * 0.25 = 8 mA although
    // 75 kPa would ask for 16 mA.
    board.write(0x30, {0});
    bench.setPressureKpa(75.0);
    EXPECT_NEAR(bench.trueOutput(), 8.0, kStep) << "held";
    // The DAC test puts out the code from 0x12: 54613 / 65536 * 24 = 20.0 mA, which differs from
    // both the held 8 mA and the 16 mA of the present pressure.
    board.write16(0x12, 54613);
    board.write(0x61, {0x5D});
    EXPECT_NEAR(bench.trueOutput(), 20.0, kStep) << "DAC test";
    board.say("SEND_ACT!");
    board.write(0x30, {3});
    EXPECT_NEAR(bench.trueOutput(), 16.0, kStep) << "compensated again";
}

TEST(NeutralState, AppliedSettingsGiveTheRawSignalAsAFractionOfTheScale)
{
    BoardSession board;
    rmsim::Bench bench = board.bench();
    bench.setBoardTraits({0.0, 0.0});
    board.say("AVS_MA0");
    board.write(0xA3, {0xFF});
    board.neutral(0xE9);  // gain 256
    for (double p : {-0.2, 0.0, 0.3, 0.6, 1.0, 1.4}) {
        bench.setPressureFraction(p);
        // The expected value comes from the chip's own raw word, so it holds whatever bridge the
        // seed drew. Codes below 9600 are held at 3.516 mA and codes above 61439 at 22.5 mA, hence
        // the clamp before comparing.
        const double code = std::clamp(board.padc() / k23 * 65536, 9600.0, 61439.0);  // new board's clamps
        EXPECT_NEAR(bench.trueOutput(), 24.0 * code / 65536, kStep) << p;
    }
    bench.setPressureFraction(1.0);
    // The loop cannot tell a saturated ADC, because the high clamp hides it. 8388607 is the code
    // at saturation, so the reading has to stay under it.
    EXPECT_LT(board.padc(), 8388607) << "the full range fits the ADC at gain 256";
}

TEST(Restart, BurntChipGivesTheSameOutputAfterARestartAndAPowerCycle)
{
    BoardSession board;
    rmsim::Bench bench = board.bench();
    board.say("AVS_MA0");
    board.write(0xA3, {0xFF});
    board.neutral(0xD9);
    board.write(0x30, {0});
    board.write(0xD7, {0x40});
    board.write24(0xC9, 300000);
    // Ten bytes fill the registers from 0xA9 on, two bytes apiece: OFFSET 0xF000 = -0.125, CT1
    // 0x0040 = 64 / 2^22, the word at 0xAD = 2, SENS 0x9000 = 1.125 and STC1 0xFFF0 = -16 / 2^22.
    board.write(0xA9, {0xF0, 0x00, 0x00, 0x40, 0x00, 0x02, 0x90, 0x00, 0xFF, 0xF0});
    board.write(0xCE, {12});
    // The DAC trims in the layout calibrateDac uses, offset word first: 0x0068 = 104, then the
    // gain word 0xFDCC = -564.
    board.write(0xC5, {0x00, 0x68, 0xFD, 0xCC});
    board.write(0x30, {3});
    bench.setTemperature(40.0);
    bench.setPressureKpa(60.0);
    const double before = bench.trueOutput();
    // The output has to lie between the clamps. Pinned at one of them it could stay the same after
    // a restart even with the registers lost.
    ASSERT_GT(before, 4.0);
    ASSERT_LT(before, 22.0);
    board.burn();
    board.write(0xAF, {0x70, 0x00});  // not burnt: lost at the restart
    // SENS went from 1.125 to 0.875 and must move the output; otherwise the equal value after the
    // restart would prove nothing.
    EXPECT_NE(bench.trueOutput(), before);

    board.write(0x00, {0x24});
    EXPECT_EQ(bench.trueOutput(), before);
    board.say("POWER_OFF!");
    EXPECT_EQ(bench.trueOutput(), 0.0);
    board.say("SEND_ACT!");
    EXPECT_EQ(bench.trueOutput(), before);
}

// The calibration a program does, step by step at the register level: DAC
// trims from the meter, gain from the full-scale reading, raw points at two
// temperatures, pre-scaling, an exact fit of OFFSET, CT1, SENS and STC1.
class HandCalibration : public ::testing::Test {
protected:
    // Coefficients of the model being solved. With d the temperature less 25 degC and x the
    // pre-scaled signal, the output fraction is (x - offset - ct1 * d) * (sens + stc1 * d).
    struct Fit {
        double offset, ct1, sens, stc1;
    };

    HandCalibration()
    {
        rmsim::SensorTraits s = rmsim::sensorTraitsFor(7);
        s.tco1 = 2e-6;  // a clear offset drift, whatever the seed drew
        bench.setSensor(s);
        // A DAC with errors of its own, so that calibrateDac has something to correct and leaving
        // the trims out shows at the end.
        bench.setBoardTraits({0.012, 0.06});
        board.say("AVS_MA0");
    }

    // Returns the metered current for a DAC code with the trims at zero, and leaves them at zero,
    // so calibrateDac writes its result after the last call. The run mode is set before 0x61
    // because entering it ends a DAC test.
    double dacAt(int code)
    {
        board.write(0x30, {0});
        board.write(0xC5, {0, 0, 0, 0});
        board.write16(0x12, code);
        board.write(0x30, {3});
        board.write(0x61, {0x5D});
        const double m = board.meter("A_ADP");
        board.say("SEND_ACT!");
        return m;
    }

    // Puts a straight line through two measured points, nominally 5 and 20 mA, and solves it for
    // the codes that really give 4 and 20 mA. The trims follow from requiring that (code / 65535 -
    // o) * (1 + g) turns the nominal 4 mA code 10922, and the 20 mA code 43691 above it, into
    // those. For an ideal DAC g and o come out near 0.
    void calibrateDac()
    {
        const double low = dacAt(13653), high = dacAt(54613);
        const double cLow = 13653.3333333333, cHigh = 54613.3333333333;
        const double k = (high - low) / (cHigh - cLow), b = low - k * cLow;
        const double codeHi = (20 - b) / k, codeLo = (4 - b) / k;
        const double g = (codeHi - codeLo) / 43691 - 1;
        const double o = 10922.0 / 65535 - (codeLo / 65535) / (g + 1);
        const auto gain = static_cast<std::int32_t>(std::nearbyint(65535 * g));
        const auto offset = static_cast<std::int32_t>(std::nearbyint(32767 * o));
        board.write(0x30, {0});
        board.write(0xC5, {offset >> 8, offset, gain >> 8, gain});
    }

    // Measures the full range once at gain 1 and returns the index of the first gain that lifts it
    // above half of the ADC. A reading of 0.5 % of the scale gives r = 100, so index 12, gain 128,
    // and 64 % of the scale. If no gain exceeds r, the last index is used. The reading must be
    // positive, since r divides by it.
    int autoGain()
    {
        static const int gains[15] = {1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};
        board.neutral(0x04);
        bench.setPressureFraction(1.0);
        const double r = 0.5 * k23 / board.padc();
        for (int i = 0; i < 15; ++i) {
            if (gains[i] > r) return i;
        }
        return 14;
    }

    // Pre-scaling and the exact fit from raw points p[row][column]
    // (columns: 4 mA and 20 mA) at temperatures t[row].
    Fit prescaleAndFit(const double p[2][2], const double t[2])
    {
        // The width the pre-scaled span is to have. It starts at 0.3336 because the output needs
        // 2/3 of the scale over it: 0.66667 / 0.3336 = 1.9984, just under the limit of 2 that
        // writeFit sets for SENS. A larger a lowers SENS.
        double a = 0.3336, f = 0;
        int g = -1;
        const double span = p[0][1] - p[0][0];
        while (a <= 1.2) {
            f = a * k23 / span;
            // Splits f into 2^g * (1 + q) with |q| < 0.5, taking the smallest g that fits. A span
            // of 0.6 of the scale gives f = 0.556, so g = 0 and q = -0.444. A span of 0.75 gives f
            // = 0.445, which no g fits, so a grows to 0.3836, where f = 0.511 does.
            for (int e = 0; e < 4 && g < 0; ++e) {
                if (std::abs(f / std::ldexp(1.0, e) - 1) < 0.5) g = e;
            }
            if (g >= 0) break;
            a += 0.01;
        }
        EXPECT_GE(g, 0);
        const double q = f / std::ldexp(1.0, g) - 1;
        // Places the first temperature's two points evenly about zero: p[0][0] becomes -a/2 and
        // p[0][1] becomes +a/2.
        const double pre = p[0][0] + (a / 2) * k23 / f;
        board.write(0x30, {0});
        board.write(0xD7, {g << 6});
        board.write24(0xC9, static_cast<std::int32_t>(std::nearbyint(pre)));
        board.write16(0xCC, static_cast<std::int32_t>(std::nearbyint(q * 65536)));

        double gainAt[2], offsetAt[2];
        for (int k = 0; k < 2; ++k) {
            // The raw points are carried through the pre-scaling by calculation, with the f and
            // pre just written, so the bench need not be measured again.
            const double x0 = f * (p[k][0] - pre) / k23, x1 = f * (p[k][1] - pre) / k23;
            // Solves (x - offset) * gain = 4/24 at x0 and 20/24 at x1, for one temperature at a
            // time.
            gainAt[k] = (20.0 / 24 - 4.0 / 24) / (x1 - x0);
            offsetAt[k] = x0 - (4.0 / 24) / gainAt[k];
        }
        // Two temperatures fix one line for the gain and one for the offset, both referred to 25
        // degC. With t[0] = 25, d0 is 0 and the first row gives SENS and OFFSET directly. Equal
        // temperatures would divide by zero.
        const double d0 = t[0] - 25, d1 = t[1] - 25;
        Fit fit;
        fit.stc1 = (gainAt[1] - gainAt[0]) / (d1 - d0);
        fit.sens = gainAt[0] - fit.stc1 * d0;
        fit.ct1 = (offsetAt[1] - offsetAt[0]) / (d1 - d0);
        fit.offset = offsetAt[0] - fit.ct1 * d0;
        return fit;
    }

    // The fit belongs to the pre-scaling now in the chip, so prescaleAndFit has to come just
    // before. The limits are checked ahead of the first write: a failed ASSERT returns from here
    // without changing a register, but the calling test goes on.
    void writeFit(const Fit& fit)
    {
        // Turns a value into steps of 2^-k: OFFSET -0.25 with k = 15 becomes -8192. The drift
        // terms use k = 22, where a signed 16-bit word reaches 32767 / 2^22 = 0.00781, the limit
        // checked below.
        auto reg = [](double v, int k) { return static_cast<std::int32_t>(std::nearbyint(std::ldexp(v, k))); };
        ASSERT_LE(std::abs(fit.offset), 1.0);
        ASSERT_LE(std::abs(fit.ct1), 0.00781);
        ASSERT_LE(std::abs(fit.stc1), 0.00781);
        ASSERT_GT(fit.sens, 0.0);
        ASSERT_LT(fit.sens, 2.0);
        board.write(0x30, {0});
        board.write16(0xA9, reg(fit.offset, 15));
        board.write16(0xAB, reg(fit.ct1, 22));
        // This word and those from 0xB3 to 0xB8, KS among them, are zeroed because the fitted
        // model has no such terms; old contents would bend the output.
        board.write(0xAD, {0, 0});
        board.write16(0xAF, reg(fit.sens, 15));
        board.write16(0xB1, reg(fit.stc1, 22));
        board.write(0xB3, {0, 0, 0, 0, 0, 0});
        board.write(0xCE, {0});
        board.write(0xB9, {0, 0, 0, 1, 0, 0});  // OFF 0, S 1
        // Read and written back so that bit 0 alone changes, since the DAC reference is set in the
        // same register.
        board.write(0xA5, {board.read(0xA5, 1).at(0) & 0xFE});  // calibrated PADC stored
        board.write(0x30, {3});
    }

    // Leaves the bench at the given point; the meter reading that follows a call in the test
    // relies on that.
    double outputAt(double temperature, double fraction)
    {
        bench.setTemperature(temperature);
        bench.setPressureFraction(fraction);
        return bench.trueOutput();
    }

    // The seed is the one given to sensorTraitsFor in the constructor. board is declared before
    // bench because bench is made from it.
    BoardSession board{[] {
        rmsim::ToolConfig c;
        c.seed = 7;
        return c;
    }()};
    rmsim::Bench bench = board.bench();
    const double temps[2] = {25.0, 60.0};
    double raw[2][2] = {};
};

TEST_F(HandCalibration, RightCalibrationGivesTheRightOutputAndWrongOnesShow)
{
    // The trims are set first and last through both fits, since writeFit does not touch 0xC5. The
    // raw points are taken before writeFit, which switches the stored word to calibrated data.
    calibrateDac();
    board.write(0xA3, {0xFF});
    board.write(0xA2, {0x02});
    const int gainIndex = autoGain();
    // The gain index goes into the high nibble and 9, the 10 Hz rate, into the low one: index 12
    // gives 0xC9.
    board.neutral(16 * gainIndex + 9);
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < 2; ++j) {
            bench.setTemperature(temps[k]);
            bench.setPressureFraction(j);
            raw[k][j] = board.padc();
        }
    }
    const Fit fit = prescaleAndFit(raw, temps);
    writeFit(fit);

    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(outputAt(temps[k], 0.0), 4.0, 0.005) << temps[k];
        EXPECT_NEAR(outputAt(temps[k], 1.0), 20.0, 0.005) << temps[k];
        EXPECT_NEAR(board.meter("A_ADP"), 20.0, 0.005) << "what the tool's meter shows";
    }
    // Between the points only the sensor's own nonlinearity (below 1 % of
    // the span) and its curvature over temperature remain.
    EXPECT_NEAR(outputAt(25.0, 0.5), 12.0, 0.2);
    EXPECT_NEAR(outputAt(42.5, 0.5), 12.0, 0.25);

    // Wrong: the temperature rows swapped in the fit.
    const double swapped[2][2] = {{raw[1][0], raw[1][1]}, {raw[0][0], raw[0][1]}};
    // The 25 degC coefficients now come from the 60 degC readings, and the offset drift set in the
    // constructor makes the zero point miss.
    writeFit(prescaleAndFit(swapped, temps));
    EXPECT_GT(std::abs(outputAt(25.0, 0.0) - 4.0), 0.05);

    // Wrong: the right fit, but the DAC trims left at zero.
    writeFit(prescaleAndFit(raw, temps));
    // Shows that the right fit is back in place, so the error seen next comes from the trims
    // alone.
    EXPECT_NEAR(outputAt(25.0, 1.0), 20.0, 0.005);
    board.write(0xC5, {0, 0, 0, 0});
    EXPECT_GT(std::abs(outputAt(25.0, 1.0) - 20.0), 0.1);
}

TEST(Conversions, NewDataComesAtTheChosenRateAndIsClearedByReadingTheWord)
{
    BoardSession board;
    board.write(0xA4, {0x79});  // 10 Hz from now
    const std::int64_t start = board.now - 52;  // the write reached the chip 52 ms ago
    board.now = start + 99;
    EXPECT_EQ(board.status() & 1, 0);
    board.now = start + 100;
    EXPECT_EQ(board.status() & 1, 1);
    EXPECT_EQ(board.status() & 1, 1) << "reading STATUS leaves it";
    board.read(0x06, 3);
    EXPECT_EQ(board.status() & 1, 0) << "cleared by reading the word";
    // Two more periods have passed, but the flag is a single bit and does not count them.
    board.now = start + 300;
    EXPECT_EQ(board.status() & 1, 1);

    board.write(0xA4, {0x7E});  // rate "禁用": no conversions at all
    board.now += 10'000;
    EXPECT_EQ(board.status() & 1, 0);
    board.write(0xA4, {0x70});  // 2.4 kHz
    // A period at 2.4 kHz is about 0.42 ms, so 1 ms is enough for a new result.
    board.now += 1;
    EXPECT_EQ(board.status() & 1, 1);
}

TEST(Excitation, CurrentVoltageAndRtdGiveTheirOwnSignals)
{
    BoardSession board;
    rmsim::Bench bench = board.bench();
    rmsim::SensorTraits s = rmsim::linearSensor(0.0025, 3400.0);
    s.tcr = 0.002;
    bench.setSensor(s);
    bench.setPressureFraction(0.5);
    board.neutral(0xC9);
    // Sets the reference and the excitation, then writes 0xA4 last, so that conversions start anew
    // at gain 128 and 10 Hz with the new settings.
    auto padcWith = [&](int a2, int a3) {
        board.write(0xA2, {a2});
        board.write(0xA3, {a3});
        board.write(0xA4, {0xC9});
        return board.padc();
    };
    const double at400 = padcWith(0x02, 0x80);
    // 400 uA through 3400 Ohm is 1.36 V; half the span, 0.00125, makes 1.7 mV of it, gain 128
    // makes 0.2176 V, and over 4 V that is 0.0544 of the scale, about 456340 counts.
    EXPECT_NEAR(at400, 400e-6 * 3400 * 0.00125 * 128 / 4 * k23, 1.0);
    EXPECT_NEAR(padcWith(0x02, 0x40), at400 / 2, 1.0) << "half the current, half the signal";
    EXPECT_NEAR(padcWith(0x12, 0x80), at400 * 4 / 2.5, 1.0) << "the ADC reference follows VREFP";

    // Constant voltage: the bridge and the ADC share VREFP.
    const double volts = padcWith(0x02, 0x00);
    // The bridge voltage equals the reference and cancels, leaving 0.00125 * 128 = 0.16 of the
    // scale at either reference voltage.
    EXPECT_NEAR(volts, 0.00125 * 128 * k23, 1.0);
    EXPECT_NEAR(padcWith(0x12, 0x00), volts, 1.0) << "ratiometric";
    EXPECT_EQ(padcWith(0x22, 0x00), 0) << "VREFP switched off";

    // Constant current rises with the bridge resistance over temperature.
    bench.setTemperature(75.0);
    // tcr 0.002 over 50 degC raises the resistance by 10 %. Constant current turns that into 10 %
    // more signal, while constant voltage leaves the signal as it was.
    EXPECT_NEAR(padcWith(0x02, 0x80), at400 * 1.1, 1.0);
    EXPECT_NEAR(padcWith(0x02, 0x00), volts, 1.0);
    // The external temperature input sees the bridge voltage.
    padcWith(0x02, 0x80);
    board.write(0xA6, {0x80});
    const auto t = board.read(0x09, 3);
    // The bridge voltage is read without the gain of 128: 400 uA * 3740 Ohm = 1.496 V, or 0.374 of
    // the 4 V reference. The word is positive, so the three bytes can be joined without sign
    // extension.
    EXPECT_NEAR(t.at(0) << 16 | t.at(1) << 8 | t.at(2), 400e-6 * 3400 * 1.1 / 4 * k23, 1.0);

    // RTD at 250 uA, gain 24.
    bench.setSensorKind(rmsim::SensorKind::Pt100);
    bench.setTemperature(100.0);
    // The first argument is the resistance at 0 degC, the second the temperature.
    EXPECT_NEAR(rmsim::platinumOhms(100.0, 100.0), 138.5055, 1e-4);
    EXPECT_NEAR(rmsim::platinumOhms(100.0, -100.0), 60.2558, 1e-4);
    board.write(0xA3, {0x55});
    board.write(0xA4, {0x79});
    EXPECT_NEAR(board.padc(), 250e-6 * 138.5055 * 24 / 4 * k23, 2.0);
    bench.setRtdOhms(175.86);  // a generator's resistance instead of the element
    board.now += 100;
    EXPECT_NEAR(board.padc(), 250e-6 * 175.86 * 24 / 4 * k23, 2.0);
    bench.setSensorKind(rmsim::SensorKind::Pt1000);
    // Without a generator value the element's own resistance counts again, 1385.055 Ohm at 100
    // degC.
    bench.setRtdOhms(std::nullopt);
    board.write(0xA3, {0x11});
    board.write(0xA4, {0x59});
    // Ten times the resistance, a fifth of the current and half the gain of the Pt100 case, so the
    // same 0.2078 of the scale is expected.
    EXPECT_NEAR(board.padc(), 50e-6 * 1385.055 * 12 / 4 * k23, 2.0);
}

TEST(SensorFaults, RailTheInputShowInStatusAndRaiseTheAlarmWhenAsked)
{
    struct Case {
        rmsim::SensorFault fault;
        int status;
        std::int32_t padc;
    };
    const Case cases[] = {
        {rmsim::SensorFault::VipOpen, 0x40, 8388607},
        {rmsim::SensorFault::VipGnd, 0x20, -8388608},
        {rmsim::SensorFault::VinOpen, 0x10, -8388608},
        {rmsim::SensorFault::VinGnd, 0x08, 8388607},
    };
    for (const Case& c : cases) {
        // A new board for each case, so that no fault or alarm setting carries over.
        BoardSession board;
        rmsim::Bench bench = board.bench();
        bench.setBoardTraits({0.0, 0.0});
        board.say("AVS_MA0");
        board.neutral();
        bench.setFault(c.fault);
        // The mask leaves out bit 0, the new-data flag, which depends on when STATUS is read.
        EXPECT_EQ(board.status() & 0x7E, c.status | 0x02);
        EXPECT_EQ(board.padc(), c.padc);
        board.write(0xA1, {0x20});  // fault_on: alarm 3.375 mA
        // The alarm lies below a new board's low clamp of 9600 codes, 3.516 mA, so that clamp must
        // not hold it up.
        EXPECT_NEAR(bench.trueOutput(), 3.375, kStep);
        board.write(0xA1, {0x30});
        EXPECT_NEAR(bench.trueOutput(), 21.75, kStep);
        bench.clearFaults();
        EXPECT_EQ(board.status() & 0x78, 0);
        EXPECT_LT(bench.trueOutput(), 21.0);
    }
}

TEST(Noise, OffByDefaultSeededWhenOn)
{
    BoardSession a, b;
    a.neutral();
    b.neutral();
    a.bench().setPressureKpa(40);
    b.bench().setPressureKpa(40);
    const std::int32_t quiet = a.padc();
    EXPECT_EQ(a.padc(), quiet);
    // Board a has been read twice by now; b is read as often, so that both enter the noisy part
    // after the same number of readings.
    b.padc();
    b.padc();
    a.bench().setNoise(3.0);
    b.bench().setNoise(3.0);
    double sum2 = 0;
    bool varies = false;
    for (int i = 0; i < 200; ++i) {
        const std::int32_t v = a.padc();
        EXPECT_EQ(b.padc(), v) << "the same seed, the same noise";
        varies = varies || v != quiet;
        sum2 += double(v - quiet) * double(v - quiet);
    }
    EXPECT_TRUE(varies);
    // The deviations from the quiet reading are noise alone, so their root mean square estimates
    // the 3.0 counts set. For normally distributed noise, 200 readings scatter that estimate by
    // about 0.15, well within the tolerance.
    EXPECT_NEAR(std::sqrt(sum2 / 200), 3.0, 1.0);
}

// rigsim's bench options: the bridge's span reaches the signal (the input's
// rise over the range is V_b times the span), and without the option each
// board keeps the span of its seed.
TEST(RigOptions, BridgeSpanAndRangeFromTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        double spanMvPerV;  // 0: the seed's
        double rangeKpa;
    };
    const Case cases[] = {
        {{}, 0, 100},
        {{"--span-mv", "10"}, 10, 100},
        {{"--span-mv", "2.5", "--range-kpa", "400"}, 2.5, 400},
        {{"--range-kpa", "40"}, 0, 40},
    };
    for (const Case& c : cases) {
        const std::string name = c.args.empty() ? "no options" : c.args[1];
        const auto parsed = rmsim::parseRigOptions(c.args);
        ASSERT_TRUE(parsed.options) << name << ": " << parsed.message;
        BoardSession board;
        rmsim::Bench bench = board.bench();
        // Taken before setUpBench changes the sensor, so the seed's values remain for comparison.
        const rmsim::SensorTraits seeded = bench.sensor();
        rmsim::setUpBench(bench, *parsed.options);
        const double span = c.spanMvPerV > 0 ? c.spanMvPerV / 1000 : seeded.span25;
        EXPECT_DOUBLE_EQ(bench.sensor().span25, span) << name;
        EXPECT_EQ(bench.rangeKpa(), c.rangeKpa) << name;
        EXPECT_EQ(bench.sensor().r25, seeded.r25) << name << ": the rest of the bridge is the seed's";

        board.write(0xA3, {0x0F});  // the external resistor's current
        bench.setPressureFraction(0);
        const double zero = bench.inputMillivolts();
        bench.setPressureFraction(1);
        const double bridgeVolts = seeded.externalCurrent * seeded.r25;
        // Subtracting the reading at zero pressure removes the bridge's own offset. A bridge at 3
        // V with 10 mV/V would rise by 3 * 0.01 * 1000 = 30 mV.
        EXPECT_NEAR(bench.inputMillivolts() - zero, bridgeVolts * span * 1000, 1e-9) << name;
    }
    // Zero, a negative number, a word, a huge value and a number with a unit are all refused, and
    // the message has to name the option.
    for (const char* bad : {"0", "-3", "ten", "1e9", "5mV"}) {
        const auto parsed = rmsim::parseRigOptions({"--span-mv", bad});
        EXPECT_FALSE(parsed.options) << bad;
        EXPECT_NE(parsed.message.find("--span-mv"), std::string::npos) << bad;
    }
    EXPECT_NE(rmsim::rigUsage().find("--span-mv MV_PER_V"), std::string::npos);
}

TEST(BadInput, SaturatesAndClampsWithoutFailing)
{
    BoardSession board;
    rmsim::Bench bench = board.bench();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bench.setPressureKpa(1e9);
    EXPECT_EQ(bench.pressureKpa(), 300.0);
    bench.setPressureKpa(nan);
    // NaN has no nearest limit, so it is ignored and the earlier value stays; infinity, below,
    // goes to the limit on its side.
    EXPECT_EQ(bench.pressureKpa(), 300.0);
    bench.setTemperature(-1e6);
    EXPECT_EQ(bench.temperature(), rmsim::kMinTemperature);
    bench.setTemperature(std::numeric_limits<double>::infinity());
    EXPECT_EQ(bench.temperature(), rmsim::kMaxTemperature);
    bench.setRtdOhms(-5.0);
    EXPECT_EQ(bench.rtdOhms(), 0.0);

    // Register contents of every kind, sensible or not: the output stays a
    // number within the output stage's reach.
    board.say("AVS_MA0");
    rmsim::Chip& chip = board.tool.chip();
    for (std::uint32_t round = 0; round < 300; ++round) {
        for (int a = 0xA1; a <= 0xD7; ++a) {
            // 127.5 + 127.5 * u takes u from -1 to 1 onto the byte range 0 to 255. The contents
            // depend on round and address, so the round printed on failure tells which set it was.
            chip.poke(a, static_cast<std::uint8_t>(std::lround(127.5 + 127.5 * rmsim::seededUnit(round, a))));
        }
        bench.setPressureFraction(rmsim::seededUnit(round, 1) * 4);
        bench.setTemperature(rmsim::seededUnit(round, 2) * 200);
        const double out = bench.trueOutput();
        ASSERT_TRUE(std::isfinite(out)) << round;
        ASSERT_GE(out, 0.0);
        ASSERT_LE(out, 24.0 * 1.04);
        ASSERT_GE(board.padc(), -8388608);
    }
}

TEST(Console, LinesSetTheBenchAndAnswerWithTheState)
{
    rmsim::Tool one, two;
    rmsim::BenchConsole console({rmsim::Bench(one), rmsim::Bench(two)});
    struct Line {
        const char* text;
        const char* answerStart;
    };
    // The lines run in order on one console and build on each other: the pressure stays at 75 kPa
    // while the temperature is set, and after "board 2" the commands go to that board.
    const Line lines[] = {
        {"pressure 50", "board 1: pressure 50.000 kPa (50.00 % of 100.0 kPa)"},
        {"pressure 75%", "board 1: pressure 75.000 kPa"},
        {"  temperature   -20 ", "board 1: pressure 75.000 kPa (75.00 % of 100.0 kPa), temperature -20.00 degC"},
        {"pressure 1e9", "board 1: pressure 300.000 kPa"},
        {"fault vip-open on", "board 1: "},
        {"board 2", "board 2: pressure 0.000 kPa"},
        {"sensor pt100", "board 2: pressure 0.000 kPa (0.00 % of 100.0 kPa), temperature 25.00 degC, sensor pt100"},
        {"ohms 138.5", "board 2: "},
        {"show", "board 2: "},
        {"pressure", "error: "},
        {"pressure fifty", "error: "},
        {"pressure nan", "error: "},
        {"fault vip-open maybe", "error: "},
        {"board 3", "error: boards are numbered 1 to 2"},
        {"sensor thermocouple", "error: "},
        {"jump", "error: "},
        {"help", "commands: "},
        {"", ""},
    };
    // rfind from position 0 matches at the very start or not at all, so this is a prefix test. An
    // empty prefix matches any answer, so the last line merely has to run.
    for (const Line& l : lines) EXPECT_EQ(console.run(l.text).rfind(l.answerStart, 0), 0u) << l.text;
    EXPECT_TRUE(rmsim::Bench(one).fault(rmsim::SensorFault::VipOpen));
    EXPECT_EQ(rmsim::Bench(two).rtdOhms(), 138.5);
    // The refused "board 3" left board 2 selected, so show answers for it.
    EXPECT_NE(console.run("show").find("sensor pt100 138.50 Ohm, faults none"), std::string::npos);
    EXPECT_NE(console.run("board 1").find("faults vip-open"), std::string::npos);
}

// Three tools on one bench, as rigsim serves them: the whole bench at once,
// each board's own output and port, and one station failing.
class LineConsole : public ::testing::Test {
protected:
    LineConsole()
    {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            rmsim::ToolConfig config;
            config.seed = seed;
            tools.push_back(std::make_unique<rmsim::ToolSim>(config));
            // sims borrows what tools owns. The simulators sit on the heap, so their addresses
            // stay valid while the vector of owners grows.
            sims.push_back(tools.back().get());
        }
    }
    // Splits at newlines and keeps empty pieces: an empty text gives one empty line, and a
    // trailing newline adds one at the end. After the last piece, at is size + 1, which ends the
    // loop.
    std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at <= text.size()) {
            const std::size_t nl = std::min(text.find('\n', at), text.size());
            out.push_back(text.substr(at, nl - at));
            at = nl + 1;
        }
        return out;
    }

    std::vector<std::unique_ptr<rmsim::ToolSim>> tools;
    std::vector<rmsim::ToolSim*> sims;
};

TEST_F(LineConsole, EveryBoardAtOnceAndEachWithItsPortAndItsOwnOutput)
{
    // With true as the last argument the console starts with the whole bench selected, so the
    // first command below reaches three boards.
    rmsim::BenchConsole console(sims, {"/dev/pts/11", "/dev/pts/12", "/dev/pts/13"}, true);
    for (auto& t : tools) t->tool().handle("AVS_MA0", 0);
    const auto answer = lines(console.run("pressure 100"));
    ASSERT_EQ(answer.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& l = answer[i];
        EXPECT_EQ(l.rfind("board " + std::to_string(i + 1) + ": pressure 100.000 kPa", 0), 0u) << l;
        EXPECT_NE(l.find(", port /dev/pts/1" + std::to_string(i + 1) + ", tool ok, chip ok"), std::string::npos) << l;
        EXPECT_DOUBLE_EQ(tools[i]->bench().pressureKpa(), 100.0);
    }
    EXPECT_NE(answer[0].substr(answer[0].find("output ")), answer[1].substr(answer[1].find("output ")))
        << "each board has its own sensor";
    EXPECT_NE(answer[0].find("mA (current)"), std::string::npos);

    // Narrowed to one board, then the whole bench again.
    EXPECT_EQ(lines(console.run("board 2")).size(), 1u);
    console.run("temperature 60");
    EXPECT_EQ(lines(console.run("show")).size(), 1u);
    EXPECT_EQ(lines(console.run("show all")).size(), 3u);
    EXPECT_DOUBLE_EQ(tools[0]->bench().temperature(), 25.0);
    EXPECT_DOUBLE_EQ(tools[1]->bench().temperature(), 60.0);
    console.run("board all");
    console.run("temperature 60");
    for (auto& t : tools) EXPECT_DOUBLE_EQ(t->bench().temperature(), 60.0);
}

TEST_F(LineConsole, OneToolGoesMuteOrItsChipFailsWhileTheOthersWork)
{
    rmsim::BenchConsole console(sims, {"/dev/pts/11", "/dev/pts/12", "/dev/pts/13"});
    struct Line {
        const char* text;
        const char* answerHas;
    };
    // The order matters: "show all" reports the mute set by the line before it, and the 40 frames
    // set for tool 1 are still expected when framesBeforeMute is read after the table.
    const Line table[] = {
        {"tool 2 mute on", "board 2: "},
        {"show all", ", tool mute, chip ok"},
        {"tool 2 mute off", ", tool ok, chip ok"},
        {"tool 3 chip-fail on", ", tool ok, chip fail"},
        {"tool 3 chip-fail off", ", tool ok, chip ok"},
        {"tool 1 mute after 40", ", tool ok (mute after 40 frames), chip ok"},
        {"tool 1 chip-fail after 2", ", chip ok (fail after 2 frames)"},
        {"tool 4 mute on", "error: tools are numbered 1 to 3"},
        {"tool 0 mute on", "error: tools are numbered 1 to 3"},
        {"tool 2 mute maybe", "error: cannot read"},
        {"tool 2 mute after -1", "error: cannot read"},
        {"tool 2 deaf on", "error: cannot read"},
    };
    for (const Line& l : table) EXPECT_NE(console.run(l.text).find(l.answerHas), std::string::npos) << l.text;
    console.run("tool 2 mute on");
    EXPECT_TRUE(tools[1]->mute());
    EXPECT_FALSE(tools[0]->mute());
    EXPECT_EQ(tools[0]->framesBeforeMute(), 40);
    console.run("tool 3 chip-fail on");
    EXPECT_EQ(tools[2]->chip().fault(), rmsim::ChipFault::NoAnswer);
    EXPECT_EQ(tools[0]->chip().fault(), rmsim::ChipFault::None);

    // A bench made of boards alone cannot switch tools.
    rmsim::Tool one;
    rmsim::BenchConsole boards({rmsim::Bench(one)});
    EXPECT_EQ(boards.run("tool 1 mute on").rfind("error: ", 0), 0u);
}

TEST_F(LineConsole, EveryReplyForAProgramHasAClearEnd)
{
    rmsim::BenchConsole console(sims, {}, true);
    struct Line {
        const char* text;
        std::size_t lines;
        const char* last;
    };
    // The answer for the selected boards is followed by one end line: three boards and ok make 4
    // lines, one board and ok make 2. An error is itself the end line.
    const Line table[] = {
        {"pressure 50%", 4, "ok"},
        {"show", 4, "ok"},
        {"board 1", 2, "ok"},
        {"help", 2, "ok"},
        {"", 1, "ok"},
        {"pressure", 1, "error: cannot read \"pressure\"; commands: "},
        {"board 9", 1, "error: boards are numbered 1 to 3"},
    };
    for (const Line& l : table) {
        const auto got = lines(console.reply(l.text));
        ASSERT_EQ(got.size(), l.lines) << l.text;
        EXPECT_EQ(got.back().rfind(l.last, 0), 0u) << l.text;
        for (std::size_t i = 0; i + 1 < got.size(); ++i) {
            // A program can read up to the first line that is ok or starts with "error: ", so no
            // earlier line may look like one.
            EXPECT_TRUE(got[i] != "ok" && got[i].rfind("error: ", 0) != 0) << "an end before the end: " << l.text;
        }
    }
}

}  // namespace
