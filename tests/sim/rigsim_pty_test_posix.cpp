// The rigsim program end to end over real pseudo-terminals (POSIX only).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host_codec.h"

namespace {

// A running rigsim, ended with SIGTERM when the test is done.
class Rig {
public:
    // Starts the program with a pipe on its standard input and one on its standard output. If a
    // pipe cannot be made, pid_ stays -1 and stdout_ null, so devices() returns nothing and the
    // test fails on its line count. The arguments are taken by value because execv wants pointers
    // to writable text.
    explicit Rig(std::vector<std::string> args)
    {
        int out[2];
        int in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
            dup2(out[1], STDOUT_FILENO);
            dup2(in[0], STDIN_FILENO);
            // The child drops the pipe ends it was born with. If it kept in[1], it would hold its
            // own input open and would not see the end of file that endInput() is meant to cause.
            close(out[0]);
            close(out[1]);
            close(in[0]);
            close(in[1]);
            std::vector<char*> argv;
            std::string exe = RIGSIM_PATH;
            argv.push_back(exe.data());
            for (auto& a : args) argv.push_back(a.data());
            // execv finds the end of the arguments by this null pointer. The others point into exe
            // and args, which stay alive until the call.
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // Reached when execv fails. _exit skips the exit handlers and buffered output that the
            // child copied from the test process, and 127 cannot be mistaken for the statuses 0, 1
            // and 2 the tests expect.
            _exit(127);
        }
        // The parent must close its copy of the write end, or reading would not end when the
        // program exits and devices() would hang on rejected options.
        close(out[1]);
        close(in[0]);
        stdin_ = in[1];
        // The stream now owns the descriptor, so the destructor closes it through fclose.
        stdout_ = fdopen(out[0], "r");
    }
    ~Rig()
    {
        // A process already waited for must not be signalled again, as its number may by then
        // belong to another one.
        if (pid_ > 0 && !ended_) stop();
        if (stdout_) fclose(stdout_);
        endInput();
    }

    // A line on the program's standard input; returns its answer line.
    std::string ask(const std::string& line)
    {
        const std::string text = line + "\n";
        if (write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "write failed";
        char buf[1024];
        // Blocks until a line comes or the program ends. Call devices() first, since both read the
        // same stream and a device line would otherwise be taken for the answer.
        if (!stdout_ || !std::fgets(buf, sizeof buf, stdout_)) return "no answer";
        std::string answer(buf);
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }
    void endInput()
    {
        // May be called twice, by a test and then by the destructor: the -1 keeps the second call
        // from closing a descriptor number that has been reused.
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
    }

    // Lines printed before "ready".
    std::vector<std::string> devices()
    {
        std::vector<std::string> lines;
        char buf[512];
        // Also ends at end of file, so a program that quits without printing "ready" does not hang
        // the test. The tests of bad options rely on this to get an empty list.
        while (stdout_ && std::fgets(buf, sizeof buf, stdout_)) {
            std::string line(buf);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (line == "ready") break;
            lines.push_back(line);
        }
        return lines;
    }

    pid_t pid() const { return pid_; }

    // Processor time used so far, from /proc (user plus system).
    double cpuSeconds() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The second field is the program name in parentheses and may itself hold spaces or
        // brackets. Starting two characters after the last ")" lands on the third field.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        unsigned long long ticks = 0;
        // i is the field's number in the stat line, starting at 3. Fields 14 and 15 are the user
        // and system time in clock ticks; at 100 ticks a second, 5 ticks make 0.05 s.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i >= 14) ticks += std::stoull(field);
        }
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // Processor time used while the test sleeps for a second: a program
    // that idles uses next to none, one that spins takes what it is given,
    // however busy the machine is otherwise.
    double cpuWhileIdle() const
    {
        const double before = cpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return cpuSeconds() - before;
    }

