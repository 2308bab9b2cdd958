// Window geometry is kept in twips; the screen is drawn at 96 dots per
// inch, 15 twips to the pixel.
#pragma once

#include <cmath>

namespace rm::shell {

inline constexpr int kTwipsPerPixel = 15;

inline int twipsToPixels(int twips) { return static_cast<int>(std::lround(twips / double(kTwipsPerPixel))); }
inline int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace rm::shell
