// Colours as the windows store them: 0x00BBGGRR for a plain colour, or a
// system colour (high bit set, low byte = the system colour's number) that
// the toolkit resolves from its palette. A colour reads back exactly as set.
#pragma once

#include <cstdint>

namespace rm::ui {

struct Color {
    std::uint32_t value = 0;

    constexpr bool operator==(const Color&) const = default;
    constexpr bool isSystem() const { return (value & 0x80000000u) != 0; }
    constexpr int systemIndex() const { return static_cast<int>(value & 0xFFu); }
    constexpr int red() const { return static_cast<int>(value & 0xFFu); }
    constexpr int green() const { return static_cast<int>((value >> 8) & 0xFFu); }
    constexpr int blue() const { return static_cast<int>((value >> 16) & 0xFFu); }
};

constexpr Color rgb(int r, int g, int b)
{
    return Color{static_cast<std::uint32_t>(r & 0xFF) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
                 (static_cast<std::uint32_t>(b & 0xFF) << 16)};
}

constexpr Color systemColor(int index)
{
    return Color{0x80000000u | static_cast<std::uint32_t>(index & 0xFF)};
}

// Step and target marks: green = chosen or done, red = failed,
// button face = not chosen or not done.
inline constexpr Color kGreen = rgb(0, 255, 0);
inline constexpr Color kRed = rgb(255, 0, 0);
inline constexpr Color kButtonFace = systemColor(0x0F);

inline constexpr Color kBlack = rgb(0, 0, 0);
inline constexpr Color kWhite = rgb(255, 255, 255);
inline constexpr Color kBlue = rgb(0, 0, 255);
inline constexpr Color kYellow = rgb(255, 255, 0);

inline constexpr Color kButtonText = systemColor(0x12);
inline constexpr Color kWindowBackground = systemColor(0x05);
inline constexpr Color kWindowText = systemColor(0x08);
inline constexpr Color kGrayText = systemColor(0x11);

// A grid cell colour of 0 means the grid's normal colour.
inline constexpr Color kNormalCellColor = Color{0};

}  // namespace rm::ui
