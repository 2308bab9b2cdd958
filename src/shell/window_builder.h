// Turns a window table (rm::shell::FormSpec) into a live window of the
// control model: every control with its kind, name, container, caption,
// designer text, tool tip, geometry, font, colours, visibility and enabled
// state; members of control arrays enlisted in their arrays; tab pages
// attached to their tabs; timers stopped with their designer interval; the
// grid with its cell rows and columns; pop-up menus with their entries.
//
//   rm::ui::VirtualEventLoop loop(clock);
//   auto frm = rm::shell::buildWindow(rm::shell::frmTestSpec(rm::board::kStandardEdition), loop);
//   frm->get<rm::ui::CommandButton>("Command_LJ_EVM").click();
#pragma once

#include <memory>

#include "ui/color.h"
#include "ui/event_loop.h"
#include "ui/window.h"
#include "shell/forms/form_spec.h"

namespace rm::shell {

// A table colour (0xRRGGBB) as the model stores it (0x00BBGGRR).
constexpr ui::Color tableColor(int rrggbb)
{
    return ui::rgb((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF);
}

// Builds the window. Throws std::invalid_argument for a table that names an
// unknown container or puts a control where it cannot live.
std::unique_ptr<ui::Window> buildWindow(const FormSpec& table, ui::EventLoop& loop);

}  // namespace rm::shell
