// The resistance / temperature converter of the RTD window (frame
// "电阻/温度互换 赠送"): "转换为电阻" writes the element resistance of the
// temperature in Text4_wd into Text3_dz, "转换为温度" the temperature of the
// PT100 resistance in Text3_dz into Text4_wd. Its unit label Label12
// follows the resistance-output unit Label11 (rtd_setup.h).
#pragma once

#include "workflow/context.h"

namespace rm::ui {
class TextBox;
}

namespace rm::rtd {

inline constexpr const char* kOutOfRange = "不在范围内";
inline constexpr const char* kUnsuitableResistance = "电阻不合适";

class Converter {
public:
    // `ctx` is on the RTD window.
    explicit Converter(const workflow::Context& ctx);
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void toResistance();
    void toTemperature();

private:
    workflow::Context ctx_;
    ui::TextBox& temperature_;
    ui::TextBox& resistance_;
};

}  // namespace rm::rtd