    // Ends the program (with `signal`); returns its exit status (-1 when the
    // signal ended it).
    int stop(int signal = SIGTERM)
    {
        // For a program that has already exited but has not been waited for, the signal changes
        // nothing and waitpid still delivers its own status, as with rejected options. A result of
        // 0 after SIGTERM shows that the program caught the signal and ended in order, since dying
        // from it would give -1.
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
    bool ended_ = false;
};

std::string pathOf(const std::string& line, const std::string& kind)
{
    // A line of another kind gives an empty path, which the tests check for. With kind "tool",
    // "tool /dev/pts/4" gives "/dev/pts/4".
    return line.rfind(kind + " ", 0) == 0 ? line.substr(kind.size() + 1) : std::string();
}

int openRaw(const std::string& path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    termios t{};
    tcgetattr(fd, &t);
    // Without raw mode the terminal layer would echo bytes, translate line ends, act on control
    // characters and hold input back until a line feed. Scrambled frames can contain such bytes.
    cfmakeraw(&t);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Sends `command` and reads until a reply ends in "}" or the time (two
// seconds unless given) has passed.
std::string exchange(int fd, const std::string& command, int s, int timeoutMs = 2000)
{
    // s shifts the bytes of the command and also picks the offset of the reply, so it must lie in
    // 0..8. With s = 3, "}" goes out as 0x7D + 0 + 3 = 0x80, and the reply is decoded with offset
    // kReplyOffset[3] = 0.
    const auto frame = simtest::encodeFrame(command, s);
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return "write failed";
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Short waits of 50 ms bring the loop back to the deadline even when nothing arrives.
        if (poll(&p, 1, 50) <= 0) continue;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.insert(got.end(), buf, buf + n);
        // Decodes everything received from the start each time, because the shift of a byte
        // depends on its position in the reply, not in the chunk just read.
        const std::string text = simtest::unscramble(got, simtest::kReplyOffset[s]);
        if (!text.empty() && text.back() == '}') {
            const auto r = simtest::parseReply(text);
            // A reply with a wrong opening or check is returned with its text, so that a test can
            // tell which fault it met.
            return r.wellFormed ? r.payload : "malformed: " + text;
        }
    }
    return "timeout";
}

TEST(RigsimTest, ServesToolsAndSilentPortsOnPseudoTerminals)
{
    Rig rig({"--tools", "2", "--silent-devices", "1", "--version", "RM38V9.99"});
    const auto lines = rig.devices();
    ASSERT_EQ(lines.size(), 3u);
    const std::string first = pathOf(lines[0], "tool");
    const std::string second = pathOf(lines[1], "tool");
    const std::string silent = pathOf(lines[2], "silent");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(silent.empty());

    const int fd = openRaw(first);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, "VER", 3), "RM38V9.99");
    // The same register read is refused before SEND_ACT! and answered after it. The exchanges use
    // different values of s, so several reply offsets are tried on the way.
    EXPECT_EQ(exchange(fd, "OWIRA=0N=0", 7), "Err");
    EXPECT_EQ(exchange(fd, "SEND_ACT!", 1), "OK");
    EXPECT_EQ(exchange(fd, "OWIRA=0N=0", 5), "129");
    close(fd);

