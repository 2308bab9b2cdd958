/*
 * Calibrates all stations of a recipe together: runLine() starts one thread for each station whose
 * port it can map, and a StationProgram there takes its board from start-up to the stored history
 * entry. The threads share the Meeting, through which the bench is set, so a station that needs no
 * further bench point has to leave it. Each thread writes only its own slot of the summary and of
 * the histories, and the calling thread reads those slots after waiting for the threads. It then
 * writes the reports one by one, and a report that fails takes back a pass. The finished summary
 * becomes text in summaryJson() and summaryTable().
 */
#include "line/runner.h"

#include <QThread>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>

#include "board/targets.h"
#include "line/station.h"
#include "link/numtext.h"
#include "link/qtserial/qt_serial_port.h"
#include "records/calibration_history.h"
#include "records/history.h"
#include "records/store/record.h"
#include "services/clock.h"
#include "services/random.h"
#include "shell/board_program.h"
#include "shell/paths.h"
#include "shell/qt/program.h"
#include "shell/qt/report_pdf.h"
#include "workflow/as_left_check.h"
#include "workflow/session.h"

namespace rm::line {

namespace {

using workflow::Outcome;

// These texts become a board's message. Those ending in a colon are completed with the bench's own
// words or with the last PADC word.
constexpr const char* kStatusBenchFailed = "台架：";
constexpr const char* kStatusNotSettled = "读数未稳定：";
constexpr const char* kStatusPollStopped = "ADC采集已停止";
constexpr const char* kStatusMeterUnread = "仪表无读数";
constexpr const char* kStatusMeterUnsteady = "仪表读数未稳定";
constexpr const char* kStatusNoTarget = "本版本没有这个输出类型";
constexpr const char* kStatusNoPort = "端口未映射";
constexpr const char* kStatusOutOfTolerance = "超出容差";
// Within the meter's uncertainty of the tolerance: not a pass.
constexpr const char* kStatusIndeterminate = "核验不确定：误差在仪表不确定度内接近容差，最大";
constexpr const char* kStatusNoHistory = "数据库不支持校准历史";
constexpr const char* kStatusNoEntry = "校准历史里没有本次写入的记录";
constexpr const char* kStatusToolSilent = "调试器无应答";
constexpr const char* kStatusChipSilent = "芯片无应答";
constexpr const char* kStatusInterrupted = "中断";
constexpr const char* kStatusWrittenUnchecked = "已写入，未核验";

// A failed step of a station: where, and what it said.
struct Failure {
    Stage stage;
    std::string message;
    // True when a stop request ended the step; run() then stops the meeting for the other stations
    // too.
    bool interrupted = false;
};

// `done` is the point being worked on, counted from 1: pointText(3, 4) gives "第 3/4 点".
std::string pointText(int done, int count) { return "第 " + std::to_string(done) + "/" + std::to_string(count) + " 点"; }

// The caption or the button text may match, and the first match wins. Null means that this edition
// has no such target, which prepare() turns into a failure.
const board::TargetInfo* targetOf(const board::Edition& edition, const std::string& caption)
{
    for (const board::TargetInfo& info : board::targetsOf(edition))
        if (info.caption == caption || info.button == caption) return &info;
    return nullptr;
}

// One station: the program composed as main() does, without a display, on
// the wall clock. Built and run on the station's own thread.
class StationProgram {
public:
    // Only references to the recipe, options, meeting and result are kept, so they must outlive
    // the station. An edition name other than the 3 V edition's selects the standard edition.
    StationProgram(const Recipe& recipe, const LineOptions& options, const link::PortMap& ports, Meeting& meeting,
            std::function<void(Stage, std::string, bool)> report, BoardResult& result)
        : recipe_(recipe),
          options_(options),
          meeting_(meeting),
          report_(std::move(report)),
          result_(result),
          edition_(recipe.edition == board::kThreeVoltEdition.name ? board::kThreeVoltEdition : board::kStandardEdition),
          port_(ports),
          watched_(port_),
          library_(shell::fileInFolder(options.programDir, services::solverLibraryFileName())),
          solver_(library_)
    {
    }

