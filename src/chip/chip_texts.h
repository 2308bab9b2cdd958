// Texts that several chip operations show.
#pragma once

namespace rm::chip {

// CHIP_STATE did not read 129.
inline constexpr const char* kStatusConnectionFailed = "连接失败，请检查端口是否正确，调试器是否正常！";

}  // namespace rm::chip
