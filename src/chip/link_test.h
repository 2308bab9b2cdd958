// The engineering page's chip tests:
//
//   "DAC输出"  Command_dac__wr    the chip's output DAC driven with the value
//                                of Text_dac (0..65535) so that the tool's
//                                meter shows what it produces; the chip
//                                leaves OWI mode for the time of
//                                the OWI time-out list (RegisterWork)
//                                meanwhile
//   "通信测试" Command_DAC_WRITE  passes of "激活通信" and write / read-back
//                                of RUN_MODE and PCH_CONFIG2, one after
//                                another until the button is pressed again
//
// A pass of the communication test shows its faults together in one
// message at its end, so a board that fails every check asks for one answer
// per pass; the status bar then shows the seconds the pass took. Between
// passes pending events run: a second press of "通信测试" ends the test
// there. A pass whose "激活通信" did not wake the chip ends the test (the
// activation has said why).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workflow/context.h"

namespace rm::ui {
class CommandButton;
class ComboBox;
class TextBox;
}  // namespace rm::ui

namespace rm::chip {

inline constexpr const char* kMessageTestStopped = "通信测试停止：";
inline constexpr const char* kMessageDacValueRange = "DAC值必须是0到65535之间的数，未输出。";
inline constexpr const char* kMessageContinuousLinkError = "连续模式0x30收发错误";
inline constexpr const char* kMessageContinuousValueError = "连续模式0x30读写错误";
inline constexpr const char* kMessageRunModeLinkError = "0x30收发错误";
inline constexpr const char* kMessageRunModeValueError = "0x30读写错误";
inline constexpr const char* kMessageA5LinkError = "0xA5收发错误";
inline constexpr const char* kMessageA5ValueError = "0XA5读写错误";

inline constexpr std::int32_t kDacTestWakeMs = 500;
inline constexpr std::int32_t kLinkTestReadBackMs = 350;
inline constexpr std::uint8_t kStartDacOutput = 0x5D;
inline constexpr std::uint8_t kDacTestPchConfig2 = 0x01;  // DAC_REF 5.0V, no chopping, normal input, raw PADC

// The DAC value of a text: its number rounded to the nearest whole number
// (halves to even); nothing outside 0..65535.
std::optional<std::uint16_t> dacValue(const std::string& text);

class LinkTest {
public:
    explicit LinkTest(const workflow::Context& ctx);
    LinkTest(const LinkTest&) = delete;
    LinkTest& operator=(const LinkTest&) = delete;

    // "DAC输出". A value outside 0..65535 is refused with a message and
    // nothing is sent.
    void dacOutput();
    // "通信测试": starts the passes, or asks a running test to end after
    // its pass.
    void communicationTestClick();
    bool testRunning() const { return running_; }

private:
    void communicationPass(std::vector<std::string>& faults);
    // Writes the byte and reads it back; a fault text when the read fails
    // or shows another value.
    void writeAndCheck(std::uint8_t address, std::uint8_t value, const char* linkError, const char* valueError,
                       std::vector<std::string>& faults);
    void writeDacValue(std::uint16_t value);

    workflow::Context ctx_;
    rm::ui::CommandButton& testButton_;
    rm::ui::TextBox& dacText_;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace rm::chip
