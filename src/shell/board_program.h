// A board's program composed as main() composes it (the edition's steps,
// the backup database of the program folder, the solver library, the tool
// link on the board's port), with no display and no one at it: driven
// through its session. Message boxes are noted and answered at once; the
// periodic work runs while the caller hands its time over
// (Session::runFor), on the wall clock.
//
//   BoardProgram program(edition, programDir, {port, clock, random, &solver});
//   if (auto r = program.start(); !r) return r;   // database, "连接RM38"
//   workflow::Session& s = program.session();
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "board/edition.h"
#include "link/tool_link.h"
#include "records/store/record_store.h"
#include "services/clock.h"
#include "services/random.h"
#include "services/serial_port.h"
#include "services/solver.h"
#include "shell/main_window.h"
#include "workflow/outcome.h"
#include "workflow/session.h"

namespace rm::shell {

struct BoardServices {
    services::SerialPort& toolPort;
    services::Clock& clock;  // the wall clock: the tool answers in real time
    services::Random& random;
    services::SolverLoader* solver = nullptr;
    // The as-left tolerance (% FS) fixed for the run.
    std::optional<double> tolerancePercent{};
    DatabaseOpener openDatabase;  // openBackupDatabase, as main() opens it
};

class BoardProgram {
public:
    BoardProgram(const board::Edition& edition, std::string programDir, BoardServices services);
    ~BoardProgram();
    BoardProgram(const BoardProgram&) = delete;
    BoardProgram& operator=(const BoardProgram&) = delete;

    // Start-up: the database, then the tool on the board's port. Failed
    // when the program ended (no database) or found no tool.
    workflow::Outcome start();

    workflow::Session& session();
    link::ToolLink& link();
    // The open database; null before start().
    records::RecordStore* records();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace rm::shell
