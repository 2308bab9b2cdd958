/*
 * Lays out the grid and copies bytes between its cell texts and the memory image, in both
 * directions. Both copies walk the addresses and find the cell through gridRow and gridCol, of
 * which gridAddress is the inverse. prepareGrid has to run first, since it gives the grid the
 * shape the others index into. Nothing here talks to the chip.
 */
#include "chip/memory_grid.h"

#include <cctype>

#include "link/numtext.h"

namespace rm::chip {

namespace {

using rm::ui::Color;

// The grid's own margins when its space is shared out at start-up.
constexpr int kWidthLess = 68;
constexpr int kHeightLess = 84;
constexpr double kExtraShares = 0.5;

// Asked only for addresses inside the CRC area, so these cells show yellow text on red.
bool yellowText(int a) { return a == 0x82 || (a >= 0xCF && a <= 0xD6) || a == 0xD8 || a == 0xD9; }
bool yellowBack(int a) { return a == 0x85 || a == 0x86; }

}  // namespace

std::optional<std::uint8_t> gridAddress(int row, int col)
{
    if (row < 1 || row > 16 || col < 1 || col > 16) return std::nullopt;
    // Row 9, column 6 gives 8 × 16 + 5 = 133, address 0x85.
    return static_cast<std::uint8_t>((row - 1) * 16 + (col - 1));
}

std::optional<std::uint8_t> cellByte(std::string_view text)
{
    unsigned value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        value = value * 16 + link::readHexField(std::string_view(&c, 1));
        // Checking after each digit keeps long texts from overflowing: "1FF" goes 1, 31, 511 and
        // is refused, while "0012" gives 0x12 and "7G" stops at 7.
        if (value > 0xFF) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

void prepareGrid(rm::ui::Grid& grid)
{
    grid.setShape(kGridCells, kGridCells);
    grid.setFixed(1, 1);
    rm::ui::shareGridSpace(grid, kWidthLess, kHeightLess, kExtraShares);
    grid.setTextMatrix(0, 0, "Addr");
    for (int i = 1; i < kGridCells; ++i) {
        grid.setTextMatrix(0, i, link::hexText(static_cast<std::uint32_t>(i - 1)));
        grid.setTextMatrix(i, 0, link::hexText(static_cast<std::uint32_t>((i - 1) * 16), 4));
    }
    for (int r = 1; r < kGridCells; ++r)
        for (int c = 1; c < kGridCells; ++c) grid.setTextMatrix(r, c, "00");
    for (int c = 0; c < kGridCells; ++c) grid.setColAlignment(c, rm::ui::Alignment::Center);
}

void refreshGrid(rm::ui::Grid& grid, const workflow::MemoryImage& image)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int a = 0; a < workflow::MemoryImage::kSize; ++a) {
        const auto b = static_cast<std::uint8_t>(a);
        grid.setTextMatrix(gridRow(b), gridCol(b), link::hexText(image[b]));
    }
    for (int a = 0; a < workflow::MemoryImage::kSize; ++a) {
        const auto b = static_cast<std::uint8_t>(a);
        // Colours are only set, not reset: a cell in neither group keeps the colours it had.
        if (workflow::inCrcArea(a)) {
            grid.setCellBackColorAt(gridRow(b), gridCol(b), rm::ui::kRed);
            if (yellowText(a)) grid.setCellForeColorAt(gridRow(b), gridCol(b), rm::ui::kYellow);
        } else if (yellowBack(a)) {
            grid.setCellBackColorAt(gridRow(b), gridCol(b), rm::ui::kYellow);
        }
    }
    grid.refresh();
}

void gridToImage(const rm::ui::Grid& grid, workflow::MemoryImage& image)
{
    for (int a = 0; a < workflow::MemoryImage::kSize; ++a) {
        const auto b = static_cast<std::uint8_t>(a);
        // A blank cell is not skipped: cellByte gives 0 for it, and that 0 is stored.
        if (auto v = cellByte(grid.textMatrix(gridRow(b), gridCol(b)))) image[b] = *v;
    }
}

}  // namespace rm::chip