    // The whole run of the station; a failure is noted in the result and
    // the station leaves the meeting.
    void run()
    {
        std::optional<Failure> failure;
        try {
            failure = calibrate();
        } catch (const std::exception& e) {
            // Nothing derived from std::exception may leave the thread's function, or the process
            // would end. It counts as a failure of the stage that at() set last.
            failure = Failure{stage_, e.what()};
        }
        // A step can fail just because the line is stopping, so a stop seen here turns the failure
        // into an interruption.
        if (failure && !failure->interrupted && stopping()) failure = interrupted();
        // A station that failed leaves the meeting: nobody waits for it.
        if (!left_) {
            // left_ keeps this to one leave() per station: checkAsLeft() has already left when it
            // read every point.
            meeting_.leave();
            left_ = true;
        }
        if (failure) {
            result_.passed = false;
            result_.failedAt = failure->stage;
            result_.message = failure->message;
            result_.interrupted = failure->interrupted;
            // An interruption is meant for the whole line and stops the meeting; after a plain
            // failure the other stations go on.
            if (failure->interrupted) meeting_.stop(kStatusInterrupted);
            report_(failure->stage, failure->message, true);
        }
        program_.reset();  // the tool port closes on this thread
    }

    // The entry read back by record(), also for a board that missed its tolerance. It stays empty
    // when the run ended earlier, and runLine() then writes no report.
    std::optional<records::HistoryRecord> history;

private:
    // The first failure ends the run. The stop is looked at on both sides of compute() because
    // compute() does not look at it itself.
    std::optional<Failure> calibrate()
    {
        if (auto f = startUp()) return f;
        if (auto f = prepare()) return f;
        if (auto f = collectPoints()) return f;
        if (stopping()) return interrupted();
        if (auto f = compute()) return f;
        if (stopping()) return interrupted();
        if (auto f = checkAsLeft()) return f;
        return record();
    }

    // The line is asked to stop: the next safe point ends the station.
    bool stopping() const { return options_.stop && options_.stop->load(); }
    Failure interrupted() const
    {
        // Once the coefficients are burnt, a stop must not read as if the board were untouched, so
        // the message depends on result_.written.
        return Failure{stage_, result_.written ? kStatusWrittenUnchecked : kStatusInterrupted, true};
    }

    void at(Stage stage, std::string detail = {})
    {
        // Set before the report, so that a failure or exception from here on is booked to this
        // stage.
        stage_ = stage;
        report_(stage, std::move(detail), false);
    }

    Failure failed(const Outcome& outcome) { return failed(outcome.message()); }
    // A step that failed because the tool or the chip no longer answers
    // says so before what the step said.
    Failure failed(std::string text)
    {
        // A stop outranks the step's own message and also spares the chip query in whoIsSilent().
        if (stopping()) return interrupted();
        // settle() may pass a text that already starts with the silent message; the prefix test
        // keeps it from appearing twice. An empty text becomes the silent message alone.
        if (const char* silent = whoIsSilent(); silent && text.rfind(silent, 0) != 0)
            text = text.empty() ? silent : std::string(silent) + "；" + text;
        return Failure{stage_, std::move(text)};
    }
    Failure benchFailed(const BenchOutcome& bench)
    {
        // The fault lies with the bench here, so neither the tool nor the chip is asked whether it
        // still answers.
        if (stopping()) return interrupted();
        return Failure{stage_, kStatusBenchFailed + bench.message};
    }

    // The tool, when it left its last commands unanswered; else the chip,
    // when the tool answers but a register read of it fails.
    const char* whoIsSilent()
    {
        // Before start-up, or with the port closed, silence proves nothing about the tool or the
        // chip.
        if (!program_ || !port_.isOpen()) return nullptr;
        if (watched_.toolSilent()) return kStatusToolSilent;
        // This read may itself be the command that the tool leaves unanswered, so the tool is
        // looked at again before the chip is blamed.
        const bool chipRead = session().chipAnswers();
        if (watched_.toolSilent()) return kStatusToolSilent;
        return chipRead ? nullptr : kStatusChipSilent;
    }

