/*
 * Fits the memory-image grid to the window and writes its headers. The controls are scaled first,
 * because the cell sizes are then shared out from the grid's new size.
 */
#include "shell/main_layout.h"

#include "ui/controls.h"
#include "ui/grid.h"
#include "ui/layout.h"
#include "ui/window.h"
#include "link/numtext.h"

namespace rm::shell {

// Row 0 holds the column headers, so data row 16 gives 15 * 16 = 240, "00F0".
std::string gridRowHeader(int row) { return link::hexText(static_cast<std::uint32_t>((row - 1) * 16), 4); }

void writeGridHeaders(ui::Grid& grid)
{
    if (grid.rows() < 1 || grid.cols() < 1) return;
    grid.setTextMatrix(0, 0, "Addr");
    for (int c = 1; c < grid.cols(); ++c) grid.setTextMatrix(0, c, link::hexText(static_cast<std::uint32_t>(c - 1)));
    for (int r = 1; r < grid.rows(); ++r) grid.setTextMatrix(r, 0, gridRowHeader(r));
    for (int c = 0; c < grid.cols(); ++c) grid.setColAlignment(c, ui::Alignment::Center);
}

void layOutGrid(ui::Grid& grid)
{
    ui::shareGridSpace(grid, 0, 0, kGridShareExtra);
    writeGridHeaders(grid);
}

void relayoutMainWindow(ui::Window& frmTest)
{
    ui::relayout(frmTest);
    if (auto* grid = dynamic_cast<ui::Grid*>(frmTest.find(kGridName))) layOutGrid(*grid);
}

}  // namespace rm::shell