    const int mute = openRaw(silent);
    ASSERT_GE(mute, 0);
    const auto frame = simtest::encodeFrame("VER", 3);
    ASSERT_EQ(write(mute, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    pollfd p{mute, POLLIN, 0};
    // Zero means that nothing happened in 200 ms. A hang-up or an error on the line would make
    // poll return 1 and fail the test too.
    EXPECT_EQ(poll(&p, 1, 200), 0);
    close(mute);

    // With the program side closed the simulator must idle, not spin.
    EXPECT_LT(rig.cpuWhileIdle(), 0.05);
    EXPECT_EQ(rig.stop(), 0);
}

TEST(RigsimTest, MisbehavesForTheFirstFramesOnRequest)
{
    Rig rig({"--open", "[", "--frames", "2"});
    const auto lines = rig.devices();
    ASSERT_EQ(lines.size(), 1u);
    const int fd = openRaw(pathOf(lines[0], "tool"));
    ASSERT_GE(fd, 0);
    // The "[" shows up after the prefix because exchange() decodes with the known offset and does
    // not learn it from the first byte. The third frame is past the limit of two and gets a proper
    // reply.
    EXPECT_EQ(exchange(fd, "VER", 3).rfind("malformed: [", 0), 0u);
    EXPECT_EQ(exchange(fd, "VER", 3).rfind("malformed: [", 0), 0u);
    EXPECT_EQ(exchange(fd, "VER", 3), "RM38V1.04");
    close(fd);
}

TEST(RigsimTest, SavedValuesSurviveARestartAndTheSymlinkLeadsToTheTool)
{
    // An array and not a literal, because mkdtemp writes the final name over the X characters.
    char dir[] = "/tmp/rigsim_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string state = std::string(dir) + "/tool.txt";
    const std::string link = std::string(dir) + "/ttyTOOL";
    {
        // The inner block ends this rig before the next one starts, so the second can know the
        // value only from the state file.
        Rig rig({"--state", state, "--symlink", link});
        ASSERT_EQ(rig.devices().size(), 1u);
        const int fd = openRaw(link);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(exchange(fd, "AJZH=19.250", 3), "19.250");
        // The value set just before is kept for the next run by this command.
        EXPECT_EQ(exchange(fd, "A_V_SAVE!", 7), "SAVE_OK");
        close(fd);
        EXPECT_EQ(rig.stop(), 0);
    }
    EXPECT_NE(access(link.c_str(), F_OK), 0) << "the symlink goes with the program";
    {
        Rig rig({"--state", state, "--chip-fault", "err"});
        const auto lines = rig.devices();
        ASSERT_EQ(lines.size(), 1u);
        const int fd = openRaw(pathOf(lines[0], "tool"));
        ASSERT_GE(fd, 0);
        // The value comes from the tool itself and is answered despite the chip fault, while
        // SEND_ACT! needs the chip and fails.
        EXPECT_EQ(exchange(fd, "AJZH", 1), "19.250");
        EXPECT_EQ(exchange(fd, "SEND_ACT!", 1), "Err");
        close(fd);
    }
    // The file has to go first, as rmdir removes only an empty directory.
    unlink(state.c_str());
    rmdir(dir);
}

TEST(RigsimTest, RejectsBadOptions)
{
    Rig rig({"--tools", "many"});
    EXPECT_TRUE(rig.devices().empty());
    // Status 2 stands for bad options, as against 1 when a link belongs to another running rig.
    EXPECT_EQ(rig.stop(), 2);
}

TEST(RigsimTest, BenchLinesOnStandardInputDriveTheBoards)
{
    Rig rig({"--tools", "2", "--pressure", "25", "--temperature", "30"});
    const auto lines = rig.devices();
    ASSERT_EQ(lines.size(), 2u);
    const int fd = openRaw(pathOf(lines[0], "tool"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, "SEND_ACT!", 1), "OK");
    // Addresses and values are decimal here: 164 is 0xA4 and 121 is 0x79. N is the number of bytes
    // less one, so N=0 writes one byte.
    EXPECT_EQ(exchange(fd, "OWIWA=164N=0D=121", 3), "OK");  // gain 24, 10 Hz
    // The next conversion is there when STATUS says so.
    auto newData = [fd] {
        // Polls bit 0 of STATUS up to 50 times. An answer that is not a number, such as "Err" or
        // "timeout", counts as 0 and is simply tried again.
        for (int i = 0; i < 50; ++i) {
            if (std::atoi(exchange(fd, "OWIRA=2N=0", 1).c_str()) & 1) return true;
        }
        return false;
    };
    ASSERT_TRUE(newData());
    // Three bytes from register 6, kept as the text of the answer, since the test needs only to
    // see whether the word changes.
    const std::string at25 = exchange(fd, "OWIRA=6N=2", 5);

    EXPECT_EQ(rig.ask("pressure 100").rfind("board 1: pressure 100.000 kPa (100.00 % of 100.0 kPa), "
                                            "temperature 30.00 degC",
                                            0),
              0u);
    // The word follows the pressure only with a new conversion, so the test waits again before it
    // reads.
    ASSERT_TRUE(newData());
    EXPECT_NE(exchange(fd, "OWIRA=6N=2", 7), at25) << "the pressure word follows the bench";
    // Board 2 still has the starting pressure of 25, so the change to 100 reached board 1 alone.
    EXPECT_EQ(rig.ask("board 2").rfind("board 2: pressure 25.000 kPa", 0), 0u);
    EXPECT_EQ(rig.ask("pressure lots").rfind("error: ", 0), 0u);

    rig.endInput();  // the end of the input leaves the tools serving
    EXPECT_EQ(exchange(fd, "VER", 3), "RM38V1.04");
    close(fd);
    // A closed pipe keeps reporting itself as ready to poll. A program that went on polling its
    // ended input would spin, which this would show.
    EXPECT_LT(rig.cpuWhileIdle(), 0.05);
    EXPECT_EQ(rig.stop(), 0);
}

}  // namespace

namespace {

// A text command to the generator at its 9600 baud; the answer up to its
// line feed, or what came within a second.
std::string askGenerator(int fd, const std::string& command)
{
    const std::string frame = command + "\r";
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return "write failed";
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline && got.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[128];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    // Whatever came is returned without a mark for a timeout: an empty string means silence, a
    // text without a line feed an answer cut short.
    return got;
}

TEST(RigsimTest, ServesAGeneratorWhoseOutputIsTheFirstBoardsElement)
{
    Rig rig({"--generator", "--sensor", "pt100"});
    const auto lines = rig.devices();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_FALSE(pathOf(lines[0], "tool").empty());
    const std::string generator = pathOf(lines[1], "generator");
    ASSERT_FALSE(generator.empty());

    const int fd = openRaw(generator);
    ASSERT_GE(fd, 0);
    // openRaw set 38400, but the generator listens at 9600. Reading the settings back first keeps
    // raw mode while the speed changes.
    termios t{};
    tcgetattr(fd, &t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    EXPECT_EQ(askGenerator(fd, "0SF?"), "0SF=2\r\n");
    EXPECT_EQ(askGenerator(fd, "0SD+0175.86"), "0SD=+0175.86\r\n");
    EXPECT_EQ(askGenerator(fd, "0SO1"), "0SO=1\r\n");
    // Asked after 0SO1, because the resistance reaches the board's element once the output is on.
    EXPECT_NE(rig.ask("show").find("175.86 Ohm"), std::string::npos);
    close(fd);
    EXPECT_EQ(rig.stop(), 0);
}

TEST(RigsimTest, RejectsAnUnknownGeneratorFault)
{
    // The fault name is checked even though no generator is asked for.
    Rig rig({"--generator-fault", "loud"});
    EXPECT_TRUE(rig.devices().empty());
    EXPECT_EQ(rig.stop(), 2);
}

}  // namespace

namespace {

// The bench terminal as a program uses it: a line out, the reply's lines
// back up to and including its end ("ok" or "error: ...").
std::vector<std::string> askBench(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {"write failed"};
    std::vector<std::string> lines;
    std::string pending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        // A read may bring several lines or part of one. Complete lines are cut off the front and
        // an unfinished rest waits in pending for the next read. Anything behind the closing line
        // is dropped on return, so send one command at a time.
        while ((nl = pending.find('\n')) != std::string::npos) {
            lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            if (lines.back() == "ok" || lines.back().rfind("error: ", 0) == 0) return lines;
        }
    }
    // Added as the last line, so that callers may use back() even when nothing came, and the
    // comparison with "ok" then fails.
    lines.push_back("timeout");
    return lines;
}

TEST(RigsimTest, EightToolsOnOneBenchDrivenFromTheBenchTerminalWithOneStationFailing)
{
    char dir[] = "/tmp/rigsim_bench_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/bench";
    // Tools are counted from 1. "5:2" lets the chip of tool 5 answer two frames before it fails.
    Rig rig({"--tools", "8", "--bench-symlink", link, "--tool-mute", "3", "--tool-chip-fail", "5:2"});
    const auto lines = rig.devices();
    ASSERT_EQ(lines.size(), 9u);
    std::vector<std::string> ports;
    for (std::size_t i = 0; i < 8; ++i) ports.push_back(pathOf(lines[i], "tool"));
    const std::string benchPath = pathOf(lines[8], "bench");
    ASSERT_FALSE(benchPath.empty()) << lines[8];
    char target[256] = {};
    // readlink writes no terminating zero. The zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), benchPath);
    const int bench = openRaw(link);
    ASSERT_GE(bench, 0);

    // The bench terminal starts on the whole bench: one line per board.
    const auto set = askBench(bench, "pressure 100");
    // Eight board lines and the closing "ok".
    ASSERT_EQ(set.size(), 9u);
    EXPECT_EQ(set.back(), "ok");
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(set[i].rfind("board " + std::to_string(i + 1) + ": pressure 100.000 kPa", 0), 0u) << set[i];
        EXPECT_NE(set[i].find(", port " + ports[i] + ", tool " + (i == 2 ? "mute" : "ok")), std::string::npos)
            << set[i];
    }
    const auto refused = askBench(bench, "temperature hot");
    // A command that cannot be read is refused once for the whole selection, not once per board.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("error: cannot read \"temperature hot\"", 0), 0u);
    // Standard input keeps its own selection and its one-line answers.
    EXPECT_EQ(rig.ask("show").rfind("board 1: pressure 100.000 kPa", 0), 0u);