    // The bench at this point, set once for every station still running.
    BenchOutcome meet(double celsius, double kPa) { return meeting_.meet(celsius, kPa); }

    workflow::Session& session() { return program_->session(); }

    std::optional<Failure> startUp()
    {
        at(Stage::StartUp);
        // Passing openStationDatabase makes this station's records go through OneAtATimeStore, as
        // the other stations' records do.
        program_ = std::make_unique<shell::BoardProgram>(
            edition_, options_.programDir,
            shell::BoardServices{watched_, clock_, random_, &solver_, recipe_.tolerancePercent, openStationDatabase});
        if (Outcome r = program_->start(); !r) return failed(r);
        program_->session().setOperator(options_.operatorName);
        return std::nullopt;
    }

    // Everything up to the settings needs only the board; the bench is first set for the automatic
    // gain. Polling starts last, and settle() depends on it.
    std::optional<Failure> prepare()
    {
        at(Stage::Target);
        const board::TargetInfo* target = targetOf(edition_, recipe_.target);
        if (!target) return failed(kStatusNoTarget);
        workflow::Session& s = session();
        if (Outcome r = s.selectTarget(target->target); !r) return failed(r);
        if (Outcome r = s.setEndValues(recipe_.low, recipe_.high); !r) return failed(r);

        at(Stage::Activate);
        if (Outcome r = s.activate(); !r) return failed(r);
        // Taken from the image once activation has succeeded. A board that fails earlier keeps an
        // empty identity, which the table shows as dashes.
        result_.identity = records::chipRecordId(s.state().image.bytes());
        at(Stage::Activate, result_.identity);

        at(Stage::Dac);
        if (Outcome r = s.calibrateDac(); !r) return failed(r);

        // Step 5: the excitation the output needs, as the operator sets it:
        // constant current at its recommended value for the current loop;
        // constant voltage for a voltage output, whose low end lies below
        // the start-up low clamp.
        at(Stage::Settings);
        const bool voltage = !recipe_.currentOutput;
        if (voltage) s.lowestLowClamp();
        if (Outcome r = s.recommend(voltage ? workflow::Excitation::ConstantVoltage
                                            : workflow::Excitation::ConstantCurrent);
            !r)
            return failed(r);
        if (Outcome r = s.applySettings(); !r) return failed(r);

        // "自动增益" measures the top of the range (the highest pressure of
        // the recipe, whatever its column) at the first temperature.
        at(Stage::AutoGain);
        // max_element needs at least one pressure, which the recipe's 2 to 4 columns provide. With
        // pressures 0 and 100 kPa and rows at 25 and 60 degC, the gain is measured at 25 degC and
        // 100 kPa.
        const double top = *std::max_element(recipe_.pressuresKpa.begin(), recipe_.pressuresKpa.end());
        const BenchOutcome bench = meet(recipe_.temperatures.front(), top);
        if (!bench.ok) return benchFailed(bench);
        if (Outcome r = s.autoGain(); !r) return failed(r);
        s.startPolling();
        return std::nullopt;
    }

    // Waits until the ADC poll's reading has settled at the bench's point;
    // the reading is then the latest PADC reading.
    std::optional<Failure> settle()
    {
        workflow::Session& s = session();
        // Readings taken while the bench was still moving must not enter this point's average.
        s.restartAverage();
        SettleRule rule(recipe_.settleCounts, recipe_.settleReads, static_cast<int>(workflow::kAveragedWords));
        // The clock starts after the bench has been met, so the limit covers the board's settling
        // and not the time the chamber needs to get there.
        const auto deadline = settleDeadline();
        while (std::chrono::steady_clock::now() < deadline) {
            s.runFor(workflow::kAdcPollMs);
            if (stopping()) return interrupted();
            if (watched_.toolSilent()) return failed(kStatusToolSilent);
            // This has to come before the rule: once the poll has stopped, the latest word no
            // longer changes, and a word that stands still would pass for a settled one.
            if (!s.polling()) return failed(std::string(kStatusChipSilent) + "；" + kStatusPollStopped);
            if (rule.add(s.latestPadc())) return std::nullopt;
        }
        // The last word is added to the message, so the operator sees where the reading stood when
        // the time ran out.
        return failed(kStatusNotSettled + link::decText(s.latestPadc()));
    }

