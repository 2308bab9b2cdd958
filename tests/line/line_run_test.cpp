// The line from end to end: rm38-line against `rigsim --tools 4
// --bench-pty`, a two-temperature recipe, the third tool going mute during
// its DAC calibration. Three boards end calibrated: their true outputs (the
// bench's "show all") are within the as-left tolerance at every point of
// both temperatures, and each has its history entry and report; the mute
// one is reported failed at its step, and the others never waited for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

#include "fixtures/backup_database.h"
#include "fixtures/rig_process.h"
#include "line/bench_control.h"
#include "records/history.h"
#include "records/people.h"
#include "records/sodium/sodium_hasher.h"
#include "shell/main_window.h"
#include "temp_folder.h"

namespace {

// The third tool answers this many frames, then goes mute: past its start-up
// and activation, inside the DAC calibration.
constexpr int kMuteAfterFrames = RM_LINE_MUTE_AFTER;
constexpr int kMuteBoard = 3;
// The boards' true output at the calibration points is held to this.
constexpr double kTolerancePercent = 0.08;
// The recipes' as-left tolerance: not the default quality setting, so the
// entries show whose tolerance they carry. Two pressure points leave the
// bridge's curve between them (about 0.8 %FS at mid-range, where the check
// also reads); these runs are about the line, not the sensor.
constexpr double kRecipeTolerancePercent = 1.5;
const double kTemperatures[] = {25.0, 60.0};
const double kPressures[] = {0.0, 100.0};
const double kStandard[] = {4.0, 20.0};

// A quick recipe for `tools` boards: one temperature, two pressures.
std::string quickRecipe(const rmtest::RigProcess& rig, int tools, int timeLimit)
{
    std::ostringstream r;
    r << "edition = \"RM38V104\"\n"
         "[output]\ntarget = \"电流\"\nlow = 4.0\nhigh = 20.0\n"
         "[points]\ntemperature_count = 1\npressure_count = 2\ntemperatures = [25.0]\n"
         "standard_values = [4.0, 20.0]\npressures = [0.0, 100.0]\n"
         "[settle]\ncounts = 20\nreads = 3\ntime_limit = "
      << timeLimit << "\n[as_left]\ntolerance = " << kRecipeTolerancePercent << "\n";
    for (int i = 0; i < tools; ++i)
        r << "[[stations]]\nport = \"" << rig.device(static_cast<std::size_t>(i)) << "\"\nlabel = \"工位" << i + 1
          << "\"\n";
    return r.str();
}

// rm38-line as a child whose progress lines (its output into a pipe) the
// test reads as they come.
class LineProcess {
public:
    LineProcess(const std::string& recipe, const std::string& bench, const std::string& dir, const std::string& json,
                std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{RM38_LINE_PATH, recipe, "--bench-pty", bench, "--program-dir", dir, "--json", json};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(RM38_LINE_PATH, argv.data());
            _exit(127);
        }
        ::close(out[1]);
        fd_ = out[0];
    }
    ~LineProcess()
    {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }

