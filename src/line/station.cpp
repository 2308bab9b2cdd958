/*
 * Lets several station threads share one bench, one solver library and one database file. Meeting
 * is a reusable barrier: callers block until the last active one has set the bench, then all leave
 * with the same outcome. The solver and store wrappers forward calls under two separate
 * process-wide mutexes, neither of them recursive, so a forwarded call must not come back through
 * its own wrapper. WatchedPort counts commands that brought no bytes back, and stationPortMap
 * narrows the port map to one device.
 */
#include "line/station.h"

#include <algorithm>
#include <cstdlib>

namespace rm::line {

BenchOutcome Meeting::meet(double celsius, double kPa)
{
    std::unique_lock lock(mutex_);
    if (stopped_) return last_;
    // The generation is noted before waiting, so a spurious wake-up keeps waiting. A slow waiter
    // still finds its own round's outcome in last_, because the next round cannot complete without
    // it; only stop() can replace it.
    const std::uint64_t generation = generation_;
    celsius_ = celsius;
    kPa_ = kPa;
    ++arrived_;
    if (arrived_ >= active_) {
        completeLocked();
        return last_;
    }
    turned_.wait(lock, [&] { return generation_ != generation; });
    return last_;
}

// With four active and three waiting, the fourth leaving makes arrived_ equal active_ at 3, so the
// bench is set here, on the leaving thread. With nobody waiting there is no point to set.
void Meeting::leave()
{
    std::unique_lock lock(mutex_);
    --active_;
    if (!stopped_ && arrived_ > 0 && arrived_ >= active_) completeLocked();
}

void Meeting::stop(const std::string& why)
{
    std::unique_lock lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    last_ = BenchOutcome{false, why};
    arrived_ = 0;
    // Moving the generation on is what satisfies the waiters' predicate; the notification alone
    // would not release them.
    ++generation_;
    turned_.notify_all();
}

int Meeting::active() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

// The caller holds mutex_, so setBench_ must not call back into this Meeting. Without a setBench_
// the point counts as a success.
void Meeting::completeLocked()
{
    // The others wait on the lock meanwhile: the bench is set once.
    last_ = setBench_ ? setBench_(celsius_, kPa_) : BenchOutcome{true, {}};
    arrived_ = 0;
    ++generation_;
    turned_.notify_all();
}

bool WatchedPort::open()
{
    awaiting_ = false;
    unanswered_ = 0;
    return inner_.open();
}

void WatchedPort::output(const std::vector<std::uint8_t>& bytes)
{
    // A command is judged only when the next one goes out: after three unanswered commands the
    // count is 2, and sending the fourth makes it 3.
    if (awaiting_) ++unanswered_;
    awaiting_ = true;
    inner_.output(bytes);
}

std::vector<std::uint8_t> WatchedPort::input()
{
    std::vector<std::uint8_t> bytes = inner_.input();
    if (!bytes.empty()) {
        awaiting_ = false;
        unanswered_ = 0;
    }
    return bytes;
}

std::mutex& SerialisedSolverLoader::libraryMutex()
{
    static std::mutex m;
    return m;
}

// The returned solver belongs to this loader and must not outlive it. The lock ends with this
// call; calibrateP takes it again for itself.
services::Solver* SerialisedSolverLoader::solver(std::string& problem)
{
    std::lock_guard lock(libraryMutex());
    services::Solver* inner = inner_.solver(problem);
    if (!inner) return nullptr;
    serialised_.inner = inner;
    return &serialised_;
}

std::int32_t SerialisedSolverLoader::Serialised::calibrateP(const double* targets, const double* temperatures,
                                                           const double* inputs, double referenceTemperature,
                                                           double targetOffset, std::int32_t count,
                                                           std::int32_t modelType, services::SolverResults& results)
{
    std::lock_guard lock(libraryMutex());
    return inner->calibrateP(targets, temperatures, inputs, referenceTemperature, targetOffset, count, modelType,
                             results);
}

std::mutex& OneAtATimeStore::lock()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<records::RecordStore> OneAtATimeStore::open(const std::function<std::unique_ptr<records::RecordStore>()>& open)
{
    std::unique_ptr<records::RecordStore> inner;
    {
        std::lock_guard held(lock());
        inner = open();
    }
    if (!inner) return nullptr;
    return std::unique_ptr<records::RecordStore>(new OneAtATimeStore(std::move(inner)));
}

// inner_ is declared before history_, so the cast sees the stored object. It gives null for a
// store without history, which the history methods check.
OneAtATimeStore::OneAtATimeStore(std::unique_ptr<records::RecordStore> inner)
    : inner_(std::move(inner)), history_(dynamic_cast<records::HistoryStore*>(inner_.get()))
{
}

OneAtATimeStore::~OneAtATimeStore()
{
    std::lock_guard held(lock());
    // Closed here by hand, because members are destroyed only after this body has released the
    // lock.
    inner_.reset();
}

bool OneAtATimeStore::isOpen() const
{
    std::lock_guard held(lock());
    return inner_->isOpen();
}

std::string OneAtATimeStore::openProblem() const
{
    std::lock_guard held(lock());
    return inner_->openProblem();
}

std::optional<records::Record> OneAtATimeStore::load(std::string_view id)
{
    std::lock_guard held(lock());
    return inner_->load(id);
}

bool OneAtATimeStore::save(const records::Record& record)
{
    std::lock_guard held(lock());
    return inner_->save(record);
}

records::AppendResult OneAtATimeStore::append(const records::CalibrationEntry& entry)
{
    std::lock_guard held(lock());
    if (!history_) return {std::nullopt, std::string(records::kHistoryNotOpen)};
    return history_->append(entry);
}

records::AppendResult OneAtATimeStore::appendAsLeft(std::int64_t entryId, const records::AsLeftResult& result)
{
    std::lock_guard held(lock());
    if (!history_) return {std::nullopt, std::string(records::kHistoryNotOpen)};
    return history_->appendAsLeft(entryId, result);
}

std::vector<records::CalibrationEntry> OneAtATimeStore::list(std::string_view chipId, std::size_t limit)
{
    std::lock_guard held(lock());
    return history_ ? history_->list(chipId, limit) : std::vector<records::CalibrationEntry>{};
}

std::optional<records::HistoryRecord> OneAtATimeStore::loadEntry(std::int64_t id)
{
    std::lock_guard held(lock());
    return history_ ? history_->loadEntry(id) : std::nullopt;
}

std::optional<link::PortMap> stationPortMap(const std::string& port, const link::PortMap& programPorts)
{
    link::PortMap map;
    // "COM3" fills slot 3 with the program's device for 3, while "/dev/pts/9" goes to slot 1.
    // "COMx" parses as 0 and is refused; a bare "COM" is taken as a path.
    if (port.size() > 3 && port.compare(0, 3, "COM") == 0) {
        const int number = std::atoi(port.c_str() + 3);
        if (number < 1 || number > link::kMaxComNumber) return std::nullopt;
        const std::string device = programPorts.deviceOf(number);
        if (device.empty()) return std::nullopt;
        map.device[static_cast<std::size_t>(number)] = device;
        return map;
    }
    map.device[1] = port;
    return map;
}

}  // namespace rm::line
