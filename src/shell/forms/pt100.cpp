// The RTD add-on window PT100 ("温度外挂"): manual collection steps on the
// left, the 11+ signal generator and the automatic calibration on the right.
#include <string>

#include "shell/forms/form_spec.h"
#include "shell/forms/layout_kit.h"

namespace rm::shell {
namespace {

using namespace kit;

// The margins and the space between the columns are 120 twips each: the left column ends at 5520,
// the right one runs from 5640 to 10920, and 120 remain up to 11040.
constexpr int kClientW = 11040;
constexpr int kClientH = 6170;
constexpr int kLeftX = 120, kLeftW = 5400;
constexpr int kRightX = 5640, kRightW = 5280;
constexpr int kGrey = 0xC0C0C0;

// Frame tops are fixed numbers while heights follow from the row count: Frame8 ends at 120 + 760 =
// 880 and Frame2 starts at 940, ends at 2100, and Frame1 starts at 2160. A row added to one frame
// means moving the tops below it.
void manualSteps(FormBuilder& b) {
    b.frame("Frame8", "", "规格选择  步骤1", kLeftX, 120, kLeftW, frameHeight(1));
    Row outputKind(b, "Frame8", kFramePad, rowTop(0));
    outputKind.option("Option_MA", "电流输出", 1400);
    outputKind.option("Option_VOUT", "电压输出", 1400);

    b.frame("Frame2", "", "输出规格设置 步骤2", kLeftX, 940, kLeftW, frameHeight(2));
    // The 900 wide label puts the two boxes at 1080 and 2140. The output, resistance and ADC rows
    // use the same widths, so zero point (index 0) and full scale (index 1) line up in columns.
    Row range(b, "Frame2", kFramePad, rowTop(0));
    range.label("Label_lc", "温度量程:", 900);
    range.text("Text1", 1000, "0", 0).toolTip = "当前浇筑你的变送器的量程零点";
    range.text("Text1", 1000, "100", 1).toolTip = "当前校准的变送器的量程满度";
    range.label("Label_lc_dw", "℃", 300);
    Row span(b, "Frame2", kFramePad, rowTop(1));
    span.label("Label_sc", "输出范围:", 900);
    span.text("Text2", 1000, "4", 0).toolTip = "零点对应的输出值";
    span.text("Text2", 1000, "20", 1).toolTip = "满度对应的输出值";
    // Label4 is used in two frames, index 0 here and index 1 in Frame1; the index tells them
    // apart.
    span.label("Label4", "mA", 500, 0);

    const std::string f = "Frame1";
    // Five rows, the nested two-row Frame3 and a bottom margin: 2300 + 1160 + 100 = 3560, so the
    // frame ends at 5720, above the status bar at 5840.
    b.frame(f, "", "手动采集校准 步骤3", kLeftX, 2160, kLeftW, rowTop(5) + frameHeight(2) + kFrameBottom);
    Row sd(b, f, kFramePad, rowTop(0));
    sd.label("Label_sd", "输入电阻:", 900);
    const char* kSdTips[2] = {"软件根据温度量程自动计算出来的电阻值零位电阻", "软件根据温度量程自动计算出来的电阻值满位电阻"};
    for (int i = 0; i < 2; ++i) {
        ControlSpec& box = sd.text("Textsd", 1000, "", i);
        box.toolTip = kSdTips[i];
        box.backColor = kGrey;
        box.readOnly = true;
    }
    sd.label("Label4", "Ω", 500, 1);
    Row adc(b, f, kFramePad, rowTop(1));
    adc.label("Label_adc", "ADC值:", 900);
    adc.text("textadc", 1000, "", 0);
    adc.text("textadc", 1000, "", 1);

    Row steps(b, f, kFramePad, rowTop(2));
    steps.button("Command_jiaozhun", "基准校准(1)", 1230, "第一步，激活办卡并进行DAC校准，且进入ADC采集模式");
    steps.button("Command1", "采集零位(2)", 1230, "在采集模式下采集零点电阻的ADC值");
    steps.button("Command2", "采集满度(3)", 1230, "采集模式下采集满度电阻ADC值");
    steps.button("Command3", "校准写入(4)", 1230, "执行校准计算并写入校准数据，校准完毕。");

    Row(b, f, kFramePad, rowTop(3)).label("Label_live", "电流/电压               温度            电阻", 5160);
    // Live output, temperature and resistance.
    for (int k = 0; k < 3; ++k) {
        // The pitch 1740 is the width 1680 plus kGap; the third label ends at 5280, the frame's
        // inner right edge.
        ControlSpec& live = b.add(Kind::Label, "Label" + std::to_string(7 + k), f, kFramePad + k * 1740, rowTop(4),
                                  1680, kButtonH);
        live.fontSize = 12;
    }

    // Resistance / temperature converter.
    const std::string c = "Frame3";
    b.frame(c, f, "电阻/温度互换 赠送", kFramePad, rowTop(5), kLeftW - 2 * kFramePad, frameHeight(2));
    Row toR(b, c, kFramePad, rowTop(0));
    toR.label("Label_zh_wd", "温度:", 600);
    toR.text("Text4_wd", 1400);
    // In the row below, the button falls at 2240 + 400 + 60 = 2700 after the unit label; this row
    // has no unit, so the jump keeps both buttons in one column.
    toR.at(2700).button("Command5", "转换为电阻", 1400);
    Row toT(b, c, kFramePad, rowTop(1));
    toT.label("Label_zh_dz", "电阻:", 600);
    toT.text("Text3_dz", 1400);
    toT.label("Label12", "Ω", 400);
    toT.at(2700).button("Command4", "转换为温度", 1400);
}

void generator(FormBuilder& b) {
    const std::string f = "Frame5";
    b.frame(f, "", "11+信号发生器控制", kRightX, 120, kRightW, 3240);
    Row(b, f, kFramePad, rowTop(0)).button("Command_xh_search", "连接11+", 1200);

    b.frame("Frame18", f, "11+室温", 1440, rowTop(0), 3720, frameHeight(1));
    Row room(b, "Frame18", kFramePad, rowTop(0));
    room.text("Text1_shiwen", 1400).readOnly = true;
    room.button("Command_rd_11hjwd", "室温读取", 1200);

    // Frame18 ends at 300 + 760 = 1060, past rowTop(1), so these rows take their own tops, still
    // one kRowPitch apart.
    Row ohm(b, f, kFramePad, 1140);
    ohm.text("Text_OHM", 1200, "100.00");
    ohm.label("Label11", "Ω", 400);
    ohm.button("Command_ohm_wr", "输出电阻", 1200);
    Row wd(b, f, kFramePad, 1540);
    wd.text("Text_wd", 1200, "100.00");
    wd.label("Label_wd_dw", "℃", 400);
    wd.button("Command6", "温度输出", 1200);

    const std::string a = "Frame7";
    b.frame(a, f, " 自动采集校准", kFramePad, 1980, kRightW - 2 * kFramePad, frameHeight(2));
    Row autoRow(b, a, kFramePad, rowTop(0));
    autoRow.button("Command_pt100_auto", "自动校准1", 1300, "软件驱动调试器和信号发生器来校准整个变送器");
    autoRow.button("Command_JY", "自动检验2", 1300, "自动验证精度卡在+-0.1%FS范围内。超出会提示错误。");
    autoRow.check("Check_yz", "校准后验证", 1500).value = 1;
    ControlSpec& ok = b.add(Kind::Label, "Label_ok", a, kFramePad, rowTop(1), 4800, kButtonH);
    ok.fontSize = 12;
}

FormSpec buildPt100() {
    FormBuilder b;
    manualSteps(b);
    generator(b);
    b.add(Kind::StatusBar, "StatusBar1", "", 0, kClientH - 330, kClientW, 330).items = {"", ""};
    b.timer("Timer_shiwen", 500);
    // finish copies the controls out of the builder, so changes through a reference from add()
    // must come before it.
    return b.finish("PT100", "温度外挂", kClientW, kClientH);
}

}  // namespace

// Built on the first call; later calls return the same object, so the reference stays valid until
// program exit.
const FormSpec& pt100Spec() {
    static const FormSpec form = buildPt100();
    return form;
}

}  // namespace rm::shell