    // The recipe's settle time from now (bounded by the recipe reader).
    std::chrono::steady_clock::time_point settleDeadline() const
    {
        // The limit is a fractional number of seconds and has to be cast to the clock's own ticks.
        // A steady clock keeps the deadline in place when the computer's time is changed.
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(recipe_.settleSeconds));
    }

    std::optional<Failure> collectPoints()
    {
        // Rows are the outer loop, so the temperature changes only between rows. Two rows (25, 60
        // degC) and two columns (0, 100 kPa) give the order 25/0, 25/100, 60/0, 60/100. At each
        // point the bench is met and the reading settled before it is collected.
        at(Stage::Collect);
        workflow::Session& s = session();
        if (Outcome r = s.planPoints({recipe_.temperatures, recipe_.standardValues}); !r) return failed(r);
        const int count = recipe_.temperatureCount * recipe_.pressureCount;
        int done = 0;
        for (int r = 0; r < recipe_.temperatureCount; ++r) {
            for (int c = 0; c < recipe_.pressureCount; ++c) {
                at(Stage::Collect, pointText(done + 1, count));
                const BenchOutcome bench = meet(recipe_.temperatures[static_cast<std::size_t>(r)],
                                                recipe_.pressuresKpa[static_cast<std::size_t>(c)]);
                if (!bench.ok) return benchFailed(bench);
                if (auto f = settle()) return f;
                if (Outcome o = s.collect(r, c); !o) return failed(o);
                // The temperature word belongs to the row and not to the point, so it is taken
                // once, at the first column, after the reading has settled there.
                if (c == 0) {
                    if (Outcome o = s.collectTemperatureWord(r); !o) return failed(o);
                }
                ++done;
            }
        }
        return std::nullopt;
    }

    // "计算写入" is never cut short: a stop asked meanwhile is seen after it.
    std::optional<Failure> compute()
    {
        at(Stage::Compute);
        const workflow::ComputationOutcome r = session().computeAndWrite();
        // Both are kept before the outcome is tested: a step that failed after burning has still
        // changed the chip, and interrupted() must be able to say so.
        result_.written = r.burnt;
        entryId_ = r.entryId;
        if (r) return std::nullopt;
        // Burnt, but the chip record or the history entry was not stored.
        if (r.burnt && !r.entryId) stage_ = Stage::Records;
        // Built directly and not by failed(), which would read a register: a chip already running
        // its coefficients does not answer that and would be reported as silent.
        return Failure{stage_, r.message()};
    }

    // The board's output as its tool's meter reads it, once it holds still.
    workflow::MeterRead readMeter()
    {
        // The reader gets a quarter of the tolerance in the output's unit. For 4 to 20 mA at 0.05
        // % the tolerance is 0.008 mA, so the quarter is 0.002 mA.
        const workflow::MeterReader reader(
            [this](const std::string& command, int limitMs) { return program_->link().Comm_Send(command, limitMs); },
            recipe_.currentOutput, options_.meterReads, recipe_.tolerance() / 4.0,
            {kStatusMeterUnread, kStatusMeterUnsteady, kStatusToolSilent});
        // Each meter reading gets the full settle time of its own; time used at earlier points is
        // not deducted.
        const auto deadline = settleDeadline();
        workflow::MeterHooks hooks;
        // Waiting runs the session for one poll interval instead of sleeping, so its work goes on
        // between meter readings.
        hooks.waitPoll = [this] { session().runFor(workflow::kAdcPollMs); };
        hooks.stopRequested = [this] { return stopping(); };
        hooks.toolSilent = [this] { return watched_.toolSilent(); };
        hooks.readAgain = [this] { return port_.isOpen(); };
        hooks.expired = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
        return reader.read(hooks);
    }

