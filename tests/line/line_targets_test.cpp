// Every output target a recipe accepts, in both editions, calibrated by a
// one-board line against rigsim's bench: the board passes its as-left check
// and its true output (the bench's own measurement, not the tool's meter)
// is within the tolerance at every point. The pressures are given highest
// first, so that the top of the range is not the last column.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/backup_database.h"
#include "fixtures/rig_process.h"
#include "line/bench_control.h"
#include "line/recipe.h"
#include "line/runner.h"
#include "line/station.h"
#include "temp_folder.h"

#ifdef RM_LINE_SQLCIPHER
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/store/database_settings.h"
#endif

namespace {

constexpr double kTolerancePercent = 0.1;
// The recipe's as-left tolerance: two pressure points leave the bridge's
// curve between them, where the check also reads; these runs are about
// driving every target, not about the sensor.
constexpr double kRecipeTolerancePercent = 2.0;
const double kPressures[] = {100.0, 0.0};

struct TargetCase {
    const char* name;  // the test's
    const char* edition;
    const char* target;
    double low;
    double high;
    const char* spanMvPerV = nullptr;  // the bridge's span; nothing: rigsim's own
};

const TargetCase kTargets[] = {
    {"Standard_Current", "RM38V104", "电流", 4.0, 20.0},
    {"Standard_Absolute5V", "RM38V104", "5V绝对", 0.5, 4.5},
    {"Standard_Ratio5V", "RM38V104", "5V比例", 0.5, 4.5},
    {"Standard_Volt10", "RM38V104", "10V", 1.0, 9.0},
    {"ThreeVolt_Current", "RM38V102", "电流", 4.0, 20.0},
    {"ThreeVolt_Absolute5V", "RM38V102", "5V绝对", 0.5, 4.5},
    {"ThreeVolt_Ratio5V", "RM38V102", "5V比例", 0.5, 4.5},
    {"ThreeVolt_Volt10", "RM38V102", "10V", 1.0, 9.0},
    // "3V绝对" excites the bridge with 400 uA: the top of the range needs a
    // sensor of about 10 mV/V at the largest gain, as 3V transmitters have.
    // The chip's own clamps (low 0.48 V) leave it 0.5 .. 3 V.
    {"ThreeVolt_Absolute3V", "RM38V102", "3V绝对", 0.5, 3.0, "10"},
};

std::string recipeFor(const TargetCase& t, const std::string& tool)
{
    std::ostringstream r;
    r << "edition = \"" << t.edition << "\"\n[output]\ntarget = \"" << t.target << "\"\nlow = " << t.low
      << "\nhigh = " << t.high << "\n[points]\ntemperature_count = 1\npressure_count = 2\ntemperatures = [25.0]\n"
      << "standard_values = [" << t.high << ", " << t.low << "]\npressures = [" << kPressures[0] << ", "
      << kPressures[1] << "]\n[settle]\ncounts = 20\nreads = 3\ntime_limit = 30\n[as_left]\ntolerance = "
      << kRecipeTolerancePercent << "\n[[stations]]\nport = \"" << tool << "\"\n";
    return r.str();
}

void PrintTo(const TargetCase& t, std::ostream* os) { *os << t.name; }

// One board of the line against a rigsim of its own: the program folder
// with its database and the solver, the bench, and the run's options.
class OneBoardLine {
public:
    explicit OneBoardLine(const TargetCase& t) : rig_(RIGSIM_PATH, rigArguments(t), 2), bench(rig_.device(1))
    {
        if (rig_.device(1).empty()) return;
        if (!rmtest::createBackupDatabase(folder.str())) return;
        const std::filesystem::path library = ZOLVEK_PATH;
        std::filesystem::create_symlink(library, folder.path() / library.filename());
        recipe = rm::line::parseRecipe(recipeFor(t, rig_.device(0)));
        options.programDir = folder.str();
        options.reports = false;
    }
    // Empty when the line may run, else why not.
    std::string problem() const
    {
        if (rig_.device(1).empty()) return "rigsim did not start";
        if (!recipe.ok()) return recipe.errors.empty() ? "no recipe" : recipe.errors.front().text();
        return {};
    }
    rm::line::LineSummary run() { return rm::line::runLine(*recipe.recipe, options, bench); }

private:
    static std::vector<std::string> rigArguments(const TargetCase& t)
    {
        std::vector<std::string> a = {"--tools", "1", "--bench-pty"};
        if (t.spanMvPerV) a.insert(a.end(), {"--span-mv", t.spanMvPerV});
        return a;
    }

