// rm38-line: calibrates the boards of every station of a recipe together.
//
//   rm38-line RECIPE [--json FILE] [--bench-pty PATH | --operator] [--program-dir DIR]
//
// The bench is rigsim's bench terminal (--bench-pty, the "bench PATH" rigsim
// printed) or a person at this terminal (--operator, the default). The
// program folder (default: this program's own) holds the backup database,
// the solver library, the port map and the reports folder. Exit status 0
// only when every board passed.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "line/bench_control.h"
#include "line/recipe.h"
#include "line/runner.h"
#include "line/station.h"

namespace {

constexpr const char* kUsage =
    "用法: rm38-line 配方.toml [--json 文件] [--bench-pty 路径 | --operator] [--program-dir 目录]\n";

// One line per board; on a terminal the lines are drawn again in place,
// otherwise each change is a line of its own.
class BoardLines {
public:
    BoardLines(std::ostream& out, int boards, bool tty) : out_(out), lines_(static_cast<std::size_t>(boards)), tty_(tty)
    {
        for (int i = 0; i < boards; ++i) lines_[static_cast<std::size_t>(i)] = lineOf({i + 1, rm::line::Stage::Waiting, {}, false});
        if (tty_) draw(false);
    }

    void update(const rm::line::BoardStatus& s)
    {
        const std::string line = lineOf(s);
        std::string& kept = lines_.at(static_cast<std::size_t>(s.board - 1));
        if (kept == line) return;
        kept = line;
        if (tty_) {
            draw(true);
        } else {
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
    bool tty_;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string recipePath;
    std::string jsonPath;
    std::string benchPath;
    std::string programDir;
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
        if (a == "--operator") {
            operatorBench = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (a.rfind("--", 0) != 0 && recipePath.empty()) {
            recipePath = a;
            continue;
        }
        std::cerr << kUsage;
        return 2;
    }
    if (recipePath.empty() || (operatorBench && !benchPath.empty())) {
        std::cerr << kUsage;
        return 2;
    }

    const rm::line::RecipeResult parsed = rm::line::loadRecipe(recipePath);
    if (!parsed.ok()) {
        for (const rm::line::RecipeError& e : parsed.errors) std::cerr << e.text() << "\n";
        return 2;
    }
    const rm::line::Recipe& recipe = *parsed.recipe;

    // No display: the report's chart is drawn off screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The off-screen platform's remarks are not the line's.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << text.toStdString() << "\n";
    });
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (programDir.empty()) programDir = QCoreApplication::applicationDirPath().toStdString();

    // The line's own terminal is kept apart from the solver's lines.
    rm::line::SolverLinesAside aside;
    std::ostream& terminal = aside.terminal;

    std::unique_ptr<rm::line::BenchControl> bench;
    if (!benchPath.empty()) {
        auto simulated = std::make_unique<rm::line::SimulatedBench>(benchPath);
        if (!simulated->isOpen()) {
            std::cerr << "台架无法打开: " << benchPath << "\n";
            return 2;
        }
        bench = std::move(simulated);
    } else {
        bench = std::make_unique<rm::line::OperatorBench>(std::cin, terminal);
    }

    rm::line::LineOptions options;
    options.programDir = programDir;
    // A person at the terminal answers prompts there: progress goes line by line.
    BoardLines lines(terminal, static_cast<int>(recipe.stations.size()), isatty(STDOUT_FILENO) != 0 && !operatorBench);
    const rm::line::LineSummary summary =
        rm::line::runLine(recipe, options, *bench, [&lines](const rm::line::BoardStatus& s) { lines.update(s); });

    terminal << "\n" << rm::line::summaryTable(summary);
    const std::string json = rm::line::summaryJson(summary);
    if (!jsonPath.empty()) {
        std::ofstream out(jsonPath, std::ios::binary | std::ios::trunc);
        out << json;
        if (!out) std::cerr << "JSON 文件写入失败: " << jsonPath << "\n";
    }
    terminal << std::flush;
    return summary.allPassed() ? 0 : 1;
}
