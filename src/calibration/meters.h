// The tool's voltmeter and ammeter on the main window: the timers Timer_VOT
// and Timer_amp poll the debugging tool and show the board's output in the
// large readouts Text_VOL and Text_AMP (frame Frame19), and, while the tool
// settings page (tab 0) is on screen, the raw meter counts in Text_V_ADC and
// Text_A_ADC.
//
// Each meter's state is kept here and the readouts show it: a held meter
// (the other kind than the marked target) shows seven hyphens "-------" and
// its tick reads nothing; a resting meter (the ADC poll has the tool) is
// stopped and shows six hyphens "------". A reading shown or a cleared
// readout releases the hold.
//
// A change of Text_VOL is copied into the RTD window's live-output label
// (Label7); a change of Text_AMP into the engineering page's DAC-test box
// Text_dac_amp and from there into the same label (3V edition: only into
// the DAC-test box).
#pragma once

#include <string>

#include "workflow/as_left_check.h"
#include "workflow/context.h"

namespace rm::ui {
class Label;
class TabControl;
class TextBox;
class Timer;
class Window;
}  // namespace rm::ui

namespace rm::calibration {

inline constexpr const char* kReadoutHeld = "-------";    // seven hyphens
inline constexpr const char* kReadoutCleared = "------";  // six hyphens
using workflow::kAmmeterLimitMs;
using workflow::kVoltmeterLimitMs;
inline constexpr int kToolSettingsTab = 0;

// What one meter reading shows: the calibrated reading box (Text_V_ADP or
// Text_A_ADP) and the large readout.
struct MeterDisplay {
    std::string reading;
    std::string readout;
    bool operator==(const MeterDisplay&) const = default;
};

// The voltmeter's "V_ADP" reply: three decimals ("0.000") for a numeric
// reply, anything else unchanged; the readout adds "V" unless the reading
// is exactly "Err".
MeterDisplay voltmeterDisplay(const std::string& reply);

// The ammeter's "A_ADP" reply, the same with "mA".
MeterDisplay ammeterDisplay(const std::string& reply);
// The 3V edition's ammeter: "Err" for an "Err" reply, "0.000" for values up
// to 0.01 and "Err" in the reading (the readout then "ErrmA") for values
// above 30.
MeterDisplay ammeterDisplay3V(const std::string& reply);

class Meters final : public workflow::MeterReadouts {
public:
    // Finds the readouts, the meter boxes of the tool settings page, the tab
    // control and the timers in the main window and installs the ticks and
    // the readout-changed handlers. rtdLiveOutput is the RTD window's Label7
    // (null in the 3V edition, which has no RTD window).
    Meters(const workflow::Context& ctx, ui::Label* rtdLiveOutput);
    Meters(const Meters&) = delete;
    Meters& operator=(const Meters&) = delete;

    void voltmeterTick();
    void ammeterTick();

    void poll(workflow::Meter meter, bool on) override;
    void pollEvery(workflow::Meter meter, int intervalMs) override;
    bool polling(workflow::Meter meter) const override;
    void hold(workflow::Meter meter) override;
    bool held(workflow::Meter meter) const override;
    void rest(workflow::Meter meter) override;
    void clear(workflow::Meter meter) override;
    void show(workflow::Meter meter, const std::string& text) override;
    double liveOutput() const override { return liveOutput_; }

private:
    ui::TextBox& readout(workflow::Meter meter) const;
    ui::Timer& timer(workflow::Meter meter) const;

    void voltageReadoutChanged();
    void currentReadoutChanged();

    link::ToolLink& link_;
    MeterDisplay (*ammeterShown_)(const std::string&);
    ui::TabControl& tabs_;
    ui::TextBox& voltReadout_;
    ui::TextBox& ampReadout_;
    ui::TextBox& voltRaw_;
    ui::TextBox& voltReading_;
    ui::TextBox& ampRaw_;
    ui::TextBox& ampReading_;
    ui::TextBox& dacTestReadout_;
    ui::Label* rtdLiveOutput_;
    ui::Timer& voltTimer_;
    ui::Timer& ampTimer_;
    bool voltHeld_ = false;
    bool ampHeld_ = false;
    double liveOutput_ = 0;
};

}  // namespace rm::calibration