    std::optional<Failure> checkAsLeft()
    {
        at(Stage::AsLeft);
        workflow::CheckPlan plan;
        plan.low = recipe_.low;
        plan.high = recipe_.high;
        plan.standards = recipe_.standardValues;
        plan.pressuresKpa = recipe_.pressuresKpa;
        plan.rowTemperatures = recipe_.temperatures;
        plan.checkPressuresKpa = recipe_.checkPressuresKpa;
        plan.checkTemperatures = recipe_.checkTemperatures;
        const std::vector<workflow::CheckPoint> points = workflow::planCheckPoints(plan);
        const int count = static_cast<int>(points.size());
        // Set by the reading callback below. A MeterRead carries only the message, while this
        // keeps the stage and whether it was an interruption.
        std::optional<Failure> bench;
        // The meter's uncertainty is its resolution on the recipe's span.
        const workflow::AsLeftCheck check = workflow::checkAsLeft(
            points, recipe_.high - recipe_.low, recipe_.tolerancePercent,
            workflow::resolutionPercent(std::abs(recipe_.high - recipe_.low)),
            [&](const workflow::CheckPoint& p, std::size_t index) {
                at(Stage::AsLeft, pointText(static_cast<int>(index) + 1, count));
                // A point without a pressure is met at 0 kPa, and the result below lists the same
                // 0.0.
                const BenchOutcome met = meet(p.temperature, p.pressureKpa.value_or(0.0));
                if (!met.ok) {
                    bench = benchFailed(met);
                    return workflow::MeterRead::failed(bench->message);
                }
                workflow::MeterRead read = readMeter();
                // A stop during the reading outranks whatever the meter gave, so the point is not
                // judged.
                if (stopping()) return workflow::MeterRead::stop();
                return read;
            });
        // Copied before the outcome is tested, so the points the check holds reach the summary
        // even when it failed or was stopped.
        for (const workflow::CheckedPoint& c : check.points) {
            CheckedPoint p;
            p.row = c.point.row;
            p.column = c.point.column;
            p.temperature = c.point.temperature;
            p.pressureKpa = c.point.pressureKpa.value_or(0.0);
            p.adjustment = c.point.adjustment;
            p.standard = c.point.standard;
            p.measured = c.measured;
            p.errorPercent = c.errorPercent;
            result_.asLeft.push_back(p);
        }
        // The bench's failure is tested first because it caused the failed reading. A board out of
        // tolerance does not end here: record() stores its check first and fails it afterwards.
        if (bench) return bench;
        if (check.stopped) return interrupted();
        if (!check.outcome) return failed(check.outcome.message());
        result_.worstAsLeftPercent = check.worstPercent;
        // record() reads asLeft_ and the worst error without testing them, so it may run only
        // after this function has succeeded.
        asLeft_ = check;
        // Nothing more is set on the bench for this station.
        meeting_.leave();
        left_ = true;
        return std::nullopt;
    }

    std::optional<Failure> record()
    {
        at(Stage::Records);
        // The cast gives null both for a store without history and for no store at all.
        auto* store = dynamic_cast<records::HistoryStore*>(program_->records());
        if (!store) return failed(kStatusNoHistory);
        // The check goes beside the entry this run's coefficient write
        // appended, and no other.
        if (!entryId_) return failed(kStatusNoEntry);
        // Set before the append, so the summary names the entry even when storing the check fails.
        result_.historyId = *entryId_;
        // Kept as the check judged it: the recipe's tolerance, the meter's
        // resolution as its uncertainty; no operator on the line.
        const records::AsLeftResult check = records::asLeftResultOf(*asLeft_, result_.label, options_.operatorName);
        const records::AppendResult appended = store->appendAsLeft(*entryId_, check);
        if (!appended) return failed(appended.failure);
        // Loaded after the append, so that the entry handed to the report contains the check.
        history = store->loadEntry(*entryId_);

        if (!check.passed) {
            // The entry is stored by now, but what the board failed is the check, so the stage
            // goes back to it for the summary.
            stage_ = Stage::AsLeft;
            const bool indeterminate = check.verdict == records::AsLeftVerdict::Indeterminate;
            // The board answered every reading; a chip running its
            // coefficients answers no register reads, which is not silence.
            if (stopping()) return interrupted();
            return Failure{stage_, std::string(indeterminate ? kStatusIndeterminate : kStatusOutOfTolerance) + " " +
                                       link::fixedText(*result_.worstAsLeftPercent, 4) + " %FS"};
        }
        result_.passed = true;
        // With reports to write, the board is done after its report.
        if (!options_.reports) at(Stage::Done);
        return std::nullopt;
    }

