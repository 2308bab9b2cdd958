// rm38-line: calibrates the boards of every station of a recipe together.
//
//   rm38-line RECIPE [--json FILE] [--bench-pty PATH | --operator] [--program-dir DIR]
//                    [--user NAME --password-file FILE|-]
//
// The bench is rigsim's bench terminal (--bench-pty, the "bench PATH" rigsim
// printed) or a person at this terminal (--operator, the default). The
// program folder (default: this program's own) holds the backup database,
// the solver library, the port map and the reports folder. --user signs a
// person on the database's list in, with the password on the first line of
// FILE (readable by its owner alone) or of standard input ("-"); every entry
// and check of the run then names them. The exit
// status (kUsage lists them): 0 every board passed, 1 a board did not, 2 a
// wrong command line, a JSON path that cannot be written or a bench that
// cannot be opened, 3 the recipe refused, 4 the line stopped by SIGINT or SIGTERM, 5 the JSON summary not
// written.
#include <QApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "line/bench_control.h"
#include "line/recipe.h"
#include "line/runner.h"
#include "line/station.h"
#include "records/people.h"
#include "records/sodium/sodium_hasher.h"
#include "link/port_map.h"
#include "shell/qt/program.h"

namespace {

enum Exit {
    kAllPassed = 0,
    kBoardFailed = 1,
    kUsageError = 2,
    kRecipeRefused = 3,
    kInterrupted = 4,
    kJsonNotWritten = 5,
};

constexpr const char* kUsage =
    "用法: rm38-line 配方.toml [--json 文件] [--bench-pty 路径 | --operator] [--program-dir 目录]\n"
    "                [--user 用户名 --password-file 文件|-]\n"
    "退出码: 0 全部合格  1 有板卡不合格  2 命令行错误、JSON 路径不可写、台架无法打开或登录被拒绝\n"
    "        3 配方被拒绝\n"
    "        4 被中断（SIGINT/SIGTERM）  5 JSON 文件写入失败\n";

// One line per board; on a terminal the lines are drawn again in place,
// otherwise each step of a board is a line of its own, once.
class BoardLines {
public:
    BoardLines(std::ostream& out, int boards, bool tty)
        : out_(out), lines_(static_cast<std::size_t>(boards)), shown_(static_cast<std::size_t>(boards)), tty_(tty)
    {
        for (int i = 0; i < boards; ++i) lines_[static_cast<std::size_t>(i)] = lineOf({i + 1, rm::line::Stage::Waiting, {}, false});
        if (tty_) draw(false);
    }

    void update(const rm::line::BoardStatus& s)
    {
        const auto k = static_cast<std::size_t>(s.board - 1);
        const std::string line = lineOf(s);
        std::string& kept = lines_.at(k);
        if (kept == line) return;
        kept = line;
        if (tty_) {
            draw(true);
        } else if (shown_[k].insert({s.stage, s.failed}).second) {
            out_ << line << "\n" << std::flush;
        }
    }

private:
    static std::string lineOf(const rm::line::BoardStatus& s)
    {
        std::string line = "板卡 " + std::to_string(s.board) + "  " + std::string(rm::line::stageText(s.stage));
        if (s.failed) line += "  失败";
        if (!s.detail.empty()) line += "  " + s.detail;
        return line;
    }
    void draw(bool again)
    {
        if (again) out_ << "\x1b[" << lines_.size() << "F";
        for (const std::string& l : lines_) out_ << "\x1b[2K" << l << "\n";
        out_ << std::flush;
    }

    std::ostream& out_;
    std::vector<std::string> lines_;
    std::vector<std::set<std::pair<rm::line::Stage, bool>>> shown_;  // off a terminal: each step once
    bool tty_;
};

// SIGINT and SIGTERM ask the line to stop: every thread has them blocked,
// one thread waits for them.
std::atomic<bool> stopAsked{false};

void waitForStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        for (;;) {
            int got = 0;
            if (sigwait(&stops, &got) == 0) stopAsked.store(true);
        }
    }).detach();
}

// Why the summary cannot be written to `path`, checked by writing a file
// beside it; empty when it can.
std::string jsonPathProblem(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::is_directory(p, ec)) return "是文件夹";
    const std::filesystem::path probe = p.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) return "无法写入该位置";
    }
    std::filesystem::remove(probe, ec);
    return {};
}

