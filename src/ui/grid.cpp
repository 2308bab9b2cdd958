/*
 * Keeps the cells of a grid in one vector, row after row, and tells the renderer of changes
 * through notify. Every access by row and column goes through at(), which both checks the position
 * and computes the index. The setters change the state first and notify afterwards. Only the mouse
 * methods at the end raise the program's handlers.
 */
#include "ui/grid.h"

#include <algorithm>
#include <stdexcept>

namespace rm::ui {

namespace {
// Both sizes are in twips and go to the columns and rows that setShape adds; those already there
// keep their own.
constexpr int kDefaultColWidth = 960;
constexpr int kDefaultRowHeight = 240;
}  // namespace

Grid::Grid(Rect rect) : Grid(2, 2, rect) {}

Grid::Grid(int rows, int cols, Rect rect) : Control(kWindowBackground, kWindowText)
{
    move(rect);
    // A grid starts with one fixed row and column, or none where it has no rows or columns.
    fixedRows_ = std::min(1, std::max(rows, 0));
    fixedCols_ = std::min(1, std::max(cols, 0));
    setShape(rows, cols);
    // Starts on the first cell outside the headers: (1, 1) in a 2 by 2 grid. In a grid of one row
    // the header is all there is, so the row is 0.
    row_ = fixedRows_ < rows_ ? fixedRows_ : 0;
    col_ = fixedCols_ < cols_ ? fixedCols_ : 0;
}

void Grid::setShape(int rows, int cols)
{
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    // A new vector is needed because a cell's index depends on the column count: going from 2 to 3
    // columns, cell (1, 0) moves from index 2 to index 3.
    std::vector<Cell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    // at() still works with the old rows_ and cols_ here, so those may change only after this
    // loop.
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(cols, cols_); ++c)
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] =
                std::move(cells_[at(r, c)]);
    cells_ = std::move(cells);
    rows_ = rows;
    cols_ = cols;
    colWidths_.resize(static_cast<std::size_t>(cols), kDefaultColWidth);
    rowHeights_.resize(static_cast<std::size_t>(rows), kDefaultRowHeight);
    colAlignments_.resize(static_cast<std::size_t>(cols), Alignment::Left);
    // Headers and current cell are pulled inside the new shape. With no rows or no columns the
    // current position is 0, though no cell exists there.
    fixedRows_ = std::min(fixedRows_, rows_);
    fixedCols_ = std::min(fixedCols_, cols_);
    row_ = std::clamp(row_, 0, std::max(rows_ - 1, 0));
    col_ = std::clamp(col_, 0, std::max(cols_ - 1, 0));
    notify(Aspect::GridShape);
}

void Grid::setFixed(int fixedRows, int fixedCols)
{
    // The current cell stays where it is, even when it now lies in a fixed row or column.
    fixedRows_ = std::clamp(fixedRows, 0, rows_);
    fixedCols_ = std::clamp(fixedCols, 0, cols_);
    notify(Aspect::GridShape);
}

// Example: in a grid of 4 columns, cell (1, 2) has index 1 * 4 + 2 = 6.
std::size_t Grid::at(int row, int col) const
{
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        throw std::out_of_range("grid " + name() + " has no cell (" + std::to_string(row) + ", " +
                                std::to_string(col) + ")");
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
}

// The call to at() is there for its range check alone. It asks for row 0, so a grid without rows
// throws for every column; the row methods likewise need a column 0.
int Grid::colWidth(int col) const
{
    (void)at(0, col);
    return colWidths_[static_cast<std::size_t>(col)];
}

void Grid::setColWidth(int col, int twips)
{
    (void)at(0, col);
    colWidths_[static_cast<std::size_t>(col)] = twips;
    notify(Aspect::GridShape);
}

int Grid::rowHeight(int row) const
{
    (void)at(row, 0);
    return rowHeights_[static_cast<std::size_t>(row)];
}

void Grid::setRowHeight(int row, int twips)
{
    (void)at(row, 0);
    rowHeights_[static_cast<std::size_t>(row)] = twips;
    notify(Aspect::GridShape);
}

Alignment Grid::colAlignment(int col) const
{
    (void)at(0, col);
    return colAlignments_[static_cast<std::size_t>(col)];
}

void Grid::setColAlignment(int col, Alignment alignment)
{
    (void)at(0, col);
    colAlignments_[static_cast<std::size_t>(col)] = alignment;
    notify(Aspect::GridShape);
}

const std::string& Grid::textMatrix(int row, int col) const { return cells_[at(row, col)].text; }

void Grid::setTextMatrix(int row, int col, std::string text)
{
    cells_[at(row, col)].text = std::move(text);
    notify(Aspect::Cell, row, col);
}

Color Grid::cellBackColorAt(int row, int col) const { return cells_[at(row, col)].back; }

void Grid::setCellBackColorAt(int row, int col, Color color)
{
    cells_[at(row, col)].back = color;
    notify(Aspect::Cell, row, col);
}

Color Grid::cellForeColorAt(int row, int col) const { return cells_[at(row, col)].fore; }

void Grid::setCellForeColorAt(int row, int col, Color color)
{
    cells_[at(row, col)].fore = color;
    notify(Aspect::Cell, row, col);
}

// The new row is checked together with the current column, so after a successful call the current
// cell exists.
void Grid::setRow(int row)
{
    (void)at(row, col_);
    row_ = row;
    notify(Aspect::CurrentCell);
}

void Grid::setCol(int col)
{
    (void)at(row_, col);
    col_ = col;
    notify(Aspect::CurrentCell);
}

void Grid::pressCell(int row, int col, MouseButton button, int x, int y)
{
    (void)at(row, col);
    const bool dataCell = row >= fixedRows_ && col >= fixedCols_;
    // A right press, a press on a header and a press on the current cell all leave the current
    // cell alone.
    if (button == MouseButton::Left && dataCell && (row != row_ || col != col_)) {
        // Raised before row_ and col_ change, so that a handler calling text() or setText() works
        // on the cell being left.
        fire(onLeaveCell);
        row_ = row;
        col_ = col;
        notify(Aspect::CurrentCell);
    }
    fire(onMouseDown, MouseEvent{button, 0, x, y});
}

void Grid::releaseMouse(MouseButton button)
{
    if (button == MouseButton::Left) fire(onClick);
}

// The handlers run in the order onLeaveCell (if the cell changes), onMouseDown, onClick.
void Grid::clickCell(int row, int col)
{
    pressCell(row, col, MouseButton::Left);
    releaseMouse(MouseButton::Left);
}

}  // namespace rm::ui
