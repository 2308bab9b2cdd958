// Proportional re-layout of a window. At start-up every control's design
// geometry is written into its tag as "left top width height fontsize"
// (a control without a font gets the four numbers and a trailing space, a
// control without a position gets nothing) and the window keeps its design
// client size W0 × H0. On a resize every control with a record is placed at
// its design geometry scaled by rx = width / W0 horizontally and
// ry = height / H0 vertically, its font by ry; then each tab control's
// unselected page containers are parked off screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/control.h"

namespace rm::ui {

class Grid;
class TabControl;
class Window;

// Left edge of the page containers of unselected tabs.
inline constexpr int kOffScreenLeft = -75000;

struct DesignGeometry {
    Rect rect;
    std::optional<double> fontSize;  // none for a control without a font

    bool operator==(const DesignGeometry&) const = default;
};

// The record of one control: "1200 360 2415 1095 9", "120 8400 14460 255 " or "".
std::string designRecord(const Control& control);
std::string formatDesignRecord(const DesignGeometry& geometry);
// Reads a record back; nothing for an empty or malformed one.
std::optional<DesignGeometry> parseDesignRecord(std::string_view text);
// Design geometry scaled by rx and ry, positions and sizes to the nearest twip.
DesignGeometry scaleDesign(const DesignGeometry& design, double rx, double ry);

// Records the design geometry of every control into its tag and the client
// size as the window's design size.
void recordDesignGeometry(Window& window);
// Re-lays the window out for its current client size (nothing while the
// design size is unknown or the window has no area).
void relayout(Window& window);
// The selected tab's page container comes on screen (left 0 if it was
// negative); the others go to kOffScreenLeft. Also the page switch.
void placePages(TabControl& tabs);

// Shares a grid's size evenly among its columns and rows:
// column width = (width − widthLess) / (cols + extra), row height likewise,
// each to the nearest twip.
void shareGridSpace(Grid& grid, int widthLess, int heightLess, double extra);

}  // namespace rm::ui