// The summary written whole: to a file beside, then renamed onto `path`.
bool writeJson(const std::string& path, const std::string& json)
{
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << json;
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The password on the first line of `path` ("-": standard input), or why
// it cannot be used. A file others may read is refused: the password would
// not be the person's alone.
std::string readPassword(const std::string& path, std::string& password)
{
    std::string line;
    if (path == "-") {
        if (!std::getline(std::cin, line)) return "标准输入没有密码";
    } else {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::perms p = fs::status(path, ec).permissions();
        if (ec || !fs::is_regular_file(path, ec)) return "密码文件无法读取：" + path;
        if ((p & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
            return "密码文件不可让他人读取（chmod 600 " + path + "）";
        std::ifstream in(path);
        if (!std::getline(in, line)) return "密码文件无法读取：" + path;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    password = std::move(line);
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    std::string recipePath;
    std::string jsonPath;
    std::string benchPath;
    std::string programDir;
    std::string userName;
    std::string passwordPath;
    bool operatorBench = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (a == "--json" && value(jsonPath)) continue;
        if (a == "--bench-pty" && value(benchPath)) continue;
        if (a == "--program-dir" && value(programDir)) continue;
        if (a == "--user" && value(userName)) continue;
        if (a == "--password-file" && value(passwordPath)) continue;
        if (a == "--operator") {
            operatorBench = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return kAllPassed;
        }
        if (a.rfind("--", 0) != 0 && recipePath.empty()) {
            recipePath = a;
            continue;
        }
        std::cerr << kUsage;
        return kUsageError;
    }
    if (recipePath.empty() || (operatorBench && !benchPath.empty()) || userName.empty() != passwordPath.empty()) {
        std::cerr << kUsage;
        return kUsageError;
    }

    const rm::line::RecipeResult parsed = rm::line::loadRecipe(recipePath);
    if (!parsed.ok()) {
        for (const rm::line::RecipeError& e : parsed.errors) std::cerr << e.text() << "\n";
        std::cerr << "配方被拒绝\n";
        return kRecipeRefused;
    }
    const rm::line::Recipe& recipe = *parsed.recipe;
    if (!jsonPath.empty()) {
        if (const std::string problem = jsonPathProblem(jsonPath); !problem.empty()) {
            std::cerr << "JSON 文件 " << jsonPath << " " << problem << "\n";
            return kUsageError;
        }
    }
    waitForStopSignals();

    // No display: the report's chart is drawn off screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The off-screen platform's remarks are not the line's.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << text.toStdString() << "\n";
    });
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (programDir.empty()) programDir = QCoreApplication::applicationDirPath().toStdString();

    // Every station's port is known here before any chip is touched.
    {
        std::ostringstream ignored;
        const rm::link::PortMap ports = rm::shell::programPortMap(programDir, ignored);
        const std::vector<rm::line::RecipeError> unknown = rm::line::checkStationPorts(recipe, [&ports](int number) {
            return number >= 1 && number <= rm::link::kMaxComNumber && !ports.deviceOf(number).empty();
        });
        if (!unknown.empty()) {
            for (const rm::line::RecipeError& e : unknown) std::cerr << e.text() << "\n";
            std::cerr << "配方被拒绝\n";
            return kRecipeRefused;
        }
    }

    // Who runs the line, checked against the database's list before any
    // chip is touched.
    std::string signedIn;
    if (!userName.empty()) {
        std::string password;
        if (const std::string problem = readPassword(passwordPath, password); !problem.empty()) {
            std::cerr << problem << "\n";
            return kUsageError;
        }
        const std::unique_ptr<rm::records::RecordStore> store = rm::shell::openBackupDatabase(programDir);
        auto* people = store && store->isOpen() ? dynamic_cast<rm::records::PeopleStore*>(store.get()) : nullptr;
        if (!people) {
            std::cerr << rm::records::kPeopleNotOpen << "\n";
            return kUsageError;
        }
        rm::records::SodiumHasher hasher;
        rm::records::SignInDesk desk([people] { return people; }, hasher,
                                     [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
        if (const rm::records::DeskResult r = desk.signIn(userName, password); !r) {
            std::cerr << r.message << "\n";
            return kUsageError;
        }
        signedIn = desk.operatorName();
    }

    // The line's own terminal is kept apart from the solver's lines.
    rm::line::SolverLinesAside aside;
    std::ostream& terminal = aside.terminal;

    std::unique_ptr<rm::line::BenchControl> bench;
    if (!benchPath.empty()) {
        auto simulated = std::make_unique<rm::line::SimulatedBench>(benchPath);
        if (!simulated->isOpen()) {
            std::cerr << "台架无法打开: " << benchPath << "\n";
            return kUsageError;
        }
        bench = std::move(simulated);
    } else {
        bench = std::make_unique<rm::line::OperatorBench>(std::cin, terminal);
    }

    rm::line::LineOptions options;
    options.programDir = programDir;
    options.stop = &stopAsked;
    options.operatorName = signedIn;
    // A person at the terminal answers prompts there: progress goes line by line.
    BoardLines lines(terminal, static_cast<int>(recipe.stations.size()), isatty(STDOUT_FILENO) != 0 && !operatorBench);
    const rm::line::LineSummary summary =
        rm::line::runLine(recipe, options, *bench, [&lines](const rm::line::BoardStatus& s) { lines.update(s); });

    terminal << "\n" << rm::line::summaryTable(summary);
    if (summary.interrupted()) terminal << "中断：生产线在完成前被停止\n";
    terminal << std::flush;
    if (!jsonPath.empty() && !writeJson(jsonPath, rm::line::summaryJson(summary))) {
        std::cerr << "JSON 文件写入失败: " << jsonPath << "\n";
        return kJsonNotWritten;
    }
    if (summary.interrupted()) return kInterrupted;
    return summary.allPassed() ? kAllPassed : kBoardFailed;
}
