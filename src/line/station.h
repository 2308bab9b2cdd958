// The pieces a line station is built from, apart from the run itself so
// that each can be tested alone:
//
//  - Meeting: the stations meet before each bench point; the last to
//    arrive sets the bench once for all of them. A station that failed
//    leaves, and the others no longer wait for it.
//  - SerialisedSolverLoader: the solver library entered by one station at a
//    time. CalibrateP draws from one random source for the whole process,
//    so two calls at once would share its state.
//  - SettleRule: when a run of PADC readings counts as settled.
//  - OneAtATimeStore: the stations' databases (each its own connection to
//    the same file) used by one station at a time in this process.
//  - stationPortMap: a port map that holds the station's tool port alone,
//    so that the program's own port scan finds that tool and no other.
//  - WatchedPort: the station's tool port, telling when the tool has left
//    its last commands unanswered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "calibration/settle_rule.h"
#include "line/bench_control.h"
#include "link/port_map.h"
#include "records/history.h"
#include "records/store/record_store.h"
#include "services/serial_port.h"
#include "services/solver.h"

namespace rm::line {

class Meeting {
public:
    // `setBench` runs once per point, on the thread of the last to arrive.
    using SetBench = std::function<BenchOutcome(double celsius, double kPa)>;
    Meeting(int stations, SetBench setBench) : active_(stations), setBench_(std::move(setBench)) {}

    // Waits for every station still taking part, then gives what the bench
    // said at this point (the same for every station).
    BenchOutcome meet(double celsius, double kPa);
    // This station takes part no more.
    void leave();
    int active() const;
    // The line stops: whoever waits, and whoever comes, gets `why` at once
    // and the bench is set no more.
    void stop(const std::string& why);

private:
    void completeLocked();

    bool stopped_ = false;
    mutable std::mutex mutex_;
    std::condition_variable turned_;
    int active_;
    int arrived_ = 0;
    std::uint64_t generation_ = 0;
    double celsius_ = 0.0;
    double kPa_ = 0.0;
    BenchOutcome last_;
    SetBench setBench_;
};

class SerialisedSolverLoader final : public services::SolverLoader {
public:
    explicit SerialisedSolverLoader(services::SolverLoader& inner) : inner_(inner) {}
    services::Solver* solver(std::string& problem) override;

    // Held by every call into the library, process-wide.
    static std::mutex& libraryMutex();

private:
    class Serialised final : public services::Solver {
    public:
        std::int32_t calibrateP(const double* targets, const double* temperatures, const double* inputs,
                                double referenceTemperature, double targetOffset, std::int32_t count,
                                std::int32_t modelType, services::SolverResults& results) override;
        services::Solver* inner = nullptr;
    };
    services::SolverLoader& inner_;
    Serialised serialised_;
};

// A station's connection to the backup database whose every use (opening
// included) holds one process-wide lock. The connections wait for each
// other through the database's busy timeout; eight busy ones, each keying
// its connection and writing with full sync, can outlast it, and an
// opening that waits too long takes the file for read-only.
class OneAtATimeStore final : public records::RecordStore, public records::HistoryStore {
public:
    // Opens the store with `open` under the lock.
    static std::unique_ptr<records::RecordStore> open(const std::function<std::unique_ptr<records::RecordStore>()>& open);

    bool isOpen() const override;
    std::string openProblem() const override;
    std::optional<records::Record> load(std::string_view id) override;
    bool save(const records::Record& record) override;
    records::AppendResult append(const records::CalibrationEntry& entry) override;
    records::AppendResult appendAsLeft(std::int64_t entryId, const records::AsLeftResult& result) override;
    std::vector<records::CalibrationEntry> list(std::string_view chipId, std::size_t limit) override;
    std::optional<records::HistoryRecord> loadEntry(std::int64_t id) override;

    ~OneAtATimeStore() override;

private:
    explicit OneAtATimeStore(std::unique_ptr<records::RecordStore> inner);
    static std::mutex& lock();
    std::unique_ptr<records::RecordStore> inner_;
    records::HistoryStore* history_;  // the same object, when it keeps history
};

// When PADC readings count as settled: the window's own rule.
using SettleRule = calibration::SettleRule;

// The station's port: "COM3" through the program's port map, a device path
// as it is; in the map returned it is the only port, at its own COM number
// ("COM3") or at COM1. Nothing when a COM number is not mapped.
std::optional<link::PortMap> stationPortMap(const std::string& port, const link::PortMap& programPorts);

class WatchedPort final : public services::SerialPort {
public:
    // Commands in a row without a byte back after which the tool is silent.
    static constexpr int kSilentCommands = 3;

    explicit WatchedPort(services::SerialPort& inner) : inner_(inner) {}

    // The tool answered none of its last kSilentCommands commands.
    bool toolSilent() const { return unanswered_ >= kSilentCommands; }

    void setCommPort(int number) override { inner_.setCommPort(number); }
    int commPort() const override { return inner_.commPort(); }
    void setSettings(std::string_view settings) override { inner_.setSettings(settings); }
    void setInputMode(services::InputMode mode) override { inner_.setInputMode(mode); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool open() override;
    void close() override { inner_.close(); }
    void output(const std::vector<std::uint8_t>& bytes) override;
    int outBufferCount() override { return inner_.outBufferCount(); }
    int inBufferCount() override { return inner_.inBufferCount(); }
    std::vector<std::uint8_t> input() override;
    bool waitForInput(int timeoutMs) override { return inner_.waitForInput(timeoutMs); }

private:
    services::SerialPort& inner_;
    bool awaiting_ = false;  // the last command has had no byte back yet
    int unanswered_ = 0;     // commands in a row that had none
};

// The solver library writes its diagnostic lines to standard output; while
// this lives they go nowhere, and `terminal` writes where standard output
// went before.
class SolverLinesAside {
public:
    SolverLinesAside() : kept_(std::cout.rdbuf(nowhere_.rdbuf())), terminal(kept_) {}
    ~SolverLinesAside() { std::cout.rdbuf(kept_); }
    SolverLinesAside(const SolverLinesAside&) = delete;
    SolverLinesAside& operator=(const SolverLinesAside&) = delete;

private:
    std::ofstream nowhere_{"/dev/null"};
    std::streambuf* kept_;

public:
    std::ostream terminal;
};

}  // namespace rm::line