    // These references point to objects that runLine() keeps until it has waited for the station
    // threads.
    const Recipe& recipe_;
    const LineOptions& options_;
    Meeting& meeting_;
    std::function<void(Stage, std::string, bool)> report_;
    BoardResult& result_;
    board::Edition edition_;
    Stage stage_ = Stage::Waiting;
    bool left_ = false;
    std::optional<workflow::AsLeftCheck> asLeft_;  // the board's check, once it read every point
    std::optional<std::int64_t> entryId_;  // the history entry of this run's coefficient write

    // The order of these members matters: watched_ is built on port_ and solver_ on library_.
    // program_ comes last, so it is destroyed before the services it was given.
    services::SystemClock clock_;
    services::SystemRandom random_;
    link::QtSerialPort port_;
    WatchedPort watched_;
    services::SharedLibrarySolverLoader library_;
    SerialisedSolverLoader solver_;
    std::unique_ptr<shell::BoardProgram> program_;
};

std::string jsonText(std::string_view s)
{
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Six significant digits with "." whatever the locale (to_chars ignores it).
std::string jsonNumber(double v)
{
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // 12.3456789 becomes 12.3457 and 1000000 becomes 1e+06, which is valid JSON as well. to_chars
    // writes no terminator, so the string is cut at r.ptr.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

constexpr const char* kPassed = "合格";
constexpr const char* kFailed = "不合格";

const char* resultText(const BoardResult& b) { return b.passed ? kPassed : b.interrupted ? kStatusInterrupted : kFailed; }

}  // namespace

std::string_view stageText(Stage stage)
{
    switch (stage) {
    case Stage::Waiting: return "等待";
    case Stage::StartUp: return "启动";
    case Stage::Target: return "输出类型";
    case Stage::Activate: return "激活通信";
    case Stage::Dac: return "DAC校准";
    case Stage::Settings: return "应用设置";
    case Stage::AutoGain: return "自动增益";
    case Stage::Collect: return "采集";
    case Stage::Compute: return "计算写入";
    case Stage::AsLeft: return "出厂核验";
    case Stage::Records: return "校准历史";
    case Stage::Report: return "报告";
    case Stage::Done: return "完成";
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new stage lacks its text.
    return "";
}

bool LineSummary::interrupted() const
{
    return std::any_of(boards.begin(), boards.end(), [](const BoardResult& b) { return b.interrupted; });
}

bool LineSummary::allPassed() const
{
    // all_of is true for an empty list, so a line without boards has to be ruled out separately.
    return !boards.empty() && std::all_of(boards.begin(), boards.end(), [](const BoardResult& b) { return b.passed; });
}

namespace {

// The recipe's columns in rising pressure: the computation takes the grid's
// first column for the lowest reading and its last for the highest, while a
// recipe may list its pressures in any order.
Recipe inPressureOrder(const Recipe& given)
{
    Recipe r = given;
    std::vector<std::size_t> order(r.pressuresKpa.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&given](std::size_t a, std::size_t b) { return given.pressuresKpa[a] < given.pressuresKpa[b]; });
    // Standards move together with their pressures: pressures {100, 0} with standards {20, 4} give
    // the order {1, 0}, and so {0, 100} with {4, 20}.
    for (std::size_t i = 0; i < order.size(); ++i) {
        r.pressuresKpa[i] = given.pressuresKpa[order[i]];
        if (order[i] < given.standardValues.size()) r.standardValues[i] = given.standardValues[order[i]];
    }
    return r;
}

}  // namespace

LineSummary runLine(const Recipe& given, const LineOptions& options, BenchControl& bench, const ProgressSink& progress)
{
    // The stations hold references to this sorted copy, so it has to live until their threads have
    // ended.
    const Recipe recipe = inPressureOrder(given);
    const auto started = std::chrono::steady_clock::now();
    LineSummary summary;
    const int n = static_cast<int>(recipe.stations.size());
    // Sized once before a thread starts: the stations keep references to their elements, and a
    // later resize could move them.
    summary.boards.resize(static_cast<std::size_t>(n));

    std::mutex progressMutex;
    auto tell = [&](int board, Stage stage, std::string detail, bool failed) {
        if (!progress) return;
        // The sink is called from the station threads and from this one; the lock lets in one call
        // at a time, so a slow sink holds up the other stations.
        std::lock_guard lock(progressMutex);
        progress(BoardStatus{board, stage, std::move(detail), failed});
    };

    // The meeting counts all n stations, also those that turn out to have no port.
    Meeting meeting(n, [&bench](double celsius, double kPa) { return bench.set(celsius, kPa); });
    std::vector<link::PortMap> maps(static_cast<std::size_t>(n));
    std::vector<bool> mapped(static_cast<std::size_t>(n), false);
    {
        // What the port map writes here is dropped; a station that cannot be mapped gets its own
        // message below.
        std::ostringstream ignored;
        const link::PortMap programPorts = shell::programPortMap(options.programDir, ignored);
        for (int i = 0; i < n; ++i) {
            BoardResult& b = summary.boards[static_cast<std::size_t>(i)];
            b.board = i + 1;
            b.port = recipe.stations[static_cast<std::size_t>(i)].port;
            b.label = recipe.stations[static_cast<std::size_t>(i)].label;
            if (std::optional<link::PortMap> m = stationPortMap(b.port, programPorts)) {
                maps[static_cast<std::size_t>(i)] = *m;
                mapped[static_cast<std::size_t>(i)] = true;
            }
        }
    }

    std::vector<std::optional<records::HistoryRecord>> histories(static_cast<std::size_t>(n));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        BoardResult& result = summary.boards[k];
        if (!mapped[k]) {
            // No thread will ever meet for this station, so it leaves here, or the others would
            // wait for it.
            meeting.leave();
            result.failedAt = Stage::StartUp;
            result.message = kStatusNoPort;
            tell(i + 1, Stage::StartUp, kStatusNoPort, true);
            continue;
        }
        // i and k are captured by value because the loop goes on while the thread runs. The
        // station is built inside the thread, so its port belongs to that thread.
        threads.emplace_back(QThread::create([&, i, k] {
            StationProgram station(recipe, options, maps[k], meeting,
                            [&tell, i](Stage s, std::string d, bool f) { tell(i + 1, s, std::move(d), f); },
                            summary.boards[k]);
            station.run();
            histories[k] = std::move(station.history);
        }));
        threads.back()->start();
    }
    // Until this loop is done, the station threads may still write to the summary and the
    // histories.
    for (auto& t : threads) t->wait();

    // The reports, one after another on this thread (the chart is a widget).
    if (options.reports) {
        const std::string folder =
            options.reportFolder.empty() ? shell::defaultReportFolder(options.programDir) : options.reportFolder;
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // A board without a stored entry has nothing to report and keeps the status its
            // station left.
            if (!histories[k]) continue;
            BoardResult& b = summary.boards[k];
            tell(i + 1, Stage::Report, {}, false);
            const shell::ReportFile file = shell::writeReportPdf(*histories[k], folder);
            // A failed report changes only a board that had passed; an earlier failure is the more
            // useful one and stays.
            if (file.ok) {
                b.reportPath = file.path;
            } else if (b.passed) {
                b.passed = false;
                b.failedAt = Stage::Report;
                b.message = file.failure;
            }
            // The board was just shown at the report stage, so its final state is told again, for
            // a failed board with its original stage and message.
            tell(i + 1, b.passed ? Stage::Done : b.failedAt, b.passed ? std::string() : b.message, !b.passed);
        }
    }
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return summary;
}

