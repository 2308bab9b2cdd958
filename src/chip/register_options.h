// The register option controls: the engineering page's lists and check
// boxes, their main-page twins, the clamp lists and the S / OFF boxes, and
// the two buttons that move them between the controls and the memory image.
//
//   "更新选项"          Command_ram_xuxiang   memory image → controls (sends nothing)
//   "更新内存、下载数据" Command_gengxin_ram   controls → 0xA1..0xA6, grid, download
//   Combo_CLAMPH / Combo_CLAMPL              each change encodes its clamp byte
//   "ENG" / "UNENG"     Command_eng / _uneng  the chip's engineering mode
//   Label_input_mv      "信号范围:" the input span the reference and the pressure
//                       gain allow, rewritten on each change of either
//
// Each list of a mirrored pair (engineering list ↔ main-page twin) selects
// its index in the other. The option lists must have been filled (start-up)
// before the first decode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chip/register_controls.h"
#include "workflow/context.h"

namespace rm::chip {

inline constexpr const char* kStatusOptionsUnset = "寄存器选项未全部设定，未下载数据。";
inline constexpr std::int32_t kDownloadReadBackMs = 350;

// The signal range label: "±" and V / G × 1000 as "0.00" and "mV", with V
// 4 for reference index 0 ("4.0") and 2.5 otherwise and G the leading
// number of the gain text ("1禁用BUFFER" counts as 1). Nothing for a gain
// text without a positive number.
std::optional<std::string> signalRangeText(int referenceIndex, std::string_view gainText);

class RegisterOptions final : public workflow::RegisterWork {
public:
    explicit RegisterOptions(const workflow::Context& ctx);
    RegisterOptions(const RegisterOptions&) = delete;
    RegisterOptions& operator=(const RegisterOptions&) = delete;

    void decodeOptions() override;
    bool encodeOptionsAndDownload() override;
    // RUN_MODE 0 first; then 0xA1..0xA4, 0xA5..0xA8 and (standard edition)
    // 0xA2..0xA5, each read back. The read-backs are not compared.
    void download() override;
    void rebuildClampLists(double factor, bool selectFirst) override;
    void lowestLowClamp() override;
    void setClampTexts(const std::string& high, const std::string& low) override;
    bool toggleInputSwap() override;
    std::uint8_t owiTimeout() const override;

private:
    struct Profile {
        bool downloadsSysConfig2;  // the third block, 0xA2..0xA5
    };
    static const Profile& profileFor(const board::Edition& edition);

    void installMirrors();
    void encodeClamp(bool high);

    workflow::Context ctx_;
    const Profile& profile_;
    OptionControls options_;
};

}  // namespace rm::chip
