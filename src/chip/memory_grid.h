// The memory-image grid MSFlexGrid2: 17 × 17 cells, row 0 and column 0 are
// headers; cell (r, c) with r, c in 1..16 shows the byte at address
// (r − 1) × 16 + (c − 1) in hexadecimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "workflow/memory_image.h"
#include "ui/ui.h"

namespace rm::chip {

inline constexpr int kGridCells = 17;

// Address of a data cell; nothing for a header cell or one off the grid.
std::optional<std::uint8_t> gridAddress(int row, int col);
constexpr int gridRow(std::uint8_t address) { return address / 16 + 1; }
constexpr int gridCol(std::uint8_t address) { return address % 16 + 1; }

// A cell text as a byte: its leading hexadecimal digits, 0 when there are
// none; nothing when it is worth more than 0xFF.
std::optional<std::uint8_t> cellByte(std::string_view text);

// Start-up, step 9: shape, sizes, header texts, "00" in every data cell,
// all columns centred.
void prepareGrid(rm::ui::Grid& grid);

// "更新表格": memory image → cell texts, then the CRC-area colours.
void refreshGrid(rm::ui::Grid& grid, const workflow::MemoryImage& image);

// "更新内存": cell texts → memory image. A cell worth more than 0xFF leaves
// its byte as it is.
void gridToImage(const rm::ui::Grid& grid, workflow::MemoryImage& image);

}  // namespace rm::chip
