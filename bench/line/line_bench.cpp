// The line's wall time with 1, 2, 4 and 8 boards: rigsim --tools N with its
// bench terminal, one program per station (rm::line::runLine, as rm38-line
// runs it, reports left out), a 1 x 2 recipe at 25 degC, on the wall clock.
//
//   line_bench [runs]     (default 1 run of each size)
//
// Prints, per size, the wall time of each run and per board, and the ratio
// to one board. What bounds it: each station's tool commands wait on its
// own port (the stations overlap them); the bench is set once per point for
// all; the solver library is entered by one station at a time, so the
// computation grows with the boards; and the machine's cores.
#include <QCoreApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fixtures/backup_database.h"
#include "fixtures/rig_process.h"
#include "line/bench_control.h"
#include "line/recipe.h"
#include "line/runner.h"
#include "line/station.h"
#include "temp_folder.h"

namespace {

std::string recipeText(const rmtest::RigProcess& rig, int boards)
{
    std::string r =
        "edition = \"RM38V104\"\n[output]\ntarget = \"电流\"\nlow = 4.0\nhigh = 20.0\n"
        "[points]\ntemperature_count = 1\npressure_count = 2\ntemperatures = [25.0]\n"
        "standard_values = [4.0, 20.0]\npressures = [0.0, 100.0]\n"
        "[settle]\ncounts = 20\nreads = 3\ntime_limit = 30\n";
    for (int i = 0; i < boards; ++i) r += "[[stations]]\nport = \"" + rig.device(static_cast<std::size_t>(i)) + "\"\n";
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // Qt took the user's; the figures print with "."
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // The solver's diagnostic lines are not the bench's output.
    rm::line::SolverLinesAside aside;
    std::ostream& out = aside.terminal;

    double one = 0.0;
    out << "boards  run  wall s  per board s  vs 1 board  passed\n";
    for (int boards : {1, 2, 4, 8}) {
        for (int run = 0; run < runs; ++run) {
            rmtest::RigProcess rig(RIGSIM_EXE, {"--tools", std::to_string(boards), "--bench-pty"}, boards + 1);
            TempFolder folder;
            rmtest::createBackupDatabase(folder.str());
            const std::filesystem::path library = ZOLVEK_LIBRARY;
            std::filesystem::create_symlink(library, folder.path() / library.filename());
            const rm::line::RecipeResult recipe = rm::line::parseRecipe(recipeText(rig, boards));
            if (!recipe.ok()) {
                std::cerr << recipe.errors.front().text() << "\n";
                return 1;
            }
            rm::line::SimulatedBench bench(rig.device(static_cast<std::size_t>(boards)));
            rm::line::LineOptions options;
            options.programDir = folder.str();
            options.reports = false;
            const rm::line::LineSummary s = rm::line::runLine(*recipe.recipe, options, bench);
            int passed = 0;
            for (const auto& b : s.boards) passed += b.passed;
            if (boards == 1 && run == 0) one = s.seconds;
            char line[128];
            std::snprintf(line, sizeof line, "%6d  %3d  %6.1f  %11.1f  %10.2f  %d/%d\n", boards, run + 1, s.seconds,
                          s.seconds / boards, one > 0 ? s.seconds / one : 0.0, passed, boards);
            out << line << std::flush;
        }
    }
    return 0;
}
