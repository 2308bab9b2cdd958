// Layout of the main window beyond the proportional re-layout of every
// control (ui/layout.h): the memory-image grid's cells follow the
// grid's size, and its headers are written again.
#pragma once

#include <string>

namespace rm::ui {
class Grid;
class Window;
}  // namespace rm::ui

namespace rm::shell {

inline constexpr const char* kGridName = "MSFlexGrid2";
inline constexpr double kGridShareExtra = 0.18;

// Header texts: "Addr" in the corner, "0".."F" along the top, "0000",
// "0010" .. "00F0" down the side; every column centred.
void writeGridHeaders(ui::Grid& grid);

// Column width = grid width / (columns + 0.18), row height likewise, to
// the nearest twip; then the headers.
void layOutGrid(ui::Grid& grid);

// Re-layout of the main window for its current client size: every control
// scaled from its design geometry, unselected pages off screen, the grid.
void relayoutMainWindow(ui::Window& frmTest);

// "0000", "0010", ... : the row header of grid row r (1..16).
std::string gridRowHeader(int row);

}  // namespace rm::shell
