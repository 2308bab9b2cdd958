// "计算写入" against the simulated board: what the chip ends up holding,
// with the solver library just built, and the ways the handler stops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "board_rig.h"
#include "coefficients/coefficient_write.h"
#include "records/backup.h"
#include "records/history.h"
#include "records/store/record_store.h"

namespace {

using namespace rm::coefficients;
using rm::records::field;
using rmtest::BoardRig;
using rmtest::ScriptedSolver;

constexpr double kFs = 16.0;  // mA, the span of 4..20 mA

// The high byte comes first: bytes 0x8F and 0x48 at 0xCC and 0xCD read as 0x8F48.
std::uint16_t peek16(BoardRig& rig, int a) { return static_cast<std::uint16_t>(rig.chip().peek(a) << 8 | rig.chip().peek(a + 1)); }

bool adcPolling(BoardRig& rig) { return rig.bench.get<rm::ui::Timer>("Timer_adc").enabled(); }

TEST(CoefficientWrite, FitsFourCurrentPointsAndLeavesThemInTheChip)
{
    BoardRig rig;
    rig.collect(4);
    // Taken before the write, so that the record is looked up below under the identity the image
    // held when the calibration began.
    const std::string id = rm::records::chipRecordId(rig.bench.image().bytes());
    rig.compute();

    // The streamed front() is evaluated only when the expectation fails, that is when a message
    // exists, so an empty list is not dereferenced.
    EXPECT_TRUE(rig.messages().empty()) << rig.messages().front();
    EXPECT_EQ(rig.bench.status(), kStatusDone);
    EXPECT_EQ(rig.burn->calls, 1);

    // The pre-scaling of the collected span.
    const auto pre = searchGain(rm::link::readNumber(rig.text("Text_temp_0", 0)), rm::link::readNumber(rig.text("Text_temp_0", 3)),
                                kFirstGainScale);
    ASSERT_TRUE(pre);
    // The exponent sits in the top two bits of 0xD7; the shift drops the six bits below it.
    EXPECT_EQ(rig.chip().peek(0xD7) >> 6, pre->exponent);
    EXPECT_EQ(rig.chip().peek(0xC9) << 16 | rig.chip().peek(0xCA) << 8 | rig.chip().peek(0xCB),
              static_cast<int>(preOffsetCode(pre->preOffset)));
    EXPECT_EQ(peek16(rig, 0xCC), preGainCode(pre->fineGain));

    // The points handed to the solver and its coefficients, encoded.
    const auto& state = rig.bench.main->state();
    // Targets of the current output are fractions of 24 mA, so the last point, 20 mA, becomes
    // 0.8333.
    EXPECT_NEAR(state.points.target[3], 20.0 / 24, 1e-12);
    // Pre-scaling puts the midpoint of the readings at 0, so the end points lie half a gain scale
    // to either side: -0.1668 and +0.1668 at a scale of 0.3336.
    EXPECT_NEAR(state.points.input[0], -pre->gainScale / 2, 1e-9);
    EXPECT_NEAR(state.points.input[3], pre->gainScale / 2, 1e-9);
    EXPECT_EQ(state.points.target[4], 0.0);
    for (std::size_t c = 0; c < 8; ++c) {
        const CoefficientField& f = coefficientFields()[c];
        // Solver results count from 1 and the field table from 0, hence c + 1.
        EXPECT_EQ(peek16(rig, f.address), registerCode(f, state.solverResults[c + 1])) << f.name;
    }
    EXPECT_EQ(rig.chip().peek(0xCE), 0) << "the offset fitted at once";
    // OFF 0 here and S 1 on the next line make the migration stage pass the output through
    // unchanged.
    EXPECT_EQ(rig.chip().peek(0xB9) | rig.chip().peek(0xBA) | rig.chip().peek(0xBB), 0);
    EXPECT_EQ(rig.chip().peek(0xBC), 1);
    EXPECT_EQ(rig.chip().peek(0x30), 3);
    EXPECT_EQ(rig.chip().peek(0xA5) & 1, 0) << "calibrated words from now on";

    // The meters: current path.
    EXPECT_TRUE(rig.bench.get<rm::ui::Timer>("Timer_amp").enabled());
    EXPECT_FALSE(rig.bench.get<rm::ui::Timer>("Timer_VOT").enabled());
    EXPECT_FALSE(adcPolling(rig));
    EXPECT_TRUE(rig.bench.button("Command_XUJS").enabled());

    // The chip's record.
    const auto record = rig.bench.main->records()->load(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->integer(field("输出类型")), 1);
    EXPECT_EQ(record->text(field("P_ADC0_3")), rig.text("Text_temp_0", 3));
    // The second of four evenly spaced points: 4 + 16 / 3 = 9.333 mA, stored as text with three
    // decimals.
    EXPECT_EQ(record->text(field("压力标准值1")), "9.333");
    // Four points are stored as 2, so this field must not be read as the plain number of points.
    EXPECT_EQ(record->integer(field("压力点数")), 2);
    EXPECT_FALSE(record->has(field("EEPROM")));

    // And the board puts out what the fit predicts at each point, within a
    // DAC step and the rounding of the coefficients.
    for (int j = 0; j < 4; ++j) {
        const double p = (rm::link::readNumber(rig.text("Text_ds", j)) - 4) / kFs;
        const double predicted = 24 * rmtest::fittedOutput(state.solverResults, state.points.input[static_cast<std::size_t>(j)]);
        EXPECT_NEAR(rig.errorAt(p) + 4 + kFs * p, predicted, 0.002) << j;
    }
}

// One way for the write to stop. arrange spoils the rig or the solver once three points are
// collected, and the other fields say what the stop must leave behind.
struct Stop {
    const char* name;
    std::function<void(BoardRig&, ScriptedSolver&)> arrange;
    std::string message;
    bool failureTail;   // RUN_MODE 3 and the ADC poll started
    int runMode;        // RUN_MODE left in the chip
    int solverCalls;    // -1: not counted
};

class Stops : public ::testing::TestWithParam<Stop> {};

TEST_P(Stops, EndWithTheirMessageAndWriteNoCoefficient)
{
    const Stop& s = GetParam();
    BoardRig rig;
    ScriptedSolver solver;
    rig.bench.solver.standIn = &solver;
    rig.collect(3);
    s.arrange(rig, solver);
    // SENS stands for the coefficient registers here. It is read after arrange, so a difference
    // after compute() can come only from the write.
    const std::uint16_t sensBefore = peek16(rig, 0xAF);
    rig.compute();

    // An assertion rather than an expectation, because back() on an empty list is undefined.
    ASSERT_FALSE(rig.messages().empty());
    // Compared as a prefix: the handler may append details to the expected text.
    EXPECT_EQ(rig.messages().back().substr(0, s.message.size()), s.message);
    EXPECT_EQ(rig.burn->calls, 0);
    EXPECT_EQ(peek16(rig, 0xAF), sensBefore);
    // OUT_OFFSET stays 0 even in the row where the solver is asked for target offsets up to
    // 127/128, so a trial offset must not be left in the chip.
    EXPECT_EQ(rig.chip().peek(0xCE), 0);
    EXPECT_TRUE(rig.bench.button("Command_XUJS").enabled());
    EXPECT_EQ(rig.chip().peek(0x30), s.runMode);
    EXPECT_EQ(adcPolling(rig), s.failureTail);
    if (s.solverCalls >= 0) {
        EXPECT_EQ(static_cast<int>(solver.offsets.size()), s.solverCalls);
    }
}

// Results that fit except for one coefficient, so that a stop can be traced to that value alone.
// The index is a Coefficient, moved up by one because the results count from 1.
rm::services::SolverResults with(int index, double value)
{
    rm::services::SolverResults r = rmtest::fittingResults();
    r[static_cast<std::size_t>(index) + 1] = value;
    return r;
}

// The range rows each put one value just past its limit, such as CT1 0.008 against 0.00781. An
// OFFSET out of range is tried again with other target offsets until the attempts run out; CT1,
// STC2 and KS3 stop after one solver call.
INSTANTIATE_TEST_SUITE_P(
    CoefficientWrite, Stops,
    ::testing::Values(
        // Found before the chip is touched: the board keeps running.
        Stop{"NoReadings", [](BoardRig& r, ScriptedSolver&) { r.setText("Text_temp_0", 0, ""); }, kMessageNoReadings,
             false, 3, 0},
        Stop{"SpanOfZero",
             [](BoardRig& r, ScriptedSolver&) { r.setText("Text_temp_0", 2, r.text("Text_temp_0", 0)); },
             kMessageGain, true, 3, 0},
        Stop{"SpanTooSmall", [](BoardRig& r, ScriptedSolver&) {
                 // 200 000 counts give f = 0.3336 * 2^23 / 200 000 = 13.99. Even divided by 8 that
                 // leaves a fine gain of 0.75, and a larger gain scale only raises it, so the
                 // search ends without a result.
                 r.setText("Text_temp_0", 0, "0");
                 r.setText("Text_temp_0", 2, "200000");
             },
             kMessageGain, true, 3, 0},
        Stop{"OffsetNeverFits", [](BoardRig&, ScriptedSolver& s) { s.answer = [](double) { return with(OFFSET, 1.2); }; },
             kMessageOffset, true, 3, kOffsetAttempts},
        Stop{"Ct1", [](BoardRig&, ScriptedSolver& s) { s.answer = [](double) { return with(CT1, 0.008); }; },
             "CT1计算溢出,错误，无法继续校准。", true, 3, 1},
        Stop{"Stc2", [](BoardRig&, ScriptedSolver& s) { s.answer = [](double) { return with(STC2, -0.0001); }; },
             "STC2计算溢出,错误，无法继续校准。", true, 3, 1},
        Stop{"Ks3", [](BoardRig&, ScriptedSolver& s) { s.answer = [](double) { return with(KS3, 0.6); }; },
             "KS计算溢出,错误，无法继续校准。", true, 3, 1},
        Stop{"NotANumber",
             [](BoardRig&, ScriptedSolver& s) {
                 // NaN has a message of its own, not the overflow text of a coefficient, and does
                 // not start the gain-scale retry that a SENS above 2 causes.
                 s.answer = [](double) { return with(SENS, std::numeric_limits<double>::quiet_NaN()); };
             },
             kMessageSolverInvalid, true, 3, 1},
        Stop{"Infinite",
             [](BoardRig&, ScriptedSolver& s) {
                 // Infinity is outside the KS range too, yet the invalid-result message is
                 // expected: the check for finite values has to come before the range checks.
                 s.answer = [](double) { return with(KS, std::numeric_limits<double>::infinity()); };
             },
             kMessageSolverInvalid, true, 3, 1},
        Stop{"NoLibrary", [](BoardRig& r, ScriptedSolver&) { r.bench.solver.loadable = false; },
             kMessageSolverMissing, false, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoefficientWrite, TriesEveryTargetOffsetBeforeGivingUp)
{
    BoardRig rig;
    ScriptedSolver solver;
    rig.bench.solver.standIn = &solver;
    rig.collect(2);
    // The offset fits at the fifth try, with r = 3/128.
    solver.answer = [&](double) { return solver.offsets.size() < 5 ? with(OFFSET, -1.5) : rmtest::fittingResults(); };
    rig.compute();
    ASSERT_EQ(solver.offsets.size(), 5u);
    EXPECT_EQ(solver.offsets[0], 0.0);
    EXPECT_EQ(solver.offsets[1], 0.0);
    EXPECT_EQ(solver.offsets[2], 1.0 / 128);
    EXPECT_EQ(solver.offsets[4], 3.0 / 128);
    // The register holds the target offset in units of 1/128, so r = 3/128 is stored as 3.
    EXPECT_EQ(rig.chip().peek(0xCE), 3);
    // One temperature and two points are model type 1, the first cell of the modelType table.
    EXPECT_EQ(solver.types.back(), 1);
    EXPECT_EQ(solver.counts.back(), 2);
    EXPECT_EQ(solver.referenceTemperature, 25.0);
    EXPECT_EQ(rig.bench.status(), kStatusDone);

    // All 129 tries: 0, 0, 1/128 .. 127/128.
    solver.offsets.clear();
    solver.answer = [](double) { return with(OFFSET, 1.2); };
    rig.compute();
    // Offset 0 is used twice and 1/128 to 127/128 once each: 2 + 127 = 129. The list was cleared
    // first, or the five earlier calls would be counted too.
    ASSERT_EQ(solver.offsets.size(), 129u);
    EXPECT_EQ(solver.offsets.back(), 127.0 / 128);
    EXPECT_EQ(rig.messages().back(), kMessageOffset);
}

TEST(CoefficientWrite, SensAboveTwoRaisesTheGainScaleAndTwoItselfIsStoredAsTheLargestCode)
{
    BoardRig rig;
    ScriptedSolver solver;
    rig.bench.solver.standIn = &solver;
    rig.collect(4);
    std::vector<std::uint16_t> preGains;
    solver.answer = [&](double) {
        // Read from the chip during the solver call, since a retry overwrites the register. It
        // also shows that the pre-scaling is written before the solver is asked.
        preGains.push_back(peek16(rig, 0xCC));
        // The limit 2.0 is inclusive: 2.0001 on the first call forces a retry, and exactly 2.0 on
        // the second is accepted.
        return with(SENS, solver.offsets.size() == 1 ? 2.0001 : 2.0);
    };
    rig.compute();
    ASSERT_EQ(solver.offsets.size(), 2u);
    EXPECT_NE(preGains[0], preGains[1]) << "the pre-scaling is written again for a + 0.1";
    const auto first = searchGain(rm::link::readNumber(rig.text("Text_temp_0", 0)), rm::link::readNumber(rig.text("Text_temp_0", 3)),
                                  kFirstGainScale);
    // The retry searches the same readings again, starting one step above the scale that was
    // found, not above kFirstGainScale.
    const auto second = searchGain(rm::link::readNumber(rig.text("Text_temp_0", 0)),
                                   rm::link::readNumber(rig.text("Text_temp_0", 3)), first->gainScale + kSensRetryStep);
    EXPECT_EQ(preGains[1], preGainCode(second->fineGain));
    // 2.0 * 32768 = 65536 does not fit in 16 bits, so the code is held at 65535.
    EXPECT_EQ(peek16(rig, 0xAF), 0xFFFF);
    EXPECT_EQ(rig.bench.status(), kStatusDone);
}

TEST(CoefficientWrite, VoltageTargetNeedsTheDacCalibrationAndDividesByItsScale)
{
    BoardRig rig(rm::board::kStandardEdition, "Command_10V");
    ScriptedSolver solver;
    rig.bench.solver.standIn = &solver;
    rig.collect(2, 0, 10, "Text_bs_vjl", "Text_bs_vjh");
    rig.compute();
    EXPECT_EQ(rig.messages().back(), kMessageNoDac);
    EXPECT_TRUE(solver.offsets.empty());
    // This stop leaves RUN_MODE at 0, unlike the rows of Stops, which end with 3.
    EXPECT_EQ(rig.chip().peek(0x30), 0);

    // The reading and the output it belongs to are set by hand in place of a DAC calibration; the
    // second compute() then gets past the check.
    rig.bench.main->state().dacHighReading = 10.5;
    rig.bench.main->state().dacOutput = rm::board::Target::Volt10;
    rig.compute();
    // The divisor is the derived full scale of 11.0, not the reading of 10.5: 10 / 11 = 0.909.
    EXPECT_NEAR(rig.bench.main->state().points.target[1], 10.0 / 11, 1e-12);
    EXPECT_EQ(rig.bench.main->state().voltageFullScale, 11.0);
    EXPECT_TRUE(rig.bench.get<rm::ui::Timer>("Timer_VOT").enabled());
    EXPECT_FALSE(rig.bench.get<rm::ui::Timer>("Timer_amp").enabled());
}

TEST(CoefficientWrite, DeadLinkEndsBeforeTheTargetCheck)
{
    BoardRig rig;
    rig.collect(2);
    // Set after collect(), so the points are complete and the link fails only during the write.
    rig.chip().setFault(rmsim::ChipFault::AnswersErr);
    rig.compute();
    EXPECT_EQ(rig.bench.status(), kStatusReadFailed);
    EXPECT_EQ(rig.bench.button("Command_XUJS").backColor(), rm::ui::kRed);
    EXPECT_EQ(rig.bench.button("Command_WR_ACT").backColor(), rm::ui::kButtonFace);
    EXPECT_TRUE(rig.bench.button("Command_OWI_READ").enabled());
    EXPECT_TRUE(rig.messages().empty());
    EXPECT_EQ(rig.burn->calls, 0);
}

TEST(CoefficientWrite, UnreadIdentityKeepsNoRecordButTheCalibrationCompletes)
{
    BoardRig rig;
    rm::records::RecordStore& store = *rig.bench.main->records();
    // Four zero identity bytes spell this key in hex. The record belongs to another chip and must
    // survive the write.
    rm::records::Record other{"00000000"};
    other.setText(field("P_ADC0_0"), "another chip");
    store.save(other);
    for (int a = 0xD1; a <= 0xD4; ++a) rig.bench.image()[static_cast<std::uint8_t>(a)] = 0;
    rig.collect(2);
    rig.compute();
    EXPECT_EQ(rig.burn->calls, 1);
    EXPECT_EQ(rig.bench.status(), std::string(kStatusDone) + rm::records::kStatusIdentityUnread);
    EXPECT_EQ(store.load("00000000")->text(field("P_ADC0_0")), "another chip");
}

// A database that fails at the chip record, and a burn that fails.
class FailingDatabase final : public rm::workflow::Database {
public:
    rm::records::RecordStore* store() override { return &store_; }

private:
    // A store that exists but refuses its work, so the handler meets failing calls and not a null
    // pointer.
    rm::records::UnopenedRecordStore store_{"gone"};
};

TEST(CoefficientWrite, FailedDatabaseAndFailedBurnAreReportedWithoutStoppingTheWrite)
{
    BoardRig rig;
    FailingDatabase database;
    rig.bench.links().allowStandIns();
    // The cast hands over the object as the Database interface, not as its derived type.
    rig.bench.links().provide(static_cast<rm::workflow::Database&>(database));
    rig.collect(3);
    rig.compute();
    EXPECT_EQ(rig.burn->calls, 1);
    // The record and the history entry are both refused, and both said.
    EXPECT_EQ(rig.bench.status(),
              std::string(kStatusDone) + rm::records::kStatusChipRecordFailed + std::string(rm::records::kHistoryNotOpen));
    EXPECT_EQ(rig.chip().peek(0x30), 3);

    // The second write on the same rig must replace the status: the burn's failure text takes the
    // place of kStatusDone, and the two refusals follow as before.
    rig.burn->succeeds = false;
    rig.compute();
    EXPECT_EQ(rig.bench.status(), std::string(rmtest::StandInBurn::kFailed) + rm::records::kStatusChipRecordFailed +
                                      std::string(rm::records::kHistoryNotOpen))
        << "a failed burn is not reported as saved";
}

TEST(CoefficientWrite, ThreeVoltEditionFixesTheGainScaleAndStopsOnSens)
{
    BoardRig rig(rm::board::kThreeVoltEdition, "Command_juedui_v3");
    ScriptedSolver solver;
    rig.bench.solver.standIn = &solver;
    rig.collect(3, 0, 3, "Text_bs_vjl", "Text_bs_vjh");
    rig.bench.main->state().dacHighReading = 3.2;
    rig.bench.main->state().dacOutput = rm::board::Target::Absolute3V;
    solver.answer = [](double) { return with(SENS, 2.5); };
    rig.compute();
    EXPECT_EQ(rig.messages().back(), kMessageSensReversed);
    // With the gain scale fixed there is no larger one to try, so SENS 2.5 stops after a single
    // solver call.
    EXPECT_EQ(solver.offsets.size(), 1u);
    EXPECT_EQ(rig.chip().peek(0x30), 3);

    solver.answer = rmtest::fittingResults;
    // Switched on by hand, so that the last expectation can tell a meter left alone from one
    // switched off.
    rig.bench.get<rm::ui::Timer>("Timer_amp").setEnabled(true);
    rig.compute();
    EXPECT_EQ(rig.bench.status(), kStatusDone);
    EXPECT_NEAR(rig.bench.main->state().points.target[2], 3.0 / 3.3, 1e-12);
    const auto& input = rig.bench.main->state().points.input;
    // The end points lie at plus and minus half the gain scale, so their distance is the scale
    // itself.
    EXPECT_NEAR(input[2] - input[0], 1.2, 1e-9) << "gain scale 1.2";
    EXPECT_TRUE(rig.bench.get<rm::ui::Timer>("Timer_VOT").enabled());
    EXPECT_TRUE(rig.bench.get<rm::ui::Timer>("Timer_amp").enabled()) << "the other meter is left as it is";
}

}  // namespace
