// The pieces of a line station: the meeting at the bench, the settle rule,
// the station's port, the serialised solver and the summary's JSON.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "line/runner.h"
#include "link/comma_locale.h"
#include "line/station.h"

namespace {

using rm::line::BenchOutcome;
using rm::line::Meeting;

// Stations meet at every point; the bench is set once per point, with every
// station present, and a station that leaves is no longer waited for.
TEST(LineMeeting, BenchSetOncePerPointAndLeaversAreNotAwaited)
{
    // With four stations and six points, station index 2 joins two meetings and the other three
    // join six each, so meet is called 20 times in all while the bench may be set only six times.
    constexpr int kStations = 4;
    constexpr int kPoints = 6;
    std::atomic<int> sets{0};
    std::atomic<int> inside{0};  // stations between two meetings
    std::atomic<bool> overlap{false};
    Meeting meeting(kStations, [&](double, double kPa) {
        ++sets;
        // The bench may move only when every active station is waiting in meet, so a non-zero
        // count here means one was still working at the previous point.
        if (inside.load() != 0) overlap = true;  // someone ran ahead of the bench
        return BenchOutcome{kPa >= 0, kPa >= 0 ? "" : "台架无应答"};
    });
    std::vector<std::thread> threads;
    for (int s = 0; s < kStations; ++s) {
        threads.emplace_back([&, s] {
            // Station 3 fails after its second point and leaves.
            const int points = s == 2 ? 2 : kPoints;
            // The point number doubles as the pressure, from 0 to 5, so the bench function's
            // refusal for negative pressures is not reached in this part.
            for (int p = 0; p < points; ++p) {
                const BenchOutcome o = meeting.meet(25.0, p);
                EXPECT_TRUE(o.ok);
                ++inside;
                // Yielding between the two counter changes gives other threads a chance to run
                // while this station counts as inside, which makes an early bench move more likely
                // to be caught.
                std::this_thread::yield();
                --inside;
            }
            // Each thread leaves exactly once. The early leaver must do so, or the other three
            // would wait for it at the third point; the remaining calls bring the active count to
            // zero.
            meeting.leave();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(sets.load(), kPoints);
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(meeting.active(), 0);

    // A bench that refuses: every station gets its answer.
    Meeting refused(2, [](double, double) { return BenchOutcome{false, "台架无应答"}; });
    BenchOutcome a, b;
    // A meeting of two blocks until both have arrived, so the second station needs its own thread.
    // Its outcome may be read only after the join.
    std::thread other([&] { b = refused.meet(25, 0); });
    a = refused.meet(25, 0);
    other.join();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(b.message, "台架无应答");
}

TEST(LineSettleRule, ReadingsWithinTheCountsOverTheReads)
{
    // The rule under test takes 20 counts, 3 reads and at least 5 readings. With 100, 100, 120,
    // 100, 100 the last three spread by 20, which is refused; with 119 they spread by 19, which
    // passes.
    struct Case {
        const char* what;
        std::vector<std::int32_t> readings;
        bool settled;  // after the last
    };
    const Case cases[] = {
        {"steady after the mean filled", {100, 100, 100, 100, 100}, true},
        {"too few since the bench moved", {100, 100, 100, 100}, false},
        {"a spread of exactly the counts is not settled", {100, 100, 120, 100, 100}, false},
        {"just under", {100, 100, 119, 100, 100}, true},
        {"still climbing", {0, 1000, 2000, 3000, 4000, 5000, 5010}, false},
        {"climbed, then held for three reads", {0, 1000, 2000, 5000, 5005, 5010}, true},
        {"negative words", {-2500000, -2500010, -2500005, -2500000, -2500001}, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rule, because readings left from the case before would count
        // towards the five.
        rm::line::SettleRule rule(20, 3, 5);
        bool settled = false;
        // Only the answer to the last reading is kept, so a case says nothing about whether the
        // rule was satisfied earlier on the way.
        for (std::int32_t r : c.readings) settled = rule.add(r);
        EXPECT_EQ(settled, c.settled) << c.what;
    }
}

TEST(LineStationPort, OnlyTheStationsPortIsMapped)
{
    rm::link::PortMap program;
    program.device[3] = "/dev/ttyUSB0";
    program.device[4] = "/dev/ttyUSB1";

    auto com3 = rm::line::stationPortMap("COM3", program);
    ASSERT_TRUE(com3);
    EXPECT_EQ(com3->deviceOf(3), "/dev/ttyUSB0");
    // Number 4 matters most in this loop: the program has a device for it, yet the station's own
    // map must not carry it over.
    for (int n = 1; n <= rm::link::kMaxComNumber; ++n)
        if (n != 3) {
            EXPECT_EQ(com3->deviceOf(n), "") << n;
        }

    // A device path is taken as it is and placed at number 1, so the program's entry for number 3
    // does not appear.
    auto path = rm::line::stationPortMap("/dev/pts/7", program);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->deviceOf(1), "/dev/pts/7");
    EXPECT_EQ(path->deviceOf(3), "");

    EXPECT_FALSE(rm::line::stationPortMap("COM9", program)) << "a COM number the program has no device for";
    EXPECT_FALSE(rm::line::stationPortMap("COM17", program));
}

// Two stations computing at once enter the library one after the other.
TEST(LineSolver, OneCallIntoTheLibraryAtATime)
{
    // Stands in for the library and records the highest number of callers inside at once. It reads
    // none of its arguments, which is why the calls below may pass null pointers.
    struct Slow final : rm::services::Solver {
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        std::int32_t calibrateP(const double*, const double*, const double*, double, double, std::int32_t,
                                std::int32_t, rm::services::SolverResults&) override
        {
            most = std::max(most.load(), ++inside);
            // Holding the call open for 5 ms makes unserialised callers overlap; an instant return
            // could hide them.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --inside;
            return 0;
        }
    } slow;
    // Hands the same solver to every caller. The pointer has no initial value, so it must be set
    // before the threads start.
    struct Loader final : rm::services::SolverLoader {
        rm::services::Solver* s;
        rm::services::Solver* solver(std::string&) override { return s; }
    } loader;
    loader.s = &slow;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // Each thread wraps the shared loader in its own object, so calls must be kept apart
            // across wrappers and not merely within one.
            rm::line::SerialisedSolverLoader mine(loader);
            std::string why;
            rm::services::SolverResults r{};
            for (int k = 0; k < 5; ++k) mine.solver(why)->calibrateP(nullptr, nullptr, nullptr, 25, 0, 0, 1, r);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(slow.most.load(), 1);
}

TEST(LineSummary, JsonAndTable)
{
    rm::line::LineSummary s;
    rm::line::BoardResult ok;
    ok.board = 1;
    ok.port = "/dev/pts/4";
    // The quotes inside the label check that the JSON writer escapes them.
    ok.label = "工位\"1\"";
    ok.identity = "1A2B3C4D";
    ok.passed = true;
    // This figure is printed as given, not worked out from the points below, whose largest error
    // is 0.765 in size.
    ok.worstAsLeftPercent = 0.0123;
    ok.historyId = 7;
    // Row and column are stored from zero and written from one, so 0 and 1 come out as row 1,
    // column 2. A column of -1 comes out as null.
    ok.asLeft.push_back({0, 1, true, 25.0, 100.0, 20.0, 20.0012, 0.0075});
    ok.asLeft.push_back({0, -1, false, 25.0, 50.0, 12.0, 11.8776, -0.765});
    // This board never gets a worst error, and the missing value must appear as null in the JSON
    // and as a dash in the table.
    rm::line::BoardResult mute;
    mute.board = 2;
    mute.failedAt = rm::line::Stage::Dac;
    mute.message = "DAC校准失败";
    s.boards = {ok, mute};
    s.seconds = 61.25;
    // The line's records read the same under a comma-decimal locale.
    const std::string comma = rmtest::commaLocale();
    // The optional lets the test run on a machine without such a locale; when one is set, it stays
    // in force for both the JSON and the table.
    std::optional<rmtest::NumericLocale> scoped;
    if (!comma.empty()) scoped.emplace(comma);

    const std::string json = rm::line::summaryJson(s);
    EXPECT_NE(json.find("\"passed\": false"), std::string::npos) << json;
    EXPECT_NE(json.find("\"label\": \"工位\\\"1\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"worst_as_left\": 0.0123"), std::string::npos) << json;
    EXPECT_NE(json.find("\"row\": 1, \"column\": 2, \"kind\": \"adjustment\", \"temperature\": 25, \"pressure\": 100, "
                        "\"standard\": 20, \"measured\": 20.0012"),
              std::string::npos)
        << json;
    // A check point has no column of the grid.
    EXPECT_NE(json.find("\"row\": 1, \"column\": null, \"kind\": \"check\", \"temperature\": 25, \"pressure\": 50, "
                        "\"standard\": 12, \"measured\": 11.8776, \"error\": -0.765"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"stage\": \"DAC校准\", \"message\": \"DAC校准失败\", \"worst_as_left\": null"),
              std::string::npos)
        << json;

    const std::string table = rm::line::summaryTable(s);
    EXPECT_NE(table.find("1A2B3C4D  合格    0.0123"), std::string::npos) << table;
    EXPECT_NE(table.find("不合格    -"), std::string::npos) << table;
    EXPECT_NE(table.find("DAC校准：DAC校准失败"), std::string::npos) << table;
    // 61.25 is exact in binary, so one decimal place is a true tie, and the expected text takes
    // the even digit, 61.2.
    EXPECT_NE(table.find("用时 61.2 s"), std::string::npos) << table;
    EXPECT_FALSE(s.allPassed());
}

}  // namespace