std::unique_ptr<records::RecordStore> openStationDatabase(const std::string& programDir)
{
    return OneAtATimeStore::open([&programDir] { return shell::openBackupDatabase(programDir); });
}

std::string summaryJson(const LineSummary& summary)
{
    std::string out = "{\"passed\": ";
    out += summary.allPassed() ? "true" : "false";
    out += ", \"seconds\": " + jsonNumber(summary.seconds) + ", \"boards\": [";
    bool firstBoard = true;
    for (const BoardResult& b : summary.boards) {
        out += firstBoard ? "\n  " : ",\n  ";
        firstBoard = false;
        out += "{\"board\": " + std::to_string(b.board);
        out += ", \"port\": " + jsonText(b.port);
        out += ", \"label\": " + jsonText(b.label);
        out += ", \"identity\": " + jsonText(b.identity);
        out += ", \"result\": " + jsonText(resultText(b));
        // failedAt means something only for a board that did not pass, so a passed one is given
        // the final stage.
        out += ", \"stage\": " + jsonText(stageText(b.passed ? Stage::Done : b.failedAt));
        out += ", \"message\": " + jsonText(b.message);
        out += ", \"worst_as_left\": " + (b.worstAsLeftPercent ? jsonNumber(*b.worstAsLeftPercent) : "null");
        out += ", \"history_id\": " + (b.historyId ? std::to_string(*b.historyId) : "null");
        out += ", \"report\": " + jsonText(b.reportPath);
        out += ", \"as_left\": [";
        bool first = true;
        // Rows and columns count from 0 in the program and from 1 here: row 0 with column -1
        // becomes row 1 with a null column.
        for (const CheckedPoint& p : b.asLeft) {
            out += first ? "" : ", ";
            first = false;
            // A check point has no column of the grid: null.
            out += "{\"row\": " + std::to_string(p.row + 1) +
                   ", \"column\": " + (p.column >= 0 ? std::to_string(p.column + 1) : "null") +
                   ", \"kind\": " + jsonText(p.adjustment ? "adjustment" : "check") +
                   ", \"temperature\": " + jsonNumber(p.temperature) + ", \"pressure\": " + jsonNumber(p.pressureKpa) +
                   ", \"standard\": " + jsonNumber(p.standard) + ", \"measured\": " + jsonNumber(p.measured) +
                   ", \"error\": " + jsonNumber(p.errorPercent) + "}";
        }
        out += "]}";
    }
    out += "\n]}\n";
    return out;
}

std::string summaryTable(const LineSummary& summary)
{
    std::string out = "板卡  标识      结果    最大核验误差(%FS)  说明\n";
    for (const BoardResult& b : summary.boards) {
        char head[64];
        std::snprintf(head, sizeof head, "%-4d  %-8s  ", b.board, b.identity.empty() ? "--------" : b.identity.c_str());
        out += head;
        out += resultText(b);
        out += "    ";
        std::string worst = b.worstAsLeftPercent ? link::fixedText(*b.worstAsLeftPercent, 4) : "-";
        // Pads to 17 places, the width of the heading when a Chinese character takes two: "0.0312"
        // gets 11 spaces. The max keeps a longer text from being cut.
        worst.resize(std::max<std::size_t>(worst.size(), 17), ' ');
        out += worst + "  ";
        if (!b.passed) out += std::string(stageText(b.failedAt)) + "：" + b.message;
        // The label shares the last column with the failure text, so two spaces part them when
        // both are there.
        if (!b.label.empty()) out += (b.passed ? "" : "  ") + b.label;
        out += "\n";
    }
    return out + "用时 " + link::fixedText(summary.seconds, 1) + " s\n";
}

}  // namespace rm::line
