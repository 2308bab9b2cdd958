// The bench of the chip and calibration workflow tests: the main window of
// an edition built from its table on a virtual-time event loop, a simulated
// debugging tool on COM3 with its transmitter board, the tool link, the
// memory image and the message boxes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chip/memory_image.h"
#include "chip/register_controls.h"
#include "controls/ui.h"
#include "fixtures/sim_serial_port.h"
#include "fixtures/virtual_clock.h"
#include "link/tool_link.h"
#include "services/edition.h"

namespace rmtest {

// Always the first send offset: each run sends the same bytes.
class FirstDraw final : public rm::Random {
public:
    int uniform(int lo, int) override { return lo; }
};

struct Rig {
    explicit Rig(rm::Edition edition = rm::kStandardEdition);

    // The option lists, clamp lists, main-page twins and grid as start-up
    // leaves them (start-up steps 5, 7, 8 and 9).
    void fillAtStartUp();

    template <class T>
    T& get(std::string_view name) const
    {
        return main->get<T>(name);
    }
    rm::ui::CommandButton& button(std::string_view name) const { return get<rm::ui::CommandButton>(name); }
    rm::ui::ComboBox& list(std::string_view name) const { return get<rm::ui::ComboBox>(name); }
    rm::ui::TextBox& box(std::string_view name) const { return get<rm::ui::TextBox>(name); }
    std::string status() const { return statusBar.status(); }

    // Tool commands received since the last call (or since the start).
    std::vector<std::string> newCommands();

    rm::Edition edition;
    VirtualClock clock;
    rm::ui::VirtualEventLoop loop{clock};
    std::unique_ptr<rm::ui::Window> main;
    rm::ui::StatusBar& statusBar;
    rm::ui::MessageLog messages;
    SimPortBus bus;
    rmsim::ToolSim& tool;
    SimSerialPort port{bus, clock};
    FirstDraw random;
    rm::ToolLink link;
    rm::chip::MemoryImage image;
    rm::chip::GainTable gains;

private:
    std::size_t seen_ = 0;
};

}  // namespace rmtest
