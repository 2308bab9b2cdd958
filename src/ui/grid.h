// A grid of text cells with fixed header rows and columns at the top and
// left. Cell texts read back as set. Cell colours of 0 mean the grid's normal
// colours. The current cell is the one the operator last pressed (or the
// program set); the cell colour and text members without a row and column
// act on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/controls.h"

namespace rm::ui {

enum class MouseButton { Left, Right, Middle };

struct MouseEvent {
    MouseButton button = MouseButton::Left;
    int shift = 0;  // 1 shift, 2 control, 4 alt
    int x = 0;      // twips within the control
    int y = 0;
};

class Grid final : public Control {
public:
    explicit Grid(Rect rect = {});
    Grid(int rows, int cols, Rect rect = {});
    Kind kind() const override { return Kind::Grid; }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Changing the shape keeps the texts and colours of the cells that remain.
    void setShape(int rows, int cols);
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    void setFixed(int fixedRows, int fixedCols);

    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    int rowHeight(int row) const;
    void setRowHeight(int row, int twips);
    Alignment colAlignment(int col) const;
    void setColAlignment(int col, Alignment alignment);

    const std::string& textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, std::string text);
    Color cellBackColorAt(int row, int col) const;
    void setCellBackColorAt(int row, int col, Color color);
    Color cellForeColorAt(int row, int col) const;
    void setCellForeColorAt(int row, int col, Color color);

    // The current cell. Setting it by program raises no event.
    int row() const { return row_; }
    int col() const { return col_; }
    void setRow(int row);
    void setCol(int col);
    const std::string& text() const { return textMatrix(row_, col_); }
    void setText(std::string text) { setTextMatrix(row_, col_, std::move(text)); }
    Color cellBackColor() const { return cellBackColorAt(row_, col_); }
    void setCellBackColor(Color color) { setCellBackColorAt(row_, col_, color); }
    Color cellForeColor() const { return cellForeColorAt(row_, col_); }
    void setCellForeColor(Color color) { setCellForeColorAt(row_, col_, color); }

    // The operator's mouse on a cell. A left press on a cell outside the
    // fixed rows and columns first raises onLeaveCell (still on the old
    // cell) when it moves the current cell there; every press then raises
    // onMouseDown. Releasing the left button raises onClick.
    void pressCell(int row, int col, MouseButton button, int x = 0, int y = 0);
    void releaseMouse(MouseButton button);
    // A left press and release on a cell.
    void clickCell(int row, int col);

    std::function<void()> onClick;
    std::function<void(const MouseEvent&)> onMouseDown;
    std::function<void()> onLeaveCell;

private:
    struct Cell {
        std::string text;
        Color back{};
        Color fore{};
    };
    std::size_t at(int row, int col) const;

    int rows_ = 0;
    int cols_ = 0;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int row_ = 0;
    int col_ = 0;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    std::vector<Alignment> colAlignments_;
    std::vector<Cell> cells_;
};

}  // namespace rm::ui