    const int muted = openRaw(ports[2]);
    const int failing = openRaw(ports[4]);
    const int working = openRaw(ports[0]);
    ASSERT_TRUE(muted >= 0 && failing >= 0 && working >= 0);
    // Silence is the expected result, so 300 ms is enough and the full two seconds are not spent.
    EXPECT_EQ(exchange(muted, "VER", 3, 300), "timeout");
    EXPECT_EQ(exchange(working, "VER", 3), "RM38V1.04");
    // Tool 5's chip answers the first two frames, then no more.
    EXPECT_EQ(exchange(failing, "SEND_ACT!", 1), "OK");
    EXPECT_EQ(exchange(failing, "OWIRA=0N=0", 5), "129");
    // SEND_ACT! and the first read have used up the two frames. VER is still answered afterwards,
    // because it does not need the chip.
    EXPECT_EQ(exchange(failing, "OWIRA=0N=0", 5), "Err");
    EXPECT_EQ(exchange(failing, "VER", 3), "RM38V1.04");

    // Switched from the bench terminal while the program talks to the tools.
    EXPECT_EQ(askBench(bench, "tool 3 mute off").back(), "ok");
    EXPECT_EQ(exchange(muted, "VER", 3), "RM38V1.04");
    const auto off = askBench(bench, "tool 1 mute on");
    // Naming one tool narrows the reply to that board's line and the "ok", although the whole
    // bench is selected.
    ASSERT_EQ(off.size(), 2u);
    EXPECT_NE(off[0].find(", tool mute, chip ok"), std::string::npos) << off[0];
    EXPECT_EQ(exchange(working, "VER", 3, 300), "timeout");
    for (int fd : {muted, failing, working, bench}) close(fd);
    EXPECT_EQ(rig.stop(), 0);
    EXPECT_NE(access(link.c_str(), F_OK), 0) << "the symlink goes with the program";
    rmdir(dir);
}

// Runs rigsim to its end (within 20 s); its exit status and everything it
// printed.
std::pair<int, std::string> runToEnd(const std::vector<std::string>& args)
{
    // If the limit is reached, timeout ends the program and gives status 124, which fails the
    // caller's check instead of hanging the run.
    std::string command = std::string("timeout 20 ") + RIGSIM_PATH;
    // The quotes protect spaces from the shell. An argument must not contain a single quote
    // itself.
    for (const std::string& a : args) command += " '" + a + "'";
    // Input is at its end from the start, and error messages are merged into the output so that
    // callers can search them.
    command += " </dev/null 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {-1, "popen failed"};
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string linkTarget(const std::string& link)
{
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    // The length is needed because readlink adds no terminating zero. The link itself is read, so
    // one whose target is gone still gives its path, and a missing link gives an empty string.
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

TEST(RigsimTest, NeverTakesOverTheLinksOfAnotherRunningRigAndRemovesOnlyItsOwn)
{
    char dir[] = "/tmp/rigsim_links_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string tool1 = std::string(dir) + "/tool1";
    const std::string tool2 = std::string(dir) + "/tool2";
    const std::string bench = std::string(dir) + "/bench";
    const std::string mine = std::string(dir) + "/mine";
    Rig first({"--tools", "2", "--symlink", tool1, "--symlink", tool2, "--bench-symlink", bench});
    const auto lines = first.devices();
    ASSERT_EQ(lines.size(), 3u);

    // A second rig asking for one of the first one's links stops at once,
    // naming the link and its owner, and takes away the link it had made.
    const std::string owner = " is served by another running rigsim (process " + std::to_string(first.pid()) + ")";
    // In the first case the rig can make its link "mine" before it meets tool2, so it has
    // something to take back. The second case tries the link of the bench terminal.
    const std::vector<std::pair<std::vector<std::string>, std::string>> takeovers = {
        {{"--tools", "2", "--symlink", mine, "--symlink", tool2}, tool2},
        {{"--bench-symlink", bench}, bench},
    };
    for (const auto& [args, link] : takeovers) {
        const auto [status, out] = runToEnd(args);
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(link + owner), std::string::npos) << out;
    }
    EXPECT_NE(access(mine.c_str(), F_OK), 0);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string link = i == 0 ? tool1 : tool2;
        // The links still lead to the first rig's tools, in the order the options were given, and
        // the exchange proves that those tools still serve.
        EXPECT_EQ(linkTarget(link), pathOf(lines[i], "tool"));
        const int fd = openRaw(link);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(exchange(fd, "VER", 3), "RM38V1.04");
        close(fd);
    }

    // A link put in the place of one of its own is left alone at the end.
    ASSERT_EQ(symlink("/dev/null", mine.c_str()), 0);
    // symlink fails on a name that exists, so the new link is made elsewhere and rename puts it
    // over tool2 in one step.
    ASSERT_EQ(rename(mine.c_str(), tool2.c_str()), 0);
    EXPECT_EQ(first.stop(), 0);
    EXPECT_NE(access(tool1.c_str(), F_OK), 0);
    EXPECT_NE(access(bench.c_str(), F_OK), 0);
    EXPECT_EQ(linkTarget(tool2), "/dev/null");
    unlink(tool2.c_str());
    // A lock file beside each link goes as well, even for tool2, whose link was replaced.
    for (const std::string& link : {tool1, tool2, bench}) EXPECT_NE(access((link + ".lock").c_str(), F_OK), 0) << link;

    // A rig killed outright leaves its link behind; the next one takes it.
    Rig killed({"--symlink", tool1});
    ASSERT_EQ(killed.devices().size(), 1u);
    // SIGKILL cannot be caught, so no clean-up runs. stop() also waits for the process, so its
    // owner is gone before the next rig asks for the link.
    killed.stop(SIGKILL);
    // Checked by reading the link and not with access(), which follows it and would fail, as the
    // pseudo-terminal went with the process.
    EXPECT_FALSE(linkTarget(tool1).empty());
    Rig next({"--symlink", tool1});
    const auto nextLines = next.devices();
    ASSERT_EQ(nextLines.size(), 1u);
    EXPECT_EQ(linkTarget(tool1), pathOf(nextLines[0], "tool"));
    EXPECT_EQ(next.stop(), 0);
    EXPECT_NE(access(tool1.c_str(), F_OK), 0);
    rmdir(dir);
}

TEST(RigsimTest, RejectsAFailureOfAToolItDoesNotServe)
{
    // One number above the eight tools, one below the first, a count that is not a number and a
    // tool that is not one.
    for (const char* bad : {"9", "0", "2:x", "x"}) {
        Rig rig({"--tools", "8", "--tool-mute", bad});
        EXPECT_TRUE(rig.devices().empty()) << bad;
        EXPECT_EQ(rig.stop(), 2) << bad;
    }
}

}  // namespace
