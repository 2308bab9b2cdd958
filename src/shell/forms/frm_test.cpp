// The main window frmTest: tab control SSTab1 with the tool settings page
// (tab 0), the calibration page (tab 1), the register engineering page
// (tab 2), the RAM page (tab 3) and the calibration records (tab 4);
// progress bar and status bar below.
#include <string>

#include "shell/forms/form_spec.h"
#include "shell/forms/layout_kit.h"

namespace rm::shell {
namespace {

using namespace kit;

constexpr int kClientW = 14700;
// The bars below the tabs use up this height exactly: the tab control ends at 8235, the progress
// bar runs from 8265 to 8505 and the status bar from 8535 to 8865. A new height has to be carried
// into those figures in buildFrmTest by hand.
constexpr int kClientH = 8865;

// Page containers inside SSTab1, below the tab strip.
constexpr int kPageLeft = 60;
constexpr int kPageTop = 420;
// With the offsets above, a page ends at 60 + 14580 = 14640 and 420 + 7755 = 8175, inside the
// 14700 by 8235 tab control.
constexpr int kPageW = 14580;
constexpr int kPageH = 7755;

constexpr double kReadoutFont = 18;  // the large meter read-outs
constexpr int kReadoutH = 600;

// ---------------------------------------------------------------------------
// Tab 0: the debugging tool's meters, skin choice, single-command test.

// One meter calibration frame; m is "A" (ammeter) or "V" (voltmeter).
void meterFrame(FormBuilder& b, const std::string& m, const std::string& caption, const std::string& readingLabel,
                int left) {
    // The meter letter goes into each control name, so one function yields two sets: "A" gives
    // Frame_A_jz, Text_A_ADC and Command_A_cjL, "V" the same names with V. Workflow code finds
    // controls by these strings, so a renamed key must be changed there too.
    const std::string f = "Frame_" + m + "_jz";
    b.frame(f, "Picture0", caption, left, 120, 4800, frameHeight(7));

    // A wide button takes the width of two normal ones and the gap between them, so the rows with
    // one button end level with the rows that have two.
    constexpr int kBox = 780, kBtn1 = 2400, kBtnW = 1100, kWideW = 2 * kBtnW + kGap;
    // Adds the label and the box of line k, then returns the row moved to the button column. The
    // row is returned by value, so the caller can go on adding buttons after the local r is gone.
    auto valueRow = [&](int k, const std::string& key, const std::string& labelCaption, bool readOnly) {
        Row r(b, f, kFramePad, rowTop(k));
        r.label("Label_" + m + "_" + key, labelCaption, 600);
        r.at(kBox).text("Text_" + m + "_" + key, 1500).readOnly = readOnly;
        return r.at(kBtn1);
    };

    valueRow(0, "ADC", "ADC:", true);
    Row adl = valueRow(1, "ADL", "ADL:", false);
    adl.button("Command_" + m + "_cjL", "采集L", kBtnW);
    adl.button("Command_" + m + "_wrL", "写入L", kBtnW);
    Row adh = valueRow(2, "ADH", "ADH:", false);
    adh.button("Command_" + m + "_cjH", "采集H", kBtnW);
    adh.button("Command_" + m + "_wrH", "写入H", kBtnW);
    valueRow(3, "DSL", "DSL:", false).button("Command_" + m + "_wrDSL", "写入零位电流值", kWideW);
    valueRow(4, "DSH", "DSH:", false).button("Command_" + m + "_wrDSH", "写入满位电流值", kWideW);
    valueRow(5, "ADP", readingLabel, true);

    // The last line has no label or box; it starts straight at the button column to stay in line
    // with the buttons above.
    Row all(b, f, kBtn1, rowTop(6));
    all.button("Command_" + m + "_qd", "全读", kBtnW);
    all.button("Command_" + m + "_qx", "全写/保存", kBtnW);
}

// The meter frames are 4800 wide at 120 and 5040, which leaves 120 between them and ends at 9840;
// the skin choice and the note start at 9960. The edition changes only the preset test command.
void toolPage(FormBuilder& b, const board::Edition& e) {
    meterFrame(b, "A", "调试器内部电流表校准", "电流:", 120);
    meterFrame(b, "V", "调试器内部电压表校准", "电压:", 5040);

    Row skin(b, "Picture0", 9960, 120);
    skin.label("Label_pifu", "界面皮肤:", 900);
    skin.combo("ComboBox_pifu", 2000);

    ControlSpec& note = b.add(Kind::Label, "Label_tishi", "Picture0", 9960, 600, 4500, 2680);
    note.caption =
        "电流表和电压表的校准数据保存在调试器内部。先点击“全读”，接上标准表，在低点和高点分别"
        "“采集L”“采集H”，把标准表读数填入DSL、DSH，然后点击“全写/保存”。";
    note.multiLine = true;

    // Kept for service use; the operator never sees it.
    b.frame("Frame_dzl", "Picture0", "调试器单指令收发测试", 120, 3400, 9720, frameHeight(2)).visible = false;
    // Only the frame carries visible = false; the controls placed in it keep the default true.
    Row send(b, "Frame_dzl", kFramePad, rowTop(0));
    send.text("Text_d_send", 3000, e.threeVolt() ? "VER" : "SEND_ACT!");
    send.button("Command_d_send", "发送指令", 1200);
    Row recv(b, "Frame_dzl", kFramePad, rowTop(1));
    recv.text("Text_d_recv", 3000).readOnly = true;
}

// ---------------------------------------------------------------------------
// Tab 1: the calibration page with the eight step frames.

void stepFrames1to4(FormBuilder& b, const board::Edition& e) {
    // The left column ends at 60 + 4380 = 4440, just short of the middle column at 4500. The frame
    // tops below are fixed numbers, so a frame that gains a row needs the tops of those beneath it
    // moved.
    constexpr int kX = 60, kW = 4380;

    b.frame("Frame_com", "Picture1", "串口选择       第1步", kX, 60, kW, frameHeight(1));
    Row port(b, "Frame_com", kFramePad, rowTop(0));
    port.combo("Com", 1300);
    port.button("Command_LJ_EVM", "连接RM38", 1300, "搜索端口，自动连接调试工具。");
    // Hidden but still created, so that a lookup by name finds it.
    port.button("Command_find_com", "找端口", 1000).visible = false;

    // The frame starts disabled: the output choice stays closed until code enables it.
    b.frame("Frame_2", "Picture1", "目标输出选择    第2步", kX, 880, kW, frameHeight(5)).enabled = false;
    Row t1(b, "Frame_2", kFramePad, rowTop(0));
    t1.button("Command_juedui_v", "5V绝对", 1300);
    t1.button("Command_dianliu", "电流", 1300);
    t1.button("Command_bili_v", "5V比例", 1300);
    Row t2(b, "Frame_2", kFramePad, rowTop(1));
    t2.button("Command_10V", "10V", 1300);
    // The RTD buttons belong to the editions that have the RTD window. This test asks threeVolt()
    // while formsOf asks hasRtd(), so the two answers must agree or the buttons would have no
    // window to open.
    if (e.threeVolt()) {
        t2.button("Command_juedui_v3", "3V绝对", 1300);
    } else {
        t2.button("Command_PT100", "PT100", 1300);
        t2.button("Command_PT1000", "PT1000", 1300);
    }
    // One end value takes three controls from one key: "vjl" gives Label_bs_vjl, Text_bs_vjl and
    // the unit Label_bs_vjl_dw. Their widths add up to 1860, so with the frame pad and gaps they
    // must end before 2220, where the second group of the line starts.
    auto endValue = [&](Row& r, const std::string& key, const std::string& caption, const std::string& unit) {
        r.label("Label_bs_" + key, caption, 700);
        r.text("Text_bs_" + key, 860);
        r.label("Label_bs_" + key + "_dw", unit, 300);
    };
    Row volts(b, "Frame_2", kFramePad, rowTop(2));
    endValue(volts, "vjl", "电压低:", "V");
    endValue(volts.at(2220), "vjh", "电压高:", "V");
    Row amps(b, "Frame_2", kFramePad, rowTop(3));
    endValue(amps, "ajl", "电流低:", "mA");
    endValue(amps.at(2220), "ajh", "电流高:", "mA");
    Row save(b, "Frame_2", kFramePad, rowTop(4));
    save.button("Command_JZ_SAVE", "保存", 1000, "保存当前电压电流数据。");
    save.button("Command_tuoji", "脱机", 1000, "脱机参数设置");

    b.frame("Frame_act", "Picture1", "连接变送器      第3步", kX, 3300, kW, frameHeight(1));
    Row act(b, "Frame_act", kFramePad, rowTop(0));
    act.button("Command_WR_ACT", "激活通信", 1400, "激活通信连接以后按钮变绿，表示通信畅通。");
    act.button("Command_OWI_READ", "全读数据", 1400, "读取板卡内部所有设置数据。");

    b.frame("Frame_dac", "Picture1", "DAC校准  第4步", kX, 4120, kW, frameHeight(1));
    Row(b, "Frame_dac", kFramePad, rowTop(0))
        .button("Command_dac_jz", "DAC校准", 1400,
                "每一个板卡只需要做一次校准即可，这是板卡的基础电流校准。校准完并没有保存数据，在烧写EEPROM之后才会保存。");
}

// The middle column, 4500 to 9240. The lists are created empty and get their entries at start-up.
// The "_set" ending of several names keeps them apart from the register page's lists:
// Combo_IEXC1_set is here, Combo_IEXC1 there.
void stepFrames5and6(FormBuilder& b) {
    constexpr int kX = 4500, kW = 4740;
    // Two line layouts share the frame. A label and a wide list take 1100 + 2200 = 3300, which
    // leaves 240 for the pad and the gap before a button at 3540. Two short pairs split the line
    // at 2400 instead.
    constexpr int kRight = 2400, kButtons = 3540, kButtonW = 1080;
    // The rate lists hold "10Hz(50/60Hz陷波器)".
    constexpr int kPairLabel = 1100, kPairWide = 2200, kPairShort = 1040, kPairRight = 1020;

    b.frame("Frame_3", "Picture1", "传感器类型选择   第5步", kX, 60, kW, frameHeight(3));
    Row mode(b, "Frame_3", kFramePad, rowTop(0));
    // Neither option is selected by the design; both keep value 0 until code picks one.
    mode.option("Option_jl_a", "恒流", 800);
    mode.option("Option_jl_v", "恒压", 800);
    mode.at(1900).label("Label_ref_set", "恒压激励:", 900);
    mode.combo("Combo_ref_set", 700);
    Row i1(b, "Frame_3", kFramePad, rowTop(1));
    i1.label("Label_IEXC1_set", "恒流激励1:", kPairLabel);
    i1.combo("Combo_IEXC1_set", kPairWide);
    i1.at(kButtons).button("Command_sensor_tuijian", "推荐值", kButtonW);
    Row i2(b, "Frame_3", kFramePad, rowTop(2));
    i2.label("Label_IEXC2_set", "恒流激励2:", kPairLabel);
    i2.combo("Combo_IEXC2_set", kPairWide);

    const std::string f = "Frame1";
    b.frame(f, "Picture1", "温补校准设置      第6步", kX, 1680, kW, frameHeight(8));
    // Label and list pairs; the right-hand pair starts at kRight.
    auto pair = [&](Row& r, const std::string& key, const std::string& caption, int comboW) {
        // The key is used exactly as written, mixed case included: "ODR_T_set" gives
        // Combo_ODR_T_set but "odr_p_set" gives Combo_odr_p_set. Lookups compare names exactly.
        r.label("Label_" + key, caption, kPairLabel);
        r.combo("Combo_" + key, comboW);
    };
    Row pga(b, f, kFramePad, rowTop(0));
    pair(pga, "sp_pga", "压力P_PGA:", kPairShort);
    pga.at(kRight).label("Label_xhfw", "信号范围:", 840);
    // Starts blank, with a fixed width that reserves room for the text set at run time.
    pga.label("Label_input_mv", "", 1280);

    Row rate(b, f, kFramePad, rowTop(1));
    pair(rate, "odr_p_set", "设定速率:", kPairWide);
    rate.at(kButtons).button("Command_autoset_pga", "自动增益", kButtonW,
                             "将压力加压到最大压力，点击此按钮自动测试信号并设置好片内PGA增益值。");
    Row field(b, f, kFramePad, rowTop(2));
    pair(field, "odr_p_shidi", "实地速率:", kPairWide);
    field.at(kButtons).button("Command_set_ok", "应用设置", kButtonW);
    Row trate(b, f, kFramePad, rowTop(3));
    pair(trate, "ODR_T_set", "温度速率:", kPairWide);
    trate.at(kButtons).button("Command_ZF", "正负切换", kButtonW,
                              "输入信号的正负切换，如果采集的数据为反值，请切换输入极性。");

    Row temp(b, f, kFramePad, rowTop(4));
    pair(temp, "EXT_TEMP_set", "温度源选择:", kPairShort);
    pair(temp.at(kRight), "GAIN_T_set", "温度T_PGA:", kPairRight);

    Row(b, f, kFramePad, rowTop(5)).label("Label_clamp", "输出箝位设置：", 1400);
    Row clamp(b, f, kFramePad, rowTop(6));
    pair(clamp, "CLAMPH", "高箝位:", kPairShort);
    pair(clamp.at(kRight), "CLAMPL", "低箝位:", kPairRight);

    Row counts(b, f, kFramePad, rowTop(7));
    pair(counts, "jz_ylnum", "压力点数:", kPairShort);
    pair(counts.at(kRight), "jz_temnum", "温度点数:", kPairRight);
}

// Step 7: rows are temperature points, columns pressure points.
void stepFrame7(FormBuilder& b) {
    // The frame lies below both left columns and is as wide as the two together: 60 + 9180 = 9240.
    const std::string f = "Frame_4";
    b.frame(f, "Picture1", "多点温度校准    第7步", 60, 5300, 9180, frameHeight(5));

    constexpr int kTemSj = 120, kTemCj = 900, kTempButton = 1920;
    constexpr int kFirstColumn = 2760, kColumnPitch = 1560, kCellW = 900, kCollectW = 540;
    // Left edge of pressure column j: 2760, 4320, 5880 and 7440. A cell and its collect button
    // take 900 + 540 = 1440 of the 1560 pitch, so gaps may use up to 120.
    auto column = [](int j) { return kFirstColumn + j * kColumnPitch; };

    Row head(b, f, kTemSj, rowTop(0));
    head.label("Label_tem_sj", "温补点↓", captionWidth("温补点↓"));
    head.at(kTemCj).label("Label_tem_cj", "温度采集↓", 960);
    head.at(kTempButton).label("Label_ds", "标准值→", captionWidth("标准值→"));
    // Text_ds(j) is the standard value for column j and stands directly above the cells of that
    // column.
    for (int j = 0; j < 4; ++j) head.at(column(j)).text("Text_ds", kCellW, "", j);

    // Preset temperatures for the points. The fourth goes into the hidden box of index 3, so it is
    // never seen unless that box is shown.
    const char* kTemSjText[4] = {"-20", "25", "85", "85"};
    for (int r = 0; r < 4; ++r) {
        Row row(b, f, kTemSj, rowTop(r + 1));
        // Index 3 of the temperature columns sits below the rows in use.
        const bool shown = r < 3;
        // The hidden box is still created: code that walks the whole array from 0 to 3 finds each
        // member.
        row.text("Text_tem_sj", 720, kTemSjText[r], r).visible = shown;
        row.at(kTemCj).text("Text_tem_cj", 960, r == 0 ? "25" : "", r).visible = shown;
        // Row 3 ends here with its two hidden boxes. It gets no collect button and no cells, so
        // Text_temp_3 and Command_padc_cj3 do not exist and a lookup of either must expect
        // nullptr.
        if (!shown) break;
        row.at(kTempButton).button("Command_temp_cj", "采集", 720, "", r);
        // The temperature point is part of the name and the pressure point is the array index:
        // Text_temp_1(2) is the cell for temperature point 1 and pressure point 2, and
        // Command_padc_cj1(2) is the button that stands beside it.
        const std::string cell = "Text_temp_" + std::to_string(r);
        const std::string collect = "Command_padc_cj" + std::to_string(r);
        for (int j = 0; j < 4; ++j) {
            row.at(column(j)).text(cell, kCellW, "", j);
            row.button(collect, "采集", kCollectW, "", j);
        }
    }
    // Run by code only.
    Row(b, f, column(0), rowTop(4)).button("Command_auto_wbds", "均分压力", 1200).visible = false;
}

// The right column runs from 9300 to 14520, inside the page width of 14580. It has no
// edition-dependent part.
void rightColumn(FormBuilder& b) {
    constexpr int kX = 9300, kW = 5220;

    b.frame("Frame19", "Picture1", "调试器测量值", kX, 60, kW, 1000);
    // Two large boxes side by side: the first spans 120 to 2520, the second 2640 to 5040. They are
    // added directly because they are kReadoutH high, which is also why their frame has a fixed
    // height rather than one counted in rows.
    for (auto [name, left] : {std::pair{"Text_VOL", 120}, std::pair{"Text_AMP", 2640}}) {
        ControlSpec& c = b.add(Kind::TextBox, name, "Frame19", left, kFrameTop, 2400, kReadoutH);
        c.fontSize = kReadoutFont;
        c.readOnly = true;
    }

    b.frame("Frame_adc", "Picture1", "ADC数据", kX, 1120, kW, frameHeight(2));
    Row p(b, "Frame_adc", kFramePad, rowTop(0));
    p.label("Label_PADC", "P:", 480);
    p.text("Text_PADC", 1800).readOnly = true;
    p.text("Text_PADC_MV", 1600).readOnly = true;
    // Whether the readings have settled ("稳定" / "未稳定"), set by the poll.
    p.label("Label_PADC_settle", "", 660);
    Row t(b, "Frame_adc", kFramePad, rowTop(1));
    t.label("Label_TADC", "T:", 480);
    t.text("Text_TADC", 1800).readOnly = true;
    // The small t in this name differs from Text_TADC beside it; findControl matches case, so both
    // spellings must be kept.
    t.text("Text_tADC_MV", 2200).readOnly = true;

    b.frame("Frame_js", "Picture1", "计算结果/下载数据  第8步", kX, 2340, kW, frameHeight(1));
    Row js(b, "Frame_js", kFramePad, rowTop(0));
    js.button("Command_XUJS", "计算写入", 1300, "计算并下载软件以后校准才结束了");
    js.button("Command_BS_JZ_END", "释放板卡", 1300, "如果中途想释放变送器，点击此按钮");
    // Created hidden; the burn button can be found by name but is not offered at start.
    js.button("Command_EEPROM_WR", "数据固化", 1300, "当前参数固话到板卡EEPROM中。").visible = false;

    const std::string f = "Frame_scale";
    b.frame(f, "Picture1", "高级功能  量程迁移和缩放", kX, 3160, kW, frameHeight(5));
    // Label, box and "%" caption; the new values sit right of the old ones.
    auto value = [&](Row& r, const std::string& box, const std::string& key, const std::string& caption,
                     const std::string& text) {
        // Box and key are separate arguments because the names follow two patterns: box HP0 goes
        // with Label_HP0, but box Text_scale_off goes with Label_scale_off.
        r.label("Label_" + key, caption, 900);
        r.text(box, 1000, text);
        r.label("Label_" + key + "_pct", "%", 200);
    };
    // There is no text for the new side: its boxes start empty, while the old range starts at the
    // preset 20.000 and 4.000.
    struct Pair {
        const char *oldBox, *oldKey, *oldCaption, *oldText, *newBox, *newKey, *newCaption;
    };
    const Pair kRows[4] = {
        {"HP0", "HP0", "原量程高:", "20.000", "HP1", "HP1", "新量程高:"},
        {"LP0", "LP0", "原量程低:", "4.000", "LP1", "LP1", "新量程低:"},
        {"Text_scale_off", "scale_off", "原OFF:", "", "Text_scale_off_X", "scale_off_X", "新OFF:"},
        {"Text_scale_s", "scale_s", "原S:", "", "Text_scale_s_X", "scale_s_X", "新S:"},
    };
    for (int k = 0; k < 4; ++k) {
        Row r(b, f, kFramePad, rowTop(k));
        value(r, kRows[k].oldBox, kRows[k].oldKey, kRows[k].oldCaption, kRows[k].oldText);
        // The old group is 900 + 1000 + 200 = 2100 wide without its pad and gaps, so it ends
        // before the new group at 2520 only while these stay within 420.
        value(r.at(2520), kRows[k].newBox, kRows[k].newKey, kRows[k].newCaption, "");
    }
    Row scale(b, f, kFramePad, rowTop(4));
    scale.button("Command_scale_read", "读取板卡数据", 1500);
    scale.button("Command_scal_en", "计算新数据", 1500);
    scale.button("Command_fac", "恢复初始状态", 1500);

    // These buttons stand directly on the page, not in a frame, so their position is counted from
    // the page: 9300 + 120 = 9420.
    Row backup(b, "Picture1", kX + 120, 5580);
    backup.button("Command_jmbf", "备份数据", 1300, "备份本次数据以后打开软件默认的就是此次数据");
    backup.button("Command_bf_rd", "读取备份", 1300);

    // The maker's name.
    b.add(Kind::Label, "Label_maker", "Picture1", kX + 120, 6060, 4980, kLabelH);
}

// Only steps 1 to 4 depend on the edition; the other three parts come out the same for both.
void calibrationPage(FormBuilder& b, const board::Edition& e) {
    stepFrames1to4(b, e);
    stepFrames5and6(b);
    stepFrame7(b);
    rightColumn(b);
}

// ---------------------------------------------------------------------------
// Tab 2: register engineering page (hidden in this build).

void registerPage(FormBuilder& b, const board::Edition& e) {
    // Three columns of 3400 with 120 between them: 120 to 3520, 3640 to 7040 and 7160 to 10560.
    // The loose buttons follow at 10680.
    constexpr int kCol1 = 120, kCol2 = 3640, kCol3 = 7160, kColW = 3400;
    constexpr int kCheckW = kColW - 2 * kFramePad;

    // Each of these helpers opens a new Row at the given line, so nothing moves on by itself: two
    // controls with the same line number would overlap, and the line must be below the count
    // passed to frameHeight.
    auto check = [&](const std::string& f, int row, const std::string& name, const std::string& caption) {
        Row(b, f, kFramePad, rowTop(row)).check(name, caption, kCheckW);
    };
    auto list = [&](const std::string& f, int row, const std::string& name) {
        Row(b, f, kFramePad, rowTop(row)).combo(name, 2400);
    };
    auto labelled = [&](const std::string& f, int row, const std::string& key, const std::string& caption,
                        int labelW) {
        Row r(b, f, kFramePad, rowTop(row));
        r.label("Label_" + key, caption, labelW);
        // The list takes what the label leaves of the frame. A label of 800 instead of 1100
        // therefore gives its list 300 more.
        r.combo("Combo_" + key, kColW - 2 * kFramePad - labelW - kGap);
    };

    const std::string c1 = "Frame_SYS_CONFIG1";
    b.frame(c1, "Picture2", "SYS_CONFIG1   0xA1", kCol1, 120, kColW, frameHeight(7));
    check(c1, 0, "Check_burount_en", "诊断电流使能");
    check(c1, 1, "Check_fault_on", "诊断错误，输出报警电流");
    list(c1, 2, "Combo_fault_lvl");
    list(c1, 3, "Combo_OWI_AC_EN");
    list(c1, 4, "Combo_OWI_WINDOW");
    check(c1, 5, "Check_OWI_DIS", "OWI功能禁止");
    check(c1, 6, "Check_INT_EN", "数据中断使能");

    const std::string c2 = "Frame_SYS_CONFIG2";
    b.frame(c2, "Picture2", "SYS_CONFIG2 0XA2", kCol1, 3340, kColW, frameHeight(7));
    check(c2, 0, "Check_JEFT_dis", "禁用外部JEFT");
    list(c2, 1, "Combo_JEFT_LVL");
    check(c2, 2, "Check_VREF_dis", "禁用内部参考电压");
    list(c2, 3, "Combo_ref_select");
    check(c2, 4, "Check_PWM_TADC", "非OWI模式下PWM方式输出TDATA");
    // The caption has a line of its own above its list, so this group counts as two of the seven
    // lines.
    Row(b, c2, kFramePad, rowTop(5)).label("Label_OUT_MODE", "B:2-1-0", 900);
    list(c2, 6, "Combo_OUT_MODE");

    b.frame("Frame_CURRENT_EXC", "Picture2", "CURRENT_EXC  0XA3", kCol2, 120, kColW, frameHeight(2));
    labelled("Frame_CURRENT_EXC", 0, "IEXC1", "IEXC1:", 700);
    labelled("Frame_CURRENT_EXC", 1, "IEXC2", "IEXC2:", 700);

    b.frame("Frame_PCH_CONFIG1", "Picture2", "PCH_CONFIG1   0XA4", kCol2, 1340, kColW, frameHeight(2));
    labelled("Frame_PCH_CONFIG1", 0, "GAIN_P", "压力增益:", 900);
    labelled("Frame_PCH_CONFIG1", 1, "odr_p", "压力速率:", 900);

    const std::string p2 = "Frame_PCH_CONFIG2";
    b.frame(p2, "Picture2", "PCH_CONFIG2   0XA5", kCol2, 2560, kColW, frameHeight(4));
    labelled(p2, 0, "DAC_REF", "DAC参考:", 900);
    check(p2, 1, "Check_CHOPING", "choppingsystem");
    labelled(p2, 2, "INPUT_SWAP", "输入切换:", 900);
    labelled(p2, 3, "raw_p", "标志位:", 900);

    const std::string tc = "Frame_TCH_CONFIG";
    b.frame(tc, "Picture2", "TCH_CONFIG   0XA6", kCol2, 4580, kColW, frameHeight(4));
    labelled(tc, 0, "EXT_TEMP", "EXT_TEMP:", 1100);
    labelled(tc, 1, "GAIN_T", "GAIN_T:", 1100);
    labelled(tc, 2, "ODR_T", "ODR_T:", 800);  // leaves its list room for the rates
    labelled(tc, 3, "RAW_T", "RAW_T:", 1100);

    Row gig(b, "Picture2", kCol2 + kFramePad, 6600);
    gig.label("Label_GIG_GAIN", "数字增益:", 900);
    gig.combo("Combo_GIG_GAIN", 1200);

    const std::string st = "Frame_STATUS";
    // The flag is set on the frame, so the seven check boxes need none of their own.
    b.frame(st, "Picture2", "只读STATUS   0x02", kCol3, 120, kColW, frameHeight(7)).enabled = false;
    check(st, 0, "Check_ERROR_CODE6", "VIP开路或者与VREF短路");
    check(st, 1, "Check_ERROR_CODE5", "VIP与GND短路");
    check(st, 2, "Check_ERROR_CODE4", "VIN开路或者与VREF短路");
    check(st, 3, "Check_ERROR_CODE3", "VIN与GND短路");
    check(st, 4, "Check_CRC_ERROR", "EEPROM加载时CRC错误");
    check(st, 5, "Check_loading_end", "EEPROM加载结束");
    check(st, 6, "Check_drdy", "新的ADC数据准备好了");

    // The clamp lists themselves are on the calibration page (step 6).
    b.frame("Frame_CLAMP", "Picture2", "CLAMP  0XA7  0XA8", kCol3, 3340, kColW, frameHeight(1));

    const std::string dt = "Frame_dac_test";
    // The height is fixed because the frame mixes text rows with a tall read-out: that box spans
    // 1100 to 1700 and the button below starts at 1760.
    b.frame(dt, "Picture2", "DAC测试", kCol3, 4160, kColW, 2220);
    Row quit(b, dt, kFramePad, rowTop(0));
    quit.label("Label_quit_owi_cnt", "临时时间:", 900);
    quit.combo("Combo_quit_owi_cnt", 1400);
    Row dac(b, dt, kFramePad, rowTop(1));
    dac.label("Label_dac", "DAC值:", 900);
    dac.text("Text_dac", 1400);
    ControlSpec& amp = b.add(Kind::TextBox, "Text_dac_amp", dt, kFramePad, 1100, 2400, kReadoutH);
    amp.fontSize = kReadoutFont;
    amp.readOnly = true;
    // The name has two underscores before "wr"; a lookup with one would miss it.
    b.add(Kind::CommandButton, "Command_dac__wr", dt, kFramePad, 1760, 1200, kButtonH).caption = "DAC输出";

    constexpr int kX = 10680, kBtnW = 2400;
    // Places button k at 120 + k * 420, so number 3 is at 1380.
    auto button = [&](int k, const std::string& name, const std::string& caption) {
        b.add(Kind::CommandButton, name, "Picture2", kX, 120 + k * 420, kBtnW, kButtonH).caption = caption;
    };
    // Easily confused with Command_genxin_ram on the RAM page, which lacks the second g. They are
    // two different buttons.
    button(0, "Command_gengxin_ram", "更新内存、下载数据");
    button(1, "Command_DAC_WRITE", "通信测试");
    button(2, "Command_eng", "ENG");
    button(3, "Command_uneng", "UNENG");
    // The 3V edition has a Command2 as well, but on the RAM page and with another caption, so each
    // edition has just one control of this name.
    if (!e.threeVolt()) button(4, "Command2", "读全部寄存器");
    // Uses place 5 in both editions, so place 4 is left empty where Command2 is absent.
    Row skin(b, "Picture2", kX, 120 + 5 * 420);
    skin.text("Text_PIFU", 1000, "0001");
    skin.button("Command1", "应用皮肤", 1340);
}

// ---------------------------------------------------------------------------
// Tab 3: the memory-image grid (hidden in this build).

void ramPage(FormBuilder& b, const board::Edition& e) {
    const std::string f = "Frame_ram";
    b.frame(f, "Picture3", "RAM", 120, 120, 8700, 7060);
    // The grid is 6240 high and the button row below is fixed at 6600, so the two stay apart only
    // while kFrameTop is at most 360.
    ControlSpec& grid = b.add(Kind::Grid, "MSFlexGrid2", f, kFramePad, kFrameTop, 8460, 6240);
    grid.rows = 17;
    grid.cols = 17;

    Row r(b, f, kFramePad, 6600);
    r.text("Text2", 700);
    r.button("Command_genxin_ram", "更新内存", 1100);
    r.button("Command_ram_bg", "更新表格", 1100);
    r.button("Command_ram_xuxiang", "更新选项", 1100);
    r.button("Command_ram_wr", "下载数据", 1100);
    r.button("Command_CRC", "CRC计算", 1100);

    b.add(Kind::CommandButton, "Command_test", "Picture3", 9000, 420, 1400, kButtonH).caption = "测试算法";
    if (e.threeVolt())
        b.add(Kind::CommandButton, "Command2", "Picture3", 9000, 900, 1400, kButtonH).caption = "OWISTART";
}

// ---------------------------------------------------------------------------
// Tab 4: the calibration history, the as-left check and the error chart.

void recordsPage(FormBuilder& b) {
    // The frame ends at 120 + 7300 = 7420 and the chart frame starts at 7560. Inside it the lines
    // run from the search row down to the verdict, each placed from the one above.
    const std::string f = "Frame_hist";
    b.frame(f, "Picture4", "校准历史", 120, 120, 7300, 7500);
    Row find(b, f, kFramePad, rowTop(0));
    find.label("Label_hist_id", "芯片ID:", captionWidth("芯片ID:"));
    find.text("Text_hist_id", 1300);
    find.button("Command_hist_find", "查询", 800);
    // Extra space sets the tolerance, a setting, apart from the search controls before it.
    find.skip(300);
    find.label("Label_hist_tol", "容差%FS:", captionWidth("容差%FS:"));
    find.text("Text_hist_tol", 800);
    // The list, then who is signed in (or signs in), then what is done
    // with the selected entry.
    const int listHeight = 5800 - kRowPitch;
    ControlSpec& list = b.add(Kind::Grid, "Grid_hist", f, kFramePad, rowTop(1), 7120, listHeight);
    // The list starts with a single row; the history entries are not part of the design.
    list.rows = 1;
    list.cols = 7;

    // The list gave up one row pitch for this line, so the actions row below lands at rowTop(1) +
    // 5800 + 120 whatever the pitch is. Making the list taller pushes all three lines down.
    const int signInTop = rowTop(1) + listHeight + 120;
    Row signIn(b, f, kFramePad, signInTop);
    signIn.label("Label_hist_operator", "用户", captionWidth("用户"));
    signIn.text("Text_hist_operator", 1000);
    signIn.label("Label_hist_password", "密码", captionWidth("密码"));
    signIn.text("Text_hist_password", 1000).secret = true;
    signIn.button("Command_hist_login", "登录", 700);
    signIn.button("Command_hist_logout", "退出", 700);
    signIn.combo("Combo_hist_role", 900);
    signIn.button("Command_hist_adduser", "添加用户", 1100);

    const int actionsTop = signInTop + kRowPitch;
    Row actions(b, f, kFramePad, actionsTop);
    actions.label("Label_hist_who", "未登录", 1700);
    actions.button("Command_hist_check", "出厂核验", 1300);
    actions.button("Command_hist_pdf", "生成报告", 1300);
    actions.button("Command_hist_csv", "导出CSV", 1300);
    // The verdict has a line to itself and starts blank; at 7000 wide it nearly fills the 7300
    // frame.
    Row verdict(b, f, kFramePad, actionsTop + kRowPitch);
    verdict.label("Label_hist_verdict", "", 7000);

    // Nothing is placed in this frame here; it only reserves the area for the chart.
    b.frame("Frame_hist_chart", "Picture4", "误差曲线", 7560, 120, 6900, 7500);
}

// Builds the whole window in an order that matters: the tab control first, then its five pages,
// then the contents that name those pages as parent. This keeps the FormSpec rule that containers
// come before their contents.
FormSpec buildFrmTest(const board::Edition& e) {
    FormBuilder b;

    ControlSpec& tabs = b.add(Kind::TabControl, "SSTab1", "", 0, 0, kClientW, 8235);
    // One caption for each page made by the loop below. A new tab needs an entry here, a higher
    // loop count and a function that fills its Picture page.
    tabs.items = {"调试器电流/电压表校准", "变送器校准(用户操作)", "高级功能", "功能验证1", "校准记录"};
    tabs.value = 1;  // the calibration page is selected
    tabs.cols = 2;   // tabs per row
    for (int t = 0; t < 5; ++t) {
        ControlSpec& page =
            b.add(Kind::Page, "Picture" + std::to_string(t), "SSTab1", kPageLeft, kPageTop, kPageW, kPageH);
        page.tabIndex = t;
        // Hidden pages are still built and keep their number, so the records page stays tab 4 and
        // the controls of tabs 2 and 3 can still be found by name.
        page.visible = t != 2 && t != 3;  // the engineering and RAM tabs stay hidden
    }

    ControlSpec& progress = b.add(Kind::ProgressBar, "ProgressBar", "", 0, 8265, kClientW, 240);
    progress.fontSize = 0;
    // The one entry gives the bar a single panel, blank at start.
    b.add(Kind::StatusBar, "StatusBar1", "", 0, 8535, kClientW, 330).items = {""};

    toolPage(b, e);
    calibrationPage(b, e);
    registerPage(b, e);
    ramPage(b, e);
    recordsPage(b);

    // Only the ADC timer has a period, 200 ms. The other two have 0 and do not tick until code
    // gives them an interval.
    b.timer("Timer_adc", 200);
    b.timer("Timer_VOT", 0);
    b.timer("Timer_amp", 0);

    // Right-button menu of the memory-image grid.
    ControlSpec& menu = b.add(Kind::PopupMenu, "Menu_caozuo", "", 0, 0, 0, 0);
    menu.caption = "选择操作方式";
    menu.visible = false;
    menu.fontSize = 0;
    // Both items name the menu as parent, so it has to be added before them. Like the menu they
    // have no geometry and no font, hence the zeros.
    for (auto [name, caption] : {std::pair{"Menu_byte_wr", "写此字节数据"}, std::pair{"Menu_byte_rd", "读此字节数据"}}) {
        ControlSpec& item = b.add(Kind::MenuItem, name, "Menu_caozuo", 0, 0, 0, 0);
        item.caption = caption;
        item.fontSize = 0;
    }

    const char* caption = e.threeVolt() ? "电路板校准软件  V1.04    3V专版20180504" : "电路板校准软件  V1.04";
    FormSpec form = b.finish("frmTest", caption, kClientW, kClientH);
    form.fixedBorder = true;  // opens maximized; never sized by dragging
    return form;
}

}  // namespace

// Both variants are built on the first call, whichever is asked for, and live for the whole run,
// so the reference may be kept. The argument only picks one: an edition that is not 3V gets the
// standard form, built from kStandardEdition and not from the object passed in.
const FormSpec& frmTestSpec(const board::Edition& edition) {
    static const FormSpec standard = buildFrmTest(board::kStandardEdition);
    static const FormSpec threeVolt = buildFrmTest(board::kThreeVoltEdition);
    return edition.threeVolt() ? threeVolt : standard;
}

}  // namespace rm::shell