    // Reads until a line holding every one of `parts` has come; false when
    // the output ends or `seconds` pass first.
    bool waitForLine(std::initializer_list<std::string> parts, int seconds = 240)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            std::size_t nl;
            while ((nl = pending_.find('\n')) != std::string::npos) {
                const std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                output += line + "\n";
                bool all = true;
                for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
                if (all) return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void signal(int sig) { kill(pid_, sig); }

    // The exit status, once the rest of the output is read.
    int wait()
    {
        while (waitForLine({"\x01"}, 300)) {
        }
        output += pending_;
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }

    std::string output;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool waited_ = false;
    std::string pending_;
};

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string recipeFor(const rmtest::RigProcess& rig)
{
    std::ostringstream r;
    r << "edition = \"RM38V104\"\n"
         "[output]\ntarget = \"电流\"\nlow = 4.0\nhigh = 20.0\n"
         "[points]\ntemperature_count = 2\npressure_count = 2\ntemperatures = [25.0, 60.0]\n"
         "standard_values = [4.0, 20.0]\npressures = [0.0, 100.0]\n"
         "[settle]\ncounts = 20\nreads = 3\ntime_limit = 30\n"
         "[as_left]\ntolerance = "
      << kRecipeTolerancePercent << "\n";
    for (int i = 0; i < 4; ++i)
        r << "[[stations]]\nport = \"" << rig.device(static_cast<std::size_t>(i)) << "\"\nlabel = \"工位" << i + 1 << "\"\n";
    return r.str();
}

// The JSON line of board `n` (the summary writes one board a line).
std::string boardLine(const std::string& json, int n)
{
    std::istringstream in(json);
    const std::string key = "{\"board\": " + std::to_string(n) + ",";
    for (std::string line; std::getline(in, line);)
        if (line.find(key) != std::string::npos) return line;
    return {};
}

std::string field(const std::string& line, const std::string& key)
{
    const std::string k = "\"" + key + "\": \"";
    const std::size_t at = line.find(k);
    if (at == std::string::npos) return {};
    const std::size_t end = line.find('"', at + k.size());
    return line.substr(at + k.size(), end - at - k.size());
}

// The program folder as rm38-line finds it beside itself: the backup
// database, the solver library and the recipe for this rig.
void prepareProgramFolder(const TempFolder& program, const rmtest::RigProcess& rig)
{
    ASSERT_TRUE(rmtest::createBackupDatabase(program.str()));
    const std::filesystem::path library = ZOLVEK_PATH;
    std::filesystem::create_symlink(library, program.path() / library.filename());
    std::ofstream(program.file("line.toml")) << recipeFor(rig);
}

TEST(LineRun, FourBoardsTwoTemperaturesOneGoesMuteDuringItsDacCalibration)
{
    rmtest::RigProcess rig(RIGSIM_PATH,
                           {"--tools", "4", "--bench-pty", "--tool-mute",
                            std::to_string(kMuteBoard) + ":" + std::to_string(kMuteAfterFrames)},
                           5);
    ASSERT_FALSE(rig.device(4).empty());
    TempFolder program;
    const std::string dir = program.str();
    ASSERT_NO_FATAL_FAILURE(prepareProgramFolder(program, rig));

    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + RM38_LINE_PATH + "' '" +
                                program.file("line.toml") + "' --bench-pty '" + rig.device(4) + "' --json '" +
                                program.file("line.json") + "' --program-dir '" + dir + "' > '" +
                                program.file("line.out") + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream outFile(program.file("line.out"));
    const std::string out((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "not every board passed\n" << out;

    std::ifstream jsonFile(program.file("line.json"));
    const std::string json((std::istreambuf_iterator<char>(jsonFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(json.empty()) << out;
    const std::string mute = boardLine(json, kMuteBoard);
    EXPECT_EQ(field(mute, "result"), "不合格") << mute;
    EXPECT_EQ(field(mute, "stage"), "DAC校准") << mute;
    EXPECT_FALSE(field(mute, "message").empty()) << mute;

    std::vector<std::string> identities;
    for (int b : {1, 2, 4}) {
        const std::string line = boardLine(json, b);
        EXPECT_EQ(field(line, "result"), "合格") << line << "\n" << out;
        // The check read between the columns too, and says where: at
        // 50 kPa the two-point fit misses the bridge's curve (0.3 to 1 %FS
        // on the seeded boards) by more than twice the default 0.05 %FS,
        // at both temperatures.
        for (const char* celsius : {"25", "60"}) {
            const std::string at = std::string("\"column\": null, \"kind\": \"check\", \"temperature\": ") + celsius +
                                   ", \"pressure\": 50, \"standard\": 12, ";
            const std::size_t found = line.find(at);
            ASSERT_NE(found, std::string::npos) << at << "\n" << line;
            const std::size_t error = line.find("\"error\": ", found);
            ASSERT_NE(error, std::string::npos) << line;
            EXPECT_GT(std::abs(std::stod(line.substr(error + 9))), 0.1) << line.substr(found, 160);
        }
        identities.push_back(field(line, "identity"));
        const std::string report = field(line, "report");
        EXPECT_TRUE(!report.empty() && std::filesystem::exists(report)) << line;
    }

    // Their true outputs, the bench set at each point again.
    rm::line::SimulatedBench bench(rig.device(4));
    for (double celsius : kTemperatures) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_TRUE(bench.set(celsius, kPressures[c]).ok);
            for (const rm::line::BoardOutput& o : bench.trueOutputs()) {
                if (o.board == kMuteBoard) continue;
                const double error = (o.value - kStandard[c]) / 16.0 * 100.0;
                EXPECT_LE(std::abs(error), kTolerancePercent)
                    << "board " << o.board << " at " << celsius << " degC, " << kPressures[c] << " kPa: " << o.value
                    << " mA";
            }
        }
    }

    // Three history entries with passed as-left results, one per board.
    std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(dir);
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    const std::vector<rm::records::CalibrationEntry> entries = history->list({}, 100);
    EXPECT_EQ(entries.size(), 3u);
    for (const std::string& id : identities) {
        const std::vector<rm::records::CalibrationEntry> mine = history->list(id, 10);
        ASSERT_EQ(mine.size(), 1u) << id;
        EXPECT_EQ(mine[0].points.size(), 4u);
        EXPECT_EQ(mine[0].tolerancePercent, kRecipeTolerancePercent) << "the recipe's tolerance, not quality.ini's";
        const std::optional<rm::records::HistoryRecord> r = history->loadEntry(mine[0].id);
        ASSERT_TRUE(r && r->asLeft.size() == 1u) << id;
        EXPECT_TRUE(r->asLeft[0].passed) << id;
        EXPECT_TRUE(store->load(id)) << "the chip's backup record " << id;
    }
    std::size_t pdfs = 0;
    for (const auto& e : std::filesystem::directory_iterator(program.path() / "reports"))
        pdfs += e.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 3u);
}

// The runner killed as its stations store their records (the moment the
// first history entry can be read): every entry and as-left result is whole
// or absent, and every entry's chip has its backup record.
TEST(LineRun, KilledAsItsStationsStoreTheirRecords)
{
    rmtest::RigProcess rig(RIGSIM_PATH, {"--tools", "4", "--bench-pty"}, 5);
    ASSERT_FALSE(rig.device(4).empty());
    TempFolder program;
    const std::string dir = program.str();
    ASSERT_NO_FATAL_FAILURE(prepareProgramFolder(program, rig));

    const pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string recipe = program.file("line.toml");
        const std::string bench = rig.device(4);
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execl(RM38_LINE_PATH, RM38_LINE_PATH, recipe.c_str(), "--bench-pty", bench.c_str(), "--program-dir",
              dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(dir);
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    bool seen = false;
    for (int i = 0; i < 3000 && !seen; ++i) {  // at most five minutes
        seen = !history->list({}, 1).empty();
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(runner, SIGKILL);
    int status = 0;
    waitpid(runner, &status, 0);
    ASSERT_TRUE(seen) << "no history entry appeared";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the runner had ended before it was killed";

    store = rm::shell::openBackupDatabase(dir);
    history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    const std::vector<rm::records::CalibrationEntry> entries = history->list({}, 100);
    EXPECT_GE(entries.size(), 1u);
    EXPECT_LE(entries.size(), 4u);
    for (const rm::records::CalibrationEntry& e : entries) {
        const std::optional<rm::records::HistoryRecord> r = history->loadEntry(e.id);
        ASSERT_TRUE(r) << e.chipId;
        EXPECT_EQ(r->entry.points.size(), 4u) << e.chipId;
        EXPECT_FALSE(r->entry.coefficients.empty()) << e.chipId;
        EXPECT_LE(r->asLeft.size(), 1u) << e.chipId;
        // Each row: 0, 25, 50, 75 and 100 % of the output.
        for (const rm::records::AsLeftResult& a : r->asLeft) EXPECT_EQ(a.points.size(), 10u) << e.chipId;
        EXPECT_TRUE(store->load(e.chipId)) << "the chip's backup record " << e.chipId;
    }
}

// SIGTERM as the boards are at one stage: the line stops at its next safe
// point, a coefficient write under way finishes (the board's output is
// right at every point, not half-written), and the summary, the JSON and
// the history say what happened, with an exit status of its own.
TEST(LineRun, StoppedBySigtermSaysWhereEachBoardWas)
{
    struct Case {
        std::string stage;      // the progress line at which the signal goes
        std::string message;    // each board's, in the JSON
        bool written;           // its coefficients written (and an entry kept)
    };
    const Case cases[] = {
        {"计算写入", "已写入，未核验", true},
        {"采集", "中断", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        rmtest::RigProcess rig(RIGSIM_PATH, {"--tools", "2", "--bench-pty"}, 3);
        ASSERT_FALSE(rig.device(2).empty());
        TempFolder program;
        const std::string dir = program.str();
        ASSERT_NO_FATAL_FAILURE(prepareProgramFolder(program, rig));
        std::ofstream(program.file("quick.toml")) << quickRecipe(rig, 2, 60);

        LineProcess line(program.file("quick.toml"), rig.device(2), dir, program.file("line.json"));
        ASSERT_TRUE(line.waitForLine({"板卡 2", c.stage})) << line.output;
        line.signal(SIGTERM);
        const int status = line.wait();
        ASSERT_TRUE(WIFEXITED(status)) << line.output;
        EXPECT_EQ(WEXITSTATUS(status), 4) << line.output;
        EXPECT_NE(line.output.find("中断"), std::string::npos) << line.output;

        const std::string json = fileText(program.file("line.json"));
        ASSERT_FALSE(json.empty()) << line.output;
        const std::string board = boardLine(json, 2);
        EXPECT_EQ(field(board, "result"), "中断") << board;
        EXPECT_EQ(field(board, "stage"), c.stage) << board;
        EXPECT_EQ(field(board, "message"), c.message) << board;

        std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(dir);
        auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
        ASSERT_NE(history, nullptr);
        const std::vector<rm::records::CalibrationEntry> mine = history->list(field(board, "identity"), 10);
        ASSERT_EQ(mine.size(), c.written ? 1u : 0u) << json;
        if (!c.written) continue;
        EXPECT_EQ(mine[0].outcome, rm::records::CalibrationOutcome::Written);
        const std::optional<rm::records::HistoryRecord> r = history->loadEntry(mine[0].id);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->asLeft.empty()) << "written, not checked";
        // The write finished: the board's true output is right at both points.
        rm::line::SimulatedBench bench(rig.device(2));
        for (int col = 0; col < 2; ++col) {
            ASSERT_TRUE(bench.set(25.0, kPressures[col]).ok);
            for (const rm::line::BoardOutput& o : bench.trueOutputs()) {
                if (o.board != 2) continue;
                EXPECT_LE(std::abs(o.value - kStandard[col]) / 16.0 * 100.0, kTolerancePercent)
                    << kPressures[col] << " kPa: " << o.value << " mA";
            }
        }
    }
}

// A station whose tool goes mute, or whose chip stops answering, during the
// collection leaves at once and says which; the other board goes on and
// passes, long before the settle limit.
TEST(LineRun, ASilentStationLeavesAtOnceAndSaysWhoWentSilent)
{
    struct Case {
        std::string benchLine;
        std::string message;
    };
    const Case cases[] = {
        {"tool 2 mute on", "调试器无应答"},
        {"tool 2 chip-fail on", "芯片无应答"},
    };
    constexpr int kSettleLimit = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.benchLine);
        rmtest::RigProcess rig(RIGSIM_PATH, {"--tools", "2", "--bench-pty"}, 3);
        ASSERT_FALSE(rig.device(2).empty());
        TempFolder program;
        const std::string dir = program.str();
        ASSERT_NO_FATAL_FAILURE(prepareProgramFolder(program, rig));
        std::ofstream(program.file("quick.toml")) << quickRecipe(rig, 2, kSettleLimit);

        LineProcess line(program.file("quick.toml"), rig.device(2), dir, program.file("line.json"));
        ASSERT_TRUE(line.waitForLine({"板卡 2", "采集"})) << line.output;
        rig.bench(c.benchLine);
        const auto silent = std::chrono::steady_clock::now();
        ASSERT_TRUE(line.waitForLine({"板卡 2", "失败"})) << line.output;
        const double left = std::chrono::duration<double>(std::chrono::steady_clock::now() - silent).count();
        const int status = line.wait();
        const double ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - silent).count();
        ASSERT_TRUE(WIFEXITED(status)) << line.output;
        EXPECT_EQ(WEXITSTATUS(status), 1) << line.output;
        RecordProperty(c.message + "_left_s", std::to_string(left));
        RecordProperty(c.message + "_line_ended_s", std::to_string(ended));
        // A bench point takes a few seconds; the settle limit is two minutes.
        EXPECT_LT(left, 10.0) << line.output;
        EXPECT_LT(ended, kSettleLimit / 2.0) << line.output;

        const std::string json = fileText(program.file("line.json"));
        const std::string board = boardLine(json, 2);
        EXPECT_EQ(field(board, "result"), "不合格") << board;
        EXPECT_EQ(field(board, "stage"), "采集") << board;
        EXPECT_EQ(field(board, "message").rfind(c.message, 0), 0u) << board;
        EXPECT_EQ(field(boardLine(json, 1), "result"), "合格") << json;
    }
}

// --user: the line runs as a person on the database's list, whose name every
// entry and check then carries; a wrong password, or a password file others
// may read, stops it before any chip is touched.
TEST(LineRun, RunsAsTheSignedInPersonAndRefusesAWrongPassword)
{
    rmtest::RigProcess rig(RIGSIM_PATH, {"--tools", "1", "--bench-pty"}, 2);
    ASSERT_FALSE(rig.device(1).empty());
    TempFolder program;
    const std::string dir = program.str();
    ASSERT_NO_FATAL_FAILURE(prepareProgramFolder(program, rig));
    std::ofstream(program.file("quick.toml")) << quickRecipe(rig, 1, 120);
    {
        std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(dir);
        auto* people = dynamic_cast<rm::records::PeopleStore*>(store.get());
        ASSERT_NE(people, nullptr);
        rm::records::SodiumHasher hasher;
        ASSERT_TRUE(people->addPerson({"张工", rm::records::Role::Operator, hasher.hash("line-password"),
                                       "2026-12-15T08:00:00", ""}, true));
    }
    const std::string passwordFile = program.file("password.txt");
    auto run = [&](const std::string& password, std::filesystem::perms perms) {
        std::ofstream(passwordFile, std::ios::trunc) << password << "\n";
        std::filesystem::permissions(passwordFile, perms);
        LineProcess line(program.file("quick.toml"), rig.device(1), dir, program.file("line.json"),
                         {"--user", "张工", "--password-file", passwordFile});
        const int status = line.wait();
        EXPECT_TRUE(WIFEXITED(status)) << line.output;
        return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, line.output};
    };
    using std::filesystem::perms;
    const auto ownerOnly = perms::owner_read | perms::owner_write;

    const auto [wrongStatus, wrong] = run("not-the-password", ownerOnly);
    EXPECT_EQ(wrongStatus, 2) << wrong;
    EXPECT_NE(wrong.find(rm::records::kSignInRefused), std::string::npos) << wrong;
    EXPECT_EQ(wrong.find("板卡 1"), std::string::npos) << wrong;
    const auto [sharedStatus, shared] = run("line-password", ownerOnly | perms::group_read);
    EXPECT_EQ(sharedStatus, 2) << shared;
    EXPECT_NE(shared.find("密码文件不可让他人读取"), std::string::npos) << shared;

    std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(dir);
    auto* history = dynamic_cast<rm::records::HistoryStore*>(store.get());
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->list({}, 10).empty());

    const auto [status, output] = run("line-password", ownerOnly);
    EXPECT_EQ(status, 0) << output;
    const std::vector<rm::records::CalibrationEntry> entries = history->list({}, 10);
    ASSERT_EQ(entries.size(), 1u) << output;
    EXPECT_EQ(entries[0].operatorName, "张工");
    const std::optional<rm::records::HistoryRecord> record = history->loadEntry(entries[0].id);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->asLeft.size(), 1u);
    EXPECT_EQ(record->asLeft[0].operatorName, "张工");
}

}  // namespace
