// The context every step of the workflow is built from: the window its
// controls are on, the services it runs on, the run state shared by all
// steps, the step marks and the links through which steps ask each other.
//
// A step takes the context in its constructor, finds its controls by name,
// installs its handlers and, when it answers one of the interfaces of
// steps.h, registers itself in `links`. The edition is read once, by the
// constructor, to choose the step's profile; handlers never test it.
//
//   workflow::Context ctx{frmTest, services, state, marks, links, edition};
//   auto& target = keep(std::make_unique<calibration::OutputTarget>(ctx));
#pragma once

#include "link/tool_link.h"
#include "services/clock.h"
#include "board/edition.h"
#include "services/notify.h"
#include "services/serial_port.h"
#include "services/solver.h"
#include "workflow/run_state.h"
#include "workflow/step_marks.h"
#include "workflow/steps.h"

namespace rm::ui {
class Window;
}

namespace rm::workflow {

// What a step runs on. The status sink is the status bar of the step's own
// window; the progress sink the main window's progress bar.
struct Services {
    link::ToolLink& link;         // every tool command
    services::SerialPort& toolPort;   // the port the link runs on (port scan and choice)
    services::Clock& clock;           // fixed pauses and tick counts
    services::StatusSink& status;
    services::ProgressSink& progress;
    services::MessageBoxes& messages;
    services::SerialPort* generatorPort = nullptr;  // the signal generator's port, where the edition has one
    services::SolverLoader* solver = nullptr;       // the coefficient solver library
};

struct Context {
    ui::Window& window;
    Services services;
    RunState& state;
    StepMarks& marks;
    StepLinks& links;
    const board::Edition& edition;

    link::ToolLink& link() const { return services.link; }
    services::Clock& clock() const { return services.clock; }
    services::StatusSink& status() const { return services.status; }
    services::ProgressSink& progress() const { return services.progress; }
    services::MessageBoxes& messages() const { return services.messages; }
    workflow::MemoryImage& image() const { return state.image; }

    // The same run on another window, reporting to that window's status bar.
    Context on(ui::Window& other, services::StatusSink& otherStatus) const
    {
        Services s = services;
        return Context{other,
                       Services{s.link, s.toolPort, s.clock, otherStatus, s.progress, s.messages, s.generatorPort, s.solver},
                       state, marks, links, edition};
    }
};

}  // namespace rm::workflow
