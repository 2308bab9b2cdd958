// A board calibrated through its session alone, as the production line
// drives it: the program composed for a board with no one at it
// (rm::shell::BoardProgram) on the simulated rig in virtual time; no
// control is looked up or clicked. What the chip holds afterwards is read
// back through the board's output after a power cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/registers.h"
#include "board/targets.h"
#include "fixtures/program_bench.h"
#include "records/history.h"
#include "records/store/memory_record_store.h"
#include "shell/board_program.h"
#include "workflow/session.h"
#include "operator.h"

namespace {

using rm::workflow::Excitation;

// The backup database in memory, holding the stored record "1".
std::unique_ptr<rm::records::RecordStore> databaseInMemory(const std::string&)
{
    auto store = std::make_unique<rm::records::MemoryRecordStore>();
    store->save(rm::records::Record{"1"});
    return store;
}
using rm::workflow::Outcome;

struct SessionBench {
    explicit SessionBench(rm::board::Edition edition = rm::board::kStandardEdition)
    {
        bench.bus.attachTool(rmtest::kToolPort);
        bench.tool().bench().setBoardTraits(rmtest::kSeededBoard);
        program = std::make_unique<rm::shell::BoardProgram>(
            edition, bench.folder.str(),
            rm::shell::BoardServices{bench.port, bench.clock, bench.random, &bench.solver, std::nullopt,
                                     databaseInMemory});
    }
    rmsim::Bench sim() { return bench.tool().bench(); }
    rm::workflow::Session& session() { return program->session(); }

    rmtest::ProgramBench bench;  // the rig, the clock, the folder (its window is never built)
    std::unique_ptr<rm::shell::BoardProgram> program;
};

TEST(Session, CalibratesACurrentLoopBoardWithNoWindow)
{
    SessionBench b;
    ASSERT_TRUE(b.program->start());
    rm::workflow::Session& s = b.session();
    const double low = 4, high = 20;
    ASSERT_TRUE(s.selectTarget(rm::board::Target::Current));
    ASSERT_TRUE(s.setEndValues(low, high));
    ASSERT_TRUE(s.activate());
    ASSERT_TRUE(s.calibrateDac());
    ASSERT_TRUE(s.recommend(Excitation::ConstantCurrent));
    ASSERT_TRUE(s.applySettings());
    b.sim().setPressureFraction(1.0);  // "自动增益" measures the top of the range
    const Outcome gain = s.autoGain();
    ASSERT_TRUE(gain) << gain.message();
    s.startPolling();

    const std::vector<double> standard = {4, 12, 20};
    ASSERT_TRUE(s.planPoints({{25}, standard}));
    b.sim().setTemperature(25);
    for (int j = 0; j < 3; ++j) {
        b.sim().setPressureFraction((standard[static_cast<std::size_t>(j)] - low) / (high - low));
        s.runFor(1500);
        const Outcome collected = s.collect(0, j);
        ASSERT_TRUE(collected) << collected.message();
        if (j == 0) {
            ASSERT_TRUE(s.collectTemperatureWord(0));
        }
    }
    // The table holds the three words, each from the chip.
    const rm::workflow::PointTable& table = s.state().grid;
    EXPECT_EQ(table.rows, 1);
    EXPECT_EQ(table.columns, 3);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_TRUE(table.collected[0][j]) << j;
        EXPECT_TRUE(table.readings[0][j].isNumber()) << j;
    }
    EXPECT_TRUE(table.temperatureCollected[0]);
    const rm::workflow::ComputationOutcome written = s.computeAndWrite();
    ASSERT_TRUE(written) << written.message();
    EXPECT_TRUE(written.burnt);
    ASSERT_TRUE(written.entryId);

    // The coefficients are burnt: the EEPROM holds the registers as the
    // program wrote them, and the running board puts out the end values at
    // the ends of the range.
    rmsim::Chip& chip = b.bench.tool().chip();
    const rm::workflow::MemoryImage& image = s.state().image;
    for (int a = rm::board::addr::OFFSET; a <= rm::board::addr::KS3 + 1; ++a)
        EXPECT_EQ(chip.eeprom()[static_cast<std::size_t>(a)], image[static_cast<std::uint8_t>(a)]) << "at " << a;
    for (double fraction : {0.0, 1.0}) {
        b.sim().setPressureFraction(fraction);
        s.runFor(1500);
        const double ideal = low + (high - low) * fraction;
        EXPECT_NEAR(b.sim().trueOutput(), ideal, 0.0005 * (high - low)) << "at " << fraction << " of the range";
    }
}

// Actions a session refuses say why, and none waits on a window or a box.
TEST(Session, RefusesWithTheOperatorsMessage)
{
    SessionBench b;
    ASSERT_TRUE(b.program->start());
    rm::workflow::Session& s = b.session();

    const Outcome rtd = s.selectTarget(rm::board::Target::Pt100);
    EXPECT_FALSE(rtd);
    EXPECT_EQ(rtd.message(), rm::workflow::kMessageRtdTargetNeedsWindow);
    EXPECT_FALSE(s.state().target.marked(rm::board::Target::Pt100));

    EXPECT_FALSE(s.planPoints({{25}, {4}}));
    EXPECT_FALSE(s.planPoints({{25, 30, 35, 40}, {4, 20}}));

    ASSERT_TRUE(s.selectTarget(rm::board::Target::Absolute5V));
    // The voltage end value box puts 10 in place of 12 V.
    const Outcome end = s.setEndValues(0.5, 12);
    EXPECT_FALSE(end);
    EXPECT_FALSE(end.message().empty());

    // Collecting before the poll has read a word is refused with the reason.
    const Outcome collect = s.collect(0, 0);
    EXPECT_FALSE(collect);
    EXPECT_FALSE(collect.message().empty());
}

TEST(Session, StartFailsWithoutATool)
{
    rmtest::ProgramBench bench;
    rm::shell::BoardProgram program(rm::board::kStandardEdition, bench.folder.str(),
                                    {bench.port, bench.clock, bench.random, &bench.solver, std::nullopt,
                                     databaseInMemory});
    const Outcome r = program.start();
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.message().empty());
}

}  // namespace
