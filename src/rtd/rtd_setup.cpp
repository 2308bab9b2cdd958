#include "rtd/rtd_setup.h"

#include <cmath>
#include <string>

#include "chip/register_controls.h"
#include "controls/control_array.h"
#include "controls/controls.h"
#include "controls/window.h"
#include "calibration/meters.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "rtd/rtd_conversion.h"

namespace rm::rtd {

namespace {

using rm::ui::CommandButton;
using rm::ui::ComboBox;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::TextBox;
using workflow::Target;

using calibration::kReadoutHeld;
constexpr double kCurrentClampFactor = 24.0;
constexpr double kVoltageClampFactor = 11.0;
constexpr int kFourPressurePoints = 2;  // Combo_jz_ylnum entry "4"

double roundTo4(double v) { return std::round(v * 1e4) / 1e4; }

}  // namespace

void writePresets(ui::Window& main, const RtdPresets& presets)
{
    main.get<ComboBox>("Combo_odr_p_set").setListIndex(presets.rate);
    main.get<ComboBox>("Combo_GAIN_P").setListIndex(presets.gain);
    main.get<ComboBox>("Combo_IEXC1").setListIndex(presets.current);
    main.get<ComboBox>("Combo_IEXC2").setListIndex(presets.current);
}

double inputResistance(double celsius, bool pt1000)
{
    const double r = wdtodz(celsius, pt1000);
    if (pt1000) return roundTo4(r + 0.01);
    return roundTo4(std::floor((r + 5.0) / 10.0) * 10.0 + 0.01);
}

RtdSetup::RtdSetup(const workflow::Context& ctx, ui::Window& main) : ctx_(ctx), main_(main)
{
    ui::Window& w = ctx.window;
    w.get<ui::OptionButton>("Option_MA").onClick = [this] { currentOutput(); };
    w.get<ui::OptionButton>("Option_VOUT").onClick = [this] { voltageOutput(); };
    w.array<TextBox>("Text1").bind(&TextBox::onChange, [this](int i) { rangeChanged(i); });
    w.array<TextBox>("Text2").bind(&TextBox::onChange, [this](int i) { spanChanged(i); });
    w.get<ui::Label>("Label7").onChange = [this] { liveOutputChanged(); };
}

bool RtdSetup::pt1000() const { return ctx_.links.targets().marked(Target::Pt1000); }

CommandButton& RtdSetup::mainButton(const char* name) const { return main_.get<CommandButton>(name); }

// ---------------------------------------------------------------------------
// Step 1

void RtdSetup::currentOutput()
{
    ctx_.status().setStatus(kStatusCurrentMode);
    if (ctx_.window.caption() == "PT1000") {
        currentPt1000();
    } else if (ctx_.window.caption() == "PT100") {
        currentPt100();
    }
}

void RtdSetup::voltageOutput()
{
    if (ctx_.window.caption() == "PT1000") {
        voltagePt1000();
    } else if (ctx_.window.caption() == "PT100") {
        voltagePt100();
    }
}

void RtdSetup::holdMeters(bool current)
{
    main_.get<ui::Timer>("Timer_amp").setEnabled(current);
    main_.get<ui::Timer>("Timer_VOT").setEnabled(!current);
    main_.get<TextBox>(current ? "Text_VOL" : "Text_AMP").setText(kReadoutHeld);
}

void RtdSetup::resetRange(const char* unit)
{
    ui::Window& w = ctx_.window;
    w.array<ui::Label>("Label4")[1].setCaption(unit);
    auto& range = w.array<TextBox>("Text1");
    range[0].setText("0.000");
    range[1].setText("100.000");
    // Step 1 puts a PT1000 end on its element resistance exactly.
    const bool kilo = pt1000();
    auto& inputs = w.array<TextBox>("Textsd");
    for (int i = 0; i < 2; ++i) {
        const double t = readNumber(range[i].text());
        inputs[i].setText(plainNumber(kilo ? wdtodz(t, true) : inputResistance(t, false)));
    }
}

void RtdSetup::currentPt100()
{
    main_.get<TextBox>("Text_AMP").setText("");
    if (PC_COMMAND(ctx_.link(), "AVS_PT100", kSelectLimitMs) == "OK") {
        mainButton("Command_10V").setBackColor(kButtonFace);
        mainButton("Command_dianliu").setBackColor(kGreen);
        writePresets(main_, kPt100Presets);
    }
    mainButton("Command_juedui_v").setBackColor(kButtonFace);
    mainButton("Command_bili_v").setBackColor(kButtonFace);
    holdMeters(true);
    ctx_.links.points().divideEqually();
    chip::rebuildClampLists(main_, kCurrentClampFactor);
    main_.get<ComboBox>("Combo_CLAMPH").setListIndex(0);
    main_.get<ComboBox>("Combo_CLAMPL").setListIndex(0);
    main_.get<ComboBox>("Combo_jz_ylnum").setListIndex(kFourPressurePoints);
    ctx_.window.loop().yield();

    resetRange("Ω");
    ui::Window& w = ctx_.window;
    w.get<ui::Label>("Label11").setCaption("Ω");
    w.get<TextBox>("Text_OHM").setText("100");
    w.array<TextBox>("Text2")[0].setText("4.00");
    w.array<TextBox>("Text2")[1].setText("20.000");
    w.array<ui::Label>("Label4")[0].setCaption("mA");
}

void RtdSetup::currentPt1000()
{
    main_.get<TextBox>("Text_AMP").setText("");
    if (PC_COMMAND(ctx_.link(), "AVS_PT1000", kSelectLimitMs) == "OK") {
        mainButton("Command_10V").setBackColor(kButtonFace);
        mainButton("Command_dianliu").setBackColor(kGreen);
        writePresets(main_, kPt1000Presets);
        mainButton("Command_juedui_v").setBackColor(kButtonFace);
        mainButton("Command_bili_v").setBackColor(kButtonFace);
        holdMeters(true);
        ctx_.links.points().divideEqually();
    }
    chip::rebuildClampLists(main_, kCurrentClampFactor);
    ctx_.window.loop().yield();

    resetRange("KΩ");
    ctx_.window.get<ui::Label>("Label11").setCaption("KΩ");
    ctx_.window.get<TextBox>("Text_OHM").setText("1.000");
}

void RtdSetup::voltagePt100()
{
    main_.get<TextBox>("Text_VOL").setText("");
    if (PC_COMMAND(ctx_.link(), "AVS_VO3", kSelectLimitMs) == "OK") {
        mainButton("Command_10V").setBackColor(kGreen);
        for (const char* b : {"Command_juedui_v", "Command_dianliu", "Command_bili_v"})
            mainButton(b).setBackColor(kButtonFace);
        holdMeters(false);
        ctx_.links.points().divideEqually();
    } else {
        mainButton("Command_10V").setBackColor(kButtonFace);
    }
    chip::rebuildClampLists(main_, kVoltageClampFactor);
    main_.get<TextBox>("Text_AMP").setText("");
    mainButton("Command_10V").setBackColor(kGreen);
    mainButton("Command_dianliu").setBackColor(kButtonFace);
    mainButton("Command_PT1000").setBackColor(kButtonFace);
    mainButton("Command_PT1000").refresh();
    mainButton("Command_PT100").setBackColor(kGreen);
    mainButton("Command_PT100").refresh();
    writePresets(main_, kPt100Presets);
    ui::Window& w = ctx_.window;
    w.array<TextBox>("Text2")[0].setText("0");
    w.array<TextBox>("Text2")[1].setText("10.0");
    mainButton("Command_juedui_v").setBackColor(kButtonFace);
    mainButton("Command_bili_v").setBackColor(kButtonFace);
    main_.get<TextBox>("Text_VOL").setText("");
    ctx_.links.points().divideEqually();
    main_.get<ComboBox>("Combo_jz_ylnum").setListIndex(kFourPressurePoints);
    ctx_.window.loop().yield();

    resetRange("Ω");
    w.get<ui::Label>("Label11").setCaption("Ω");
    w.get<TextBox>("Text_OHM").setText("100");
    w.array<ui::Label>("Label4")[0].setCaption("VDC");
}

void RtdSetup::voltagePt1000()
{
    ui::Window& w = ctx_.window;
    main_.get<TextBox>("Text_AMP").setText("");
    if (PC_COMMAND(ctx_.link(), "AVS_VO3", kSelectLimitMs) == "OK") {
        mainButton("Command_10V").setBackColor(kGreen);
        mainButton("Command_dianliu").setBackColor(kButtonFace);
        writePresets(main_, kPt1000Presets);
        w.array<TextBox>("Text2")[0].setText("0");
        w.array<TextBox>("Text2")[1].setText("10.0");
        w.array<ui::Label>("Label4")[0].setCaption("VDC");
        mainButton("Command_juedui_v").setBackColor(kButtonFace);
        mainButton("Command_bili_v").setBackColor(kButtonFace);
        holdMeters(false);
        ctx_.links.points().divideEqually();
    } else {
        mainButton("Command_10V").setBackColor(kButtonFace);
    }
    chip::rebuildClampLists(main_, kVoltageClampFactor);
    ctx_.window.loop().yield();

    resetRange("KΩ");
    w.get<ui::Label>("Label11").setCaption("KΩ");
    w.get<TextBox>("Text_OHM").setText("1.000");
}

// ---------------------------------------------------------------------------
// Range, span, live display

void RtdSetup::rangeChanged(int end)
{
    auto& range = ctx_.window.array<TextBox>("Text1");
    const std::string& text = range[end].text();
    if (text.empty() || text == "-") return;
    const double t0 = readNumber(range[0].text());
    const double t1 = readNumber(range[1].text());
    const bool kilo = pt1000();
    if (kilo && t1 > kPt1000MaxCelsius) {
        ctx_.messages().message(kMessagePt1000Limit);
        return;
    }
    // These only inform: the range is still taken.
    if (t1 > kGeneratorMaxCelsius) ctx_.messages().message(kMessageGeneratorMax);
    if (t0 < kGeneratorMinCelsius) ctx_.messages().message(kMessageGeneratorMin);
    if (!isNumeric(text)) return;
    ctx_.window.array<TextBox>("Textsd")[end].setText(plainNumber(inputResistance(readNumber(text), kilo)));
}

void RtdSetup::spanChanged(int end)
{
    ui::Window& w = ctx_.window;
    const std::string& text = w.array<TextBox>("Text2")[end].text();
    const char* target = nullptr;
    if (w.get<ui::OptionButton>("Option_VOUT").value() == 1) {
        target = end == 0 ? "Text_bs_vjl" : "Text_bs_vjh";
    } else if (w.get<ui::OptionButton>("Option_MA").value() == 1) {
        target = end == 0 ? "Text_bs_ajl" : "Text_bs_ajh";
    }
    if (target) main_.get<TextBox>(target).setText(text);
}

void RtdSetup::liveOutputChanged()
{
    const workflow::TargetQueries& targets = ctx_.links.targets();
    if (!targets.marked(Target::Current) && !targets.marked(Target::Volt10)) return;
    ui::Window& w = ctx_.window;
    const double o0 = readNumber(w.array<TextBox>("Text2")[0].text());
    const double o1 = readNumber(w.array<TextBox>("Text2")[1].text());
    // A span of no width maps no output to a temperature.
    if (o1 == o0) return;
    const double t0 = readNumber(w.array<TextBox>("Text1")[0].text());
    const double t1 = readNumber(w.array<TextBox>("Text1")[1].text());
    const double y = readNumber(w.get<ui::Label>("Label7").caption());
    const double t = (y - o0) / (o1 - o0) * (t1 - t0) + t0;
    auto& temperature = w.get<ui::Label>("Label8");
    temperature.setCaption(formatNumber(t, "0.00") + "℃");
    w.get<ui::Label>("Label9").setCaption(formatNumber(wdtodz(readNumber(temperature.caption()), pt1000()), "0.00"));
}

}  // namespace rm::rtd
