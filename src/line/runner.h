// The production line: every station of a recipe calibrated together on
// one bench, each by the calibration program itself, composed as main()
// composes it (rm::shell::BoardProgram: the edition's steps, the backup
// database of the program folder, the solver library beside it) and driven
// through its session (workflow/session.h), with no window: one program per
// station, each on its own thread with its own tool port, tool link, state
// and database connection.
//
//   LineOptions options{.programDir = "/opt/rm38"};
//   SimulatedBench bench("/dev/pts/9");
//   LineSummary s = runLine(recipe, options, bench, [](const BoardStatus& b) { show(b); });
//   return s.allPassed() ? 0 : 1;
//
// The run, step by step (each station runs the steps as its session's
// actions and stops at its first failure; the others go on):
//
//    1  start-up of the program (database, "连接RM38" on the station's port)
//    2  the recipe's output target and end values
//    3  "激活通信" (with the full read), "DAC校准"
//    4  "恒流" with "推荐值", "应用设置"
//    5  bench: the first row's temperature at the top pressure; "自动增益"
//    6  the grid: rows with their temperatures, columns with their standard
//       values; for each row, for each column: the bench set once for
//       every station, each station waits until its reading has settled
//       (the recipe's rule) and collects the cell; the row's temperature
//       word at its first column
//    7  "计算写入" (coefficients, chip record, EEPROM burn)
//    8  as-left check: every point set again, each board's output read from
//       its tool's meter, error in % of the span against the tolerance
//    9  the history entry and its as-left result in the backup database
//   10  (back on the caller's thread) each board's PDF report
//
// The bench is set once per point: the stations meet before it (a station
// that failed has left the meeting) and the last to arrive sets it. Waits
// on the tool overlap across the stations; only the solver library is
// entered by one station at a time (it keeps a process-wide random source).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/bench_control.h"
#include "line/recipe.h"
#include "records/history.h"
#include "records/store/record_store.h"

namespace rm::line {

// The steps a board goes through, as the terminal and the summary name them.
enum class Stage { Waiting, StartUp, Target, Activate, Dac, Settings, AutoGain, Collect, Compute, AsLeft, Records, Report, Done };
// "等待", "启动", "输出类型", "激活通信", "DAC校准", "应用设置", "自动增益",
// "采集", "计算写入", "出厂核验", "校准历史", "报告", "完成".
std::string_view stageText(Stage stage);

// One as-left point of a board.
// One point of a board's as-left check: an adjustment point (its grid
// column) or a check point between them (column -1).
struct CheckedPoint {
    int row = 0;
    int column = 0;
    bool adjustment = true;
    double temperature = 0.0;
    double pressureKpa = 0.0;
    double standard = 0.0;
    double measured = 0.0;
    double errorPercent = 0.0;  // (measured - standard) / span, % FS
};

struct BoardResult {
    int board = 0;           // from 1, the recipe's order of stations
    std::string port;        // as the recipe names it
    std::string label;
    std::string identity;    // the chip's record ID, "" before it was read
    bool passed = false;
    bool interrupted = false;  // the line was stopped before this board was done
    bool written = false;      // its coefficients were written and burnt
    Stage failedAt = Stage::Waiting;  // the step that failed, or was reached when stopped
    std::string message;     // what that step said
    std::vector<CheckedPoint> asLeft;
    std::optional<double> worstAsLeftPercent;  // none before the check
    std::optional<std::int64_t> historyId;
    std::string reportPath;
};

struct LineSummary {
    std::vector<BoardResult> boards;
    double seconds = 0.0;
    bool allPassed() const;
    bool interrupted() const;
};

// What the terminal shows of a board while the line runs.
struct BoardStatus {
    int board = 0;
    Stage stage = Stage::Waiting;
    std::string detail;  // "第 2/4 点", a failure's message ...
    bool failed = false;
};

struct LineOptions {
    std::string programDir;    // database, solver library, port map, reports
    std::string reportFolder;  // empty: "reports" in the program folder
    bool reports = true;       // false: no PDF (no QApplication needed)
    int meterReads = 3;        // as-left: meter readings that must agree
    // Who runs the line (signed in with their password, records/people.h);
    // every entry and check names them. Empty: nobody ("未登录").
    std::string operatorName;
    // Set (from any thread) to stop the line at the next safe point: each
    // station ends before its next step, bench point or reading; a
    // coefficient write and its burn always finish.
    const std::atomic<bool>* stop = nullptr;
};

// Calls `progress` from the stations' threads (one call at a time).
using ProgressSink = std::function<void(const BoardStatus&)>;

// Runs the recipe on every station; returns when every station is done.
// The grid's columns (and the as-left points' column numbers) are in rising
// pressure, whatever the recipe's order.
// Writing the reports needs a QApplication on the calling thread.
LineSummary runLine(const Recipe& recipe, const LineOptions& options, BenchControl& bench,
                    const ProgressSink& progress = {});

// The backup database of the program folder as each station's program
// opens it (rm::shell::openBackupDatabase, its own connection), used by
// one station at a time in this process (station.h, OneAtATimeStore).
std::unique_ptr<records::RecordStore> openStationDatabase(const std::string& programDir);


// The summary as JSON (UTF-8, "." decimals):
//   {"passed": false, "seconds": 61.2, "boards": [{"board": 1, "port": "/dev/pts/4",
//    "label": "工位1", "identity": "1A2B3C4D", "result": "合格", "stage": "完成",
//    (result "不合格", or "中断" when the line was stopped first; stage the step
//    that failed or was reached)
//    "message": "", "worst_as_left": 0.012, "history_id": 7, "report": "...pdf",
//    "as_left": [{"row": 1, "column": 1, "temperature": 25, "standard": 4,
//                 "measured": 4.0003, "error": 0.0019}, ...]}, ...]}
std::string summaryJson(const LineSummary& summary);
// The summary as a table for the terminal: board, identity, result, worst
// as-left error (and the failed step with its message).
std::string summaryTable(const LineSummary& summary);

}  // namespace rm::line
