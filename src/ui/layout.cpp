/*
 * Resizes a window's controls in proportion to its client area. recordDesignGeometry writes each
 * control's place and font size as text into its tag and notes the client size; relayout later
 * reads the tags and scales them by the ratio of the present size to the noted one. Since relayout
 * starts from the record and not from the last result, rounding errors do not build up over many
 * resizes.
 */
#include "ui/layout.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "ui/controls.h"
#include "ui/grid.h"
#include "ui/window.h"

namespace rm::ui {

namespace {

// Halves round away from zero: 2.5 gives 3 and −2.5 gives −3.
int nearestTwip(double v) { return static_cast<int>(std::lround(v)); }

// Writes the shortest text that reads back as the same double, whatever the locale. That may be an
// exponent, as in 1e+05 for 100000, which parseNumber accepts.
std::string number(double v)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::optional<double> parseNumber(std::string_view s)
{
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole field must be one finite number: an empty field, 12x, inf and nan are all refused.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::string formatDesignRecord(const DesignGeometry& g)
{
    std::string text = number(g.rect.left) + " " + number(g.rect.top) + " " + number(g.rect.width) + " " +
                       number(g.rect.height) + " ";
    // Without a font the record ends in the space written above, so it still splits into five
    // fields, the last one empty.
    if (g.fontSize) text += number(*g.fontSize);
    return text;
}

std::string designRecord(const Control& control)
{
    // The empty record does not parse, so relayout passes over such a control.
    if (!control.hasPosition()) return {};
    DesignGeometry g{control.geometry(), std::nullopt};
    if (control.hasFont()) g.fontSize = control.fontSize();
    return formatDesignRecord(g);
}

std::optional<DesignGeometry> parseDesignRecord(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text.find(' ', start);
        // Two spaces in a row give an empty field, which fails as a number in the first four
        // places.
        fields.push_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    if (fields.size() != 5) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        auto n = parseNumber(fields[static_cast<std::size_t>(i)]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    DesignGeometry g{{nearestTwip(v[0]), nearestTwip(v[1]), nearestTwip(v[2]), nearestTwip(v[3])}, std::nullopt};
    // An empty fifth field means no font size, but an unreadable one rejects the whole record.
    if (!fields[4].empty()) {
        g.fontSize = parseNumber(fields[4]);
        if (!g.fontSize) return std::nullopt;
    }
    return g;
}

// The font follows the height alone: with rx 1.5 and ry 2, a 100 by 50 control with font size 8
// becomes 150 by 100 with size 16.
DesignGeometry scaleDesign(const DesignGeometry& d, double rx, double ry)
{
    DesignGeometry g{{nearestTwip(d.rect.left * rx), nearestTwip(d.rect.top * ry), nearestTwip(d.rect.width * rx),
                      nearestTwip(d.rect.height * ry)},
                     std::nullopt};
    if (d.fontSize) g.fontSize = *d.fontSize * ry;
    return g;
}

void recordDesignGeometry(Window& window)
{
    // Replaces whatever the tags held. Calling this after a resize makes the present layout the
    // new design.
    for (Control* c : window.controls()) c->setTag(designRecord(*c));
    window.setDesignClientSize(window.clientWidth(), window.clientHeight());
}

void relayout(Window& window)
{
    const int w0 = window.designClientWidth();
    const int h0 = window.designClientHeight();
    // A design size of 0 would divide by zero, and a client size of 0 would shrink every control
    // to nothing.
    if (w0 <= 0 || h0 <= 0 || window.clientWidth() <= 0 || window.clientHeight() <= 0) return;
    const double rx = static_cast<double>(window.clientWidth()) / w0;
    const double ry = static_cast<double>(window.clientHeight()) / h0;
    std::vector<TabControl*> tabControls;
    for (Control* c : window.controls()) {
        if (c->kind() == Kind::TabControl) tabControls.push_back(static_cast<TabControl*>(c));
        auto design = parseDesignRecord(c->tag());
        if (!design) continue;
        const DesignGeometry placed = scaleDesign(*design, rx, ry);
        if (placed.fontSize && c->hasFont()) c->setFontSize(*placed.fontSize);
        if (c->hasPosition()) c->move(placed.rect);
    }
    // Done after the loop because the moves above put each recorded page back at its scaled left,
    // selected or not.
    for (TabControl* t : tabControls) placePages(*t);
}

void placePages(TabControl& tabs)
{
    for (int t = 0; t < tabs.tabCount(); ++t) {
        Control* page = tabs.page(t);
        if (!page) continue;
        if (t == tabs.selectedTab()) {
            // Only a negative left is corrected; a selected page already at 0 or beyond keeps its
            // place.
            if (page->left() < 0) page->setLeft(0);
        } else {
            page->setLeft(kOffScreenLeft);
        }
    }
}

// The extra counts as further columns and rows left empty: width 5100 less 100, shared by 4
// columns and an extra of 1, gives 1000 a column and leaves 1000 over.
void shareGridSpace(Grid& grid, int widthLess, int heightLess, double extra)
{
    const double colWidth = (grid.width() - widthLess) / (grid.cols() + extra);
    const double rowHeight = (grid.height() - heightLess) / (grid.rows() + extra);
    for (int c = 0; c < grid.cols(); ++c) grid.setColWidth(c, nearestTwip(colWidth));
    for (int r = 0; r < grid.rows(); ++r) grid.setRowHeight(r, nearestTwip(rowHeight));
}

}  // namespace rm::ui
