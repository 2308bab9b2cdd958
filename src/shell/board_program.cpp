#include "shell/board_program.h"

#include <utility>

#include "ui/virtual_event_loop.h"

namespace rm::shell {

namespace {

// Message boxes nobody sees: each is noted and answered at once.
class NotedMessages final : public services::MessageBoxes {
public:
    void message(const std::string& text) override { last = text; }
    std::string last;
};

class NoSkins final : public SkinKit {
public:
    int SkinH_AttachEx(const std::string&, const std::string&) override { return 0; }
    int SkinH_SetAero(int) override { return 0; }
};

// No one is at the program to close a window: none is opened. An RTD
// element is calibrated in its window, by an operator.
class NoWindows final : public workflow::WindowOpener {
public:
    void openOfflineDefaults() override {}
    void openRtdWindow(board::Target) override {}
    void hideRtdWindow() override {}
};

class LoopScheduler final : public services::Scheduler {
public:
    explicit LoopScheduler(ui::VirtualEventLoop& loop) : loop_(loop) {}
    void runFor(int ms) override { loop_.advance(ms); }

private:
    ui::VirtualEventLoop& loop_;
};

}  // namespace

struct BoardProgram::Parts {
    Parts(const board::Edition& edition, std::string programDir, BoardServices s)
        : loop(s.clock),
          scheduler(loop),
          main(edition, std::move(programDir),
               ProgramServices{s.toolPort, s.clock, s.random, loop, messages, skins, nullptr, s.solver, nullptr,
                               s.tolerancePercent},
               std::move(s.openDatabase)),
          session(main.links(), main.state(), main.link(), scheduler, [this] { return messages.last; })
    {
        main.links().allowStandIns();
        main.links().provide(noWindows);
    }

    NotedMessages messages;
    NoSkins skins;
    NoWindows noWindows;
    ui::VirtualEventLoop loop;  // the control model's loop, on the wall clock
    LoopScheduler scheduler;
    MainWindow main;
    workflow::Session session;
};

BoardProgram::BoardProgram(const board::Edition& edition, std::string programDir, BoardServices services)
    : parts_(std::make_unique<Parts>(edition, std::move(programDir), std::move(services)))
{
}

BoardProgram::~BoardProgram() = default;

workflow::Outcome BoardProgram::start()
{
    if (!parts_->main.load()) return workflow::Outcome::failed(parts_->messages.last);
    // The connect step's own failure text says which port it tried.
    if (!parts_->main.services().toolPort.isOpen()) return workflow::Outcome::failed(parts_->main.status().status());
    return workflow::Outcome::done();
}

workflow::Session& BoardProgram::session() { return parts_->session; }
link::ToolLink& BoardProgram::link() { return parts_->main.link(); }
records::RecordStore* BoardProgram::records() { return parts_->main.records(); }

}  // namespace rm::shell