    int argc_ = 1;
    char name_[12] = "line_tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
    rm::line::SolverLinesAside aside_;
    rmtest::RigProcess rig_;

public:
    TempFolder folder;
    rm::line::SimulatedBench bench;
    rm::line::RecipeResult recipe;
    rm::line::LineOptions options;
};

#ifdef RM_LINE_SQLCIPHER
// rm_db_reader, started with its input and output on pipes.
class ReaderProcess {
public:
    ReaderProcess(const std::string& database, const std::string& key)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = DB_READER_PATH;
        std::string path = database;
        char* argv[] = {program.data(), path.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        const std::string line = key + "\n";
        if (pid_ > 0 && write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) finish();
    }
    ~ReaderProcess() { finish(); }
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Empty once the reader holds its transaction, else why not; waits at
    // most a minute.
    std::string waitReady()
    {
        if (pid_ <= 0) return "rm_db_reader did not start";
        std::string said;
        char c = 0;
        while (said.find('\n') == std::string::npos) {
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 60000) != 1) return "no word from rm_db_reader in 60 s";
            if (read(output_, &c, 1) != 1) return "rm_db_reader ended: " + said;
            said += c;
        }
        return said == "ready\n" ? std::string() : "rm_db_reader said " + said;
    }
    // Ends the reader's input and waits for it; its exit status, or -1.
    int finish()
    {
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
        input_ = output_ = -1;
        if (pid_ <= 0) return -1;
        int status = 0;
        const pid_t waited = waitpid(pid_, &status, 0);
        pid_ = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};
#endif

class LineTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(LineTarget, CalibratesTheBoardToItsTrueOutput)
{
    const TargetCase& t = GetParam();
    OneBoardLine line(t);
    ASSERT_EQ(line.problem(), "");
    rm::line::SimulatedBench& bench = line.bench;
    const rm::line::RecipeResult& recipe = line.recipe;
    const rm::line::LineSummary s = line.run();
    ASSERT_EQ(s.boards.size(), 1u);
    const rm::line::BoardResult& b = s.boards[0];
    ASSERT_TRUE(b.passed) << rm::line::stageText(b.failedAt) << "：" << b.message;
    EXPECT_TRUE(b.historyId.has_value());

    const double span = t.high - t.low;
    const double standard[] = {t.high, t.low};
    for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(bench.set(25.0, kPressures[c]).ok);
        const std::vector<rm::line::BoardOutput> outputs = bench.trueOutputs();
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].unit, recipe.recipe->unit());
        EXPECT_LE(std::abs(outputs[0].value - standard[c]) / span * 100.0, kTolerancePercent)
            << t.target << " at " << kPressures[c] << " kPa: " << outputs[0].value << " " << outputs[0].unit
            << ", wanted " << standard[c];
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, LineTarget, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

#ifdef RM_LINE_SQLCIPHER
// A board calibrated again while another program holds a read transaction
// on the history for the whole run: its entry cannot be appended, so the
// board is not 合格, and its check goes nowhere near the previous run's entry.
TEST(LineRecords, ARerunBesideAReaderAttachesNothingToThePreviousEntry)
{
    OneBoardLine line(kTargets[0]);
    ASSERT_EQ(line.problem(), "");
    const std::string dir = line.folder.str();

    // Each stage says when it ends, so that a run that stalls shows where.
    const rm::line::LineSummary first = line.run();
    std::cerr << "first run ended" << std::endl;
    ASSERT_TRUE(first.allPassed()) << first.boards[0].message;
    const std::int64_t previous = first.boards[0].historyId.value_or(0);

    // The reader: another program, its read transaction open until its
    // input ends.
    ReaderProcess reader(rm::records::databasePath(dir), rm::records::databasePassword(dir));
    ASSERT_EQ(reader.waitReady(), "") << "the reader did not begin";
    std::cerr << "the reader holds its transaction" << std::endl;
    const rm::line::LineSummary again = line.run();
    std::cerr << "second run ended" << std::endl;
    ASSERT_EQ(reader.finish(), 0) << "the reader did not end well";

    const rm::line::BoardResult& b = again.boards[0];
    EXPECT_FALSE(b.passed) << "a board whose records were not stored is not 合格";
    EXPECT_EQ(rm::line::stageText(b.failedAt), "校准历史") << b.message;
    EXPECT_FALSE(b.message.empty());
    EXPECT_NE(b.historyId.value_or(-1), previous);

    std::unique_ptr<rm::records::RecordStore> store = rm::line::openStationDatabase(dir);
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    const std::optional<rm::records::HistoryRecord> old = history->loadEntry(previous);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->asLeft.size(), 1u) << "the previous run's entry got this run's check";
}
#endif

}  // namespace
