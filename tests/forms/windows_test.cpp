// The main window's structure, the edition differences, and the controls that
// the workflow code looks up by name, with their containers and texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "shell/forms/form_spec.h"
#include "shell/forms/layout_kit.h"

namespace rm::shell {
namespace {

// The lookup hands back a reference, and the loops below keep its address in pointer arrays, so
// the spec must live on after this call returns. Returning by value here would not even compile
// with the address-of expressions in those loops.
const FormSpec& standardMain() { return frmTestSpec(board::kStandardEdition); }
const FormSpec& threeVoltMain() { return frmTestSpec(board::kThreeVoltEdition); }

// Fetches a control that must exist. findControl gives a null pointer for an unknown name, and
// this turns it into an exception carrying the form name and the control key, so the running test
// fails with a readable message instead of dereferencing null. Tests that expect a control to be
// absent call findControl directly. The default index -1 means a single control; members of a
// control array need their index.
const ControlSpec& get(const FormSpec& form, const std::string& name, int index = -1) {
    const ControlSpec* c = findControl(form, name, index);
    if (c == nullptr) throw std::runtime_error(form.name + ": no control " + controlKey(name, index));
    return *c;
}

TEST(MainWindow, WindowTabsProgressAndStatusBar) {
    // Both editions go through the same checks, so a change to the window size, the tabs or the
    // bars has to be made in both specs.
    for (const FormSpec* f : {&standardMain(), &threeVoltMain()}) {
        EXPECT_EQ(f->name, "frmTest");
        EXPECT_EQ(f->clientWidth, 14700);
        EXPECT_EQ(f->clientHeight, 8865);

        const ControlSpec& tabs = get(*f, "SSTab1");
        EXPECT_EQ(tabs.kind, Kind::TabControl);
        // The whole list is compared, so the number of captions and their order count as well as
        // the wording. Positions are zero-based and agree with the Picture pages checked below.
        EXPECT_EQ(tabs.items, (std::vector<std::string>{"调试器电流/电压表校准", "变送器校准(用户操作)",
                                                         "高级功能", "功能验证1", "校准记录"}));
        // The value is a zero-based position in the caption list, so 1 selects the second caption,
        // whose page is Picture1.
        EXPECT_EQ(tabs.value, 1) << "the calibration page is selected";
        EXPECT_EQ(tabs.cols, 2) << "two tabs per row";
        // The bound matches the five captions above. Each page is found by its number, Picture0 to
        // Picture4, and must carry that same number as its tab index, so inserting a tab means
        // renumbering the pages behind it.
        for (int t = 0; t < 5; ++t) {
            const ControlSpec& page = get(*f, "Picture" + std::to_string(t));
            EXPECT_EQ(page.kind, Kind::Page);
            EXPECT_EQ(page.parent, "SSTab1");
            EXPECT_EQ(page.tabIndex, t);
            // Pages 0, 1 and 4 must be visible. Pages 2 and 3 still exist with all their controls,
            // because the workflow looks those up by name whether or not the operator can see
            // them.
            EXPECT_EQ(page.visible, t != 2 && t != 3) << "tabs 2 and 3 are hidden at start";
        }

        // Top to bottom: tab control, progress bar, status bar docked at the bottom.
        const ControlSpec& progress = get(*f, "ProgressBar");
        const ControlSpec& status = get(*f, "StatusBar1");
        EXPECT_EQ(progress.kind, Kind::ProgressBar);
        EXPECT_EQ(status.kind, Kind::StatusBar);
        EXPECT_EQ(status.items.size(), 1u) << "one text panel";
        // The two inequalities allow a gap between neighbours but no overlap.
        EXPECT_LE(tabs.top + tabs.height, progress.top);
        EXPECT_LE(progress.top + progress.height, status.top);
        // Here equality is required: the bar's lower edge must land exactly on the client height
        // of 8865 and its width must equal 14700, so resizing the window means moving the bar too.
        EXPECT_EQ(status.top + status.height, f->clientHeight);
        EXPECT_EQ(status.width, f->clientWidth);
    }
}

// Compares control widths with the text widths computed by the layout kit, so a longer caption or
// list entry fails here before it gets cut off on screen.
TEST(MainWindow, CaptionsAndRateEntriesFitTheirControls) {
    for (const rm::board::Edition* e : {&rm::board::kStandardEdition, &rm::board::kThreeVoltEdition}) {
        const FormSpec& f = rm::shell::frmTestSpec(*e);
        for (const char* name : {"Label_tem_sj", "Label_tem_cj", "Label_ds"}) {
            const ControlSpec& label = get(f, name);
            // The caption is read from the spec itself, so rewording a label is measured again
            // without touching this test. A wider label than needed passes.
            EXPECT_GE(label.width, rm::shell::kit::captionWidth(label.caption)) << name;
        }
        // The longest entry of the output-rate lists.
        for (const char* name : {"Combo_odr_p_set", "Combo_odr_p_shidi", "Combo_ODR_T_set", "Combo_odr_p", "Combo_ODR_T"})
            EXPECT_GE(get(f, name).width, rm::shell::kit::listWidth("10Hz(50/60Hz陷波器)")) << name;
    }
    // Pins the measure used above with one worked case: four characters at 180 each plus 60 give
    // 780. The arrow counts as much as a Chinese character here, and the count goes by characters,
    // not by encoded bytes.
    EXPECT_EQ(rm::shell::kit::captionWidth("温补点↓"), 4 * 180 + 60);
}

// The border flag belongs to the main window in both editions; the defaults dialog and the
// temperature window must leave it unset.
TEST(MainWindow, HasAFixedBorderAndTheOthersDoNot) {
    for (const rm::board::Edition* e : {&rm::board::kStandardEdition, &rm::board::kThreeVoltEdition})
        EXPECT_TRUE(rm::shell::frmTestSpec(*e).fixedBorder) << e->name;
    EXPECT_FALSE(rm::shell::form1MorenSpec().fixedBorder);
    EXPECT_FALSE(rm::shell::pt100Spec().fixedBorder);
}

TEST(MainWindow, StepFramesOnTheCalibrationPage) {
    struct Step {
        const char* frame;
        const char* caption;
    };
    // Rows follow the step number in the caption, which the frame names do not reveal: Frame_3 is
    // step 5 and Frame1 is step 6. The runs of blanks inside the captions are part of the
    // comparison.
    const Step kSteps[] = {
        {"Frame_com", "串口选择       第1步"},    {"Frame_2", "目标输出选择    第2步"},
        {"Frame_act", "连接变送器      第3步"},   {"Frame_dac", "DAC校准  第4步"},
        {"Frame_3", "传感器类型选择   第5步"},    {"Frame1", "温补校准设置      第6步"},
        {"Frame_4", "多点温度校准    第7步"},     {"Frame_js", "计算结果/下载数据  第8步"},
    };
    for (const FormSpec* f : {&standardMain(), &threeVoltMain()}) {
        for (const Step& s : kSteps) {
            const ControlSpec& frame = get(*f, s.frame);
            EXPECT_EQ(frame.kind, Kind::Frame) << s.frame;
            // Picture1 is the page of the tab that is selected at start, so all eight steps are in
            // view without changing tabs.
            EXPECT_EQ(frame.parent, "Picture1") << s.frame;
            EXPECT_EQ(frame.caption, s.caption) << s.frame;
            // The name is wrapped in a std::string because comparing two character pointers would
            // compare addresses, not text. For Frame_2 the expected value is false, for the other
            // seven rows true.
            EXPECT_EQ(frame.enabled, std::string(s.frame) != "Frame_2") << "only step 2 starts disabled";
        }
    }
}

// Lists the differences between the editions one by one, then counts the controls that the
// standard edition has and the 3V edition lacks.
TEST(MainWindow, EditionsDiffer) {
    const FormSpec& st = standardMain();
    const FormSpec& v3 = threeVoltMain();

    EXPECT_EQ(st.caption, "电路板校准软件  V1.04");
    EXPECT_EQ(v3.caption, "电路板校准软件  V1.04    3V专版20180504");

    // Presence is checked with get, which throws if the control is missing, and absence with
    // findControl, whose null result is the expected answer.
    const ControlSpec& juedui3 = get(v3, "Command_juedui_v3");
    EXPECT_EQ(juedui3.caption, "3V绝对");
    EXPECT_EQ(juedui3.parent, "Frame_2");
    EXPECT_EQ(findControl(st, "Command_juedui_v3"), nullptr);
    for (const char* rtd : {"Command_PT100", "Command_PT1000"}) {
        // The two RTD buttons sit in the same frame as the 3V button of the other edition, so
        // Frame_2 is where the output choices diverge.
        EXPECT_EQ(get(st, rtd).parent, "Frame_2");
        EXPECT_EQ(findControl(v3, rtd), nullptr) << rtd;
    }

    // The full-read test button sits on the engineering page; the 3V edition
    // has an OWISTART button on the RAM page instead.
    EXPECT_EQ(get(st, "Command2").parent, "Picture2");
    // The exact caption in the standard edition is left open; it just must not be the one the 3V
    // edition uses. Code that handles Command2 therefore has to know the edition, since one name
    // stands for two different buttons.
    EXPECT_NE(get(st, "Command2").caption, "OWISTART");
    EXPECT_EQ(get(v3, "Command2").parent, "Picture3");
    EXPECT_EQ(get(v3, "Command2").caption, "OWISTART");

    // The same text box exists in both editions and differs in its starting command alone.
    EXPECT_EQ(get(st, "Text_d_send").text, "SEND_ACT!");
    EXPECT_EQ(get(v3, "Text_d_send").text, "VER");

    // Nothing else differs in what the workflow looks up.
    size_t differing = 0;
    // Goes one way, from the standard edition to the 3V edition, by name and index.
    // Command_juedui_v3 is therefore not in the count, and neither is Command2, which both
    // editions have although on different pages.
    for (const ControlSpec& c : st.controls)
        if (findControl(v3, c.name, c.index) == nullptr) ++differing;
    // A new control added to the standard edition alone raises this number, so such a change has
    // to be recorded here on purpose.
    EXPECT_EQ(differing, 2u);  // Command_PT100, Command_PT1000
}

// Controls that the workflow finds by name. `index` -1 is a single control;
// otherwise members index .. index + count - 1 of a control array.
struct Required {
    const char* name;
    Kind kind;
    // Name of the direct container, not of the page further up. An empty string stands for a
    // control placed on the window itself.
    const char* parent;
    // Rows that give an index and a count must still fill this position, with nullptr if the
    // caption does not matter, because the fields are set by position.
    const char* caption = nullptr;  // nullptr: not checked
    int index = -1;
    // Works together with index: a row ending in 0, 4 covers members 0, 1, 2 and 3. It stays 1 for
    // a single control, where a larger count would just check the same control again.
    int count = 1;
};

// Checks a form against a table without stopping at the first problem. It calls findControl rather
// than get, so one run reports every missing or misplaced control. Controls that the form has and
// the table lacks are not reported.
void expectPresent(const FormSpec& form, const std::vector<Required>& table) {
    for (const Required& r : table) {
        for (int k = 0; k < r.count; ++k) {
            // A negative index stays -1 for the lookup; otherwise the members are counted up from
            // the start. Command_temp_cj with index 0 and count 3 looks up 0, 1 and 2, while the
            // row for Label4 with index 1 looks up just member 1.
            const int index = r.index < 0 ? -1 : r.index + k;
            const std::string key = controlKey(r.name, index);
            const ControlSpec* c = findControl(form, r.name, index);
            if (c == nullptr) {
                // Records the failure and goes on to the next member. The continue is needed
                // because the checks below read through the pointer.
                ADD_FAILURE() << form.name << ": missing " << key;
                continue;
            }
            EXPECT_EQ(c->kind, r.kind) << key;
            EXPECT_EQ(c->parent, r.parent) << key;
            // A null caption cannot be compared as text, so the row then checks kind and container
            // alone.
            if (r.caption != nullptr) {
                EXPECT_EQ(c->caption, r.caption) << key;
            }
        }
    }
}

// Short names that keep several table rows on one line. Kinds that occur rarely, such as timers,
// menus and the grid, are written out in full.
constexpr Kind B = Kind::CommandButton, T = Kind::TextBox, C = Kind::ComboBox, K = Kind::CheckBox,
               L = Kind::Label, F = Kind::Frame, O = Kind::OptionButton;

// Holds what both editions share. Controls that exist in one edition or change their container,
// such as Command_PT100, Command_juedui_v3 and Command2, are left out and checked in
// EditionsDiffer; a row for one of them would fail for one of the two windows. Where a row has no
// caption, the text is either empty of meaning for the lookup or checked elsewhere, so add one
// when the workflow depends on it.
const std::vector<Required> kMainWindow = {
    // Window level.
    {"SSTab1", Kind::TabControl, ""},
    {"ProgressBar", Kind::ProgressBar, ""},
    {"StatusBar1", Kind::StatusBar, ""},
    {"Timer_adc", Kind::Timer, ""},
    {"Timer_VOT", Kind::Timer, ""},
    {"Timer_amp", Kind::Timer, ""},
    {"Menu_caozuo", Kind::PopupMenu, "", "选择操作方式"},
    {"Menu_byte_wr", Kind::MenuItem, "Menu_caozuo", "写此字节数据"},
    {"Menu_byte_rd", Kind::MenuItem, "Menu_caozuo", "读此字节数据"},

    // Tab 0: tool meters, skins, single-command test.
    {"Frame_A_jz", F, "Picture0", "调试器内部电流表校准"},
    {"Frame_V_jz", F, "Picture0", "调试器内部电压表校准"},
    {"Text_A_ADC", T, "Frame_A_jz"}, {"Text_A_ADL", T, "Frame_A_jz"}, {"Text_A_ADH", T, "Frame_A_jz"},
    {"Text_A_DSL", T, "Frame_A_jz"}, {"Text_A_DSH", T, "Frame_A_jz"}, {"Text_A_ADP", T, "Frame_A_jz"},
    {"Text_V_ADC", T, "Frame_V_jz"}, {"Text_V_ADL", T, "Frame_V_jz"}, {"Text_V_ADH", T, "Frame_V_jz"},
    {"Text_V_DSL", T, "Frame_V_jz"}, {"Text_V_DSH", T, "Frame_V_jz"}, {"Text_V_ADP", T, "Frame_V_jz"},
    {"Command_A_qd", B, "Frame_A_jz", "全读"},      {"Command_V_qd", B, "Frame_V_jz", "全读"},
    {"Command_A_qx", B, "Frame_A_jz", "全写/保存"}, {"Command_V_qx", B, "Frame_V_jz", "全写/保存"},
    {"Command_A_wrL", B, "Frame_A_jz", "写入L"},    {"Command_V_wrL", B, "Frame_V_jz", "写入L"},
    {"Command_A_wrH", B, "Frame_A_jz", "写入H"},    {"Command_V_wrH", B, "Frame_V_jz", "写入H"},
    {"Command_A_wrDSL", B, "Frame_A_jz", "写入零位电流值"}, {"Command_V_wrDSL", B, "Frame_V_jz", "写入零位电流值"},
    {"Command_A_wrDSH", B, "Frame_A_jz", "写入满位电流值"}, {"Command_V_wrDSH", B, "Frame_V_jz", "写入满位电流值"},
    {"Command_A_cjL", B, "Frame_A_jz", "采集L"},    {"Command_V_cjL", B, "Frame_V_jz", "采集L"},
    {"Command_A_cjH", B, "Frame_A_jz", "采集H"},    {"Command_V_cjH", B, "Frame_V_jz", "采集H"},
    {"ComboBox_pifu", C, "Picture0"},
    {"Frame_dzl", F, "Picture0", "调试器单指令收发测试"},
    {"Text_d_send", T, "Frame_dzl"}, {"Text_d_recv", T, "Frame_dzl"},
    {"Command_d_send", B, "Frame_dzl", "发送指令"},

    // Tab 1, steps 1 to 4.
    {"Com", C, "Frame_com"},
    {"Command_LJ_EVM", B, "Frame_com", "连接RM38"},
    {"Command_find_com", B, "Frame_com", "找端口"},
    {"Command_juedui_v", B, "Frame_2", "5V绝对"}, {"Command_dianliu", B, "Frame_2", "电流"},
    {"Command_bili_v", B, "Frame_2", "5V比例"},  {"Command_10V", B, "Frame_2", "10V"},
    {"Text_bs_vjl", T, "Frame_2"}, {"Text_bs_vjh", T, "Frame_2"},
    {"Text_bs_ajl", T, "Frame_2"}, {"Text_bs_ajh", T, "Frame_2"},
    {"Command_JZ_SAVE", B, "Frame_2", "保存"}, {"Command_tuoji", B, "Frame_2", "脱机"},
    {"Command_WR_ACT", B, "Frame_act", "激活通信"}, {"Command_OWI_READ", B, "Frame_act", "全读数据"},
    {"Command_dac_jz", B, "Frame_dac", "DAC校准"},

    // Steps 5 and 6.
    {"Option_jl_a", O, "Frame_3", "恒流"}, {"Option_jl_v", O, "Frame_3", "恒压"},
    {"Label_IEXC1_set", L, "Frame_3", "恒流激励1:"}, {"Combo_IEXC1_set", C, "Frame_3"},
    {"Label_IEXC2_set", L, "Frame_3", "恒流激励2:"}, {"Combo_IEXC2_set", C, "Frame_3"},
    {"Label_ref_set", L, "Frame_3", "恒压激励:"},    {"Combo_ref_set", C, "Frame_3"},
    {"Command_sensor_tuijian", B, "Frame_3", "推荐值"},
    {"Combo_sp_pga", C, "Frame1"}, {"Label_input_mv", L, "Frame1"},
    {"Combo_odr_p_set", C, "Frame1"}, {"Combo_odr_p_shidi", C, "Frame1"}, {"Combo_ODR_T_set", C, "Frame1"},
    {"Combo_EXT_TEMP_set", C, "Frame1"}, {"Combo_GAIN_T_set", C, "Frame1"},
    {"Combo_CLAMPH", C, "Frame1"}, {"Combo_CLAMPL", C, "Frame1"},
    {"Combo_jz_ylnum", C, "Frame1"}, {"Combo_jz_temnum", C, "Frame1"},
    {"Command_autoset_pga", B, "Frame1", "自动增益"}, {"Command_set_ok", B, "Frame1", "应用设置"},
    {"Command_ZF", B, "Frame1", "正负切换"},

    // Step 7: the calibration grid.
    {"Text_ds", T, "Frame_4", nullptr, 0, 4},
    {"Text_tem_sj", T, "Frame_4", nullptr, 0, 4},
    {"Text_tem_cj", T, "Frame_4", nullptr, 0, 4},
    {"Text_temp_0", T, "Frame_4", nullptr, 0, 4},
    {"Text_temp_1", T, "Frame_4", nullptr, 0, 4},
    {"Text_temp_2", T, "Frame_4", nullptr, 0, 4},
    {"Command_temp_cj", B, "Frame_4", "采集", 0, 3},
    {"Command_padc_cj0", B, "Frame_4", "采集", 0, 4},
    {"Command_padc_cj1", B, "Frame_4", "采集", 0, 4},
    {"Command_padc_cj2", B, "Frame_4", "采集", 0, 4},
    {"Command_auto_wbds", B, "Frame_4", "均分压力"},

    // Step 8, meters, raw ADC values, range migration, backup.
    {"Command_XUJS", B, "Frame_js", "计算写入"},
    {"Command_BS_JZ_END", B, "Frame_js", "释放板卡"},
    {"Command_EEPROM_WR", B, "Frame_js", "数据固化"},
    {"Text_VOL", T, "Frame19"}, {"Text_AMP", T, "Frame19"},
    {"Text_PADC", T, "Frame_adc"}, {"Text_PADC_MV", T, "Frame_adc"},
    {"Text_TADC", T, "Frame_adc"}, {"Text_tADC_MV", T, "Frame_adc"},
    {"Label_TADC", L, "Frame_adc", "T:"},
    {"Frame_scale", F, "Picture1", "高级功能  量程迁移和缩放"},
    {"HP0", T, "Frame_scale"}, {"LP0", T, "Frame_scale"}, {"HP1", T, "Frame_scale"}, {"LP1", T, "Frame_scale"},
    {"Text_scale_off", T, "Frame_scale"}, {"Text_scale_s", T, "Frame_scale"},
    {"Text_scale_off_X", T, "Frame_scale"}, {"Text_scale_s_X", T, "Frame_scale"},
    {"Command_scale_read", B, "Frame_scale", "读取板卡数据"},
    {"Command_scal_en", B, "Frame_scale", "计算新数据"},
    {"Command_fac", B, "Frame_scale", "恢复初始状态"},
    {"Command_jmbf", B, "Picture1", "备份数据"}, {"Command_bf_rd", B, "Picture1", "读取备份"},

    // Tab 2: register engineering page.
    {"Frame_SYS_CONFIG1", F, "Picture2", "SYS_CONFIG1   0xA1"},
    {"Check_burount_en", K, "Frame_SYS_CONFIG1", "诊断电流使能"},
    {"Check_fault_on", K, "Frame_SYS_CONFIG1", "诊断错误，输出报警电流"},
    {"Combo_fault_lvl", C, "Frame_SYS_CONFIG1"}, {"Combo_OWI_AC_EN", C, "Frame_SYS_CONFIG1"},
    {"Combo_OWI_WINDOW", C, "Frame_SYS_CONFIG1"},
    {"Check_OWI_DIS", K, "Frame_SYS_CONFIG1", "OWI功能禁止"},
    {"Check_INT_EN", K, "Frame_SYS_CONFIG1", "数据中断使能"},
    {"Frame_SYS_CONFIG2", F, "Picture2", "SYS_CONFIG2 0XA2"},
    {"Check_JEFT_dis", K, "Frame_SYS_CONFIG2", "禁用外部JEFT"},
    {"Combo_JEFT_LVL", C, "Frame_SYS_CONFIG2"},
    {"Check_VREF_dis", K, "Frame_SYS_CONFIG2", "禁用内部参考电压"},
    {"Combo_ref_select", C, "Frame_SYS_CONFIG2"},
    {"Check_PWM_TADC", K, "Frame_SYS_CONFIG2", "非OWI模式下PWM方式输出TDATA"},
    {"Label_OUT_MODE", L, "Frame_SYS_CONFIG2", "B:2-1-0"},
    {"Combo_OUT_MODE", C, "Frame_SYS_CONFIG2"},
    {"Frame_CURRENT_EXC", F, "Picture2", "CURRENT_EXC  0XA3"},
    {"Combo_IEXC1", C, "Frame_CURRENT_EXC"}, {"Combo_IEXC2", C, "Frame_CURRENT_EXC"},
    {"Frame_PCH_CONFIG1", F, "Picture2", "PCH_CONFIG1   0XA4"},
    {"Combo_GAIN_P", C, "Frame_PCH_CONFIG1"}, {"Combo_odr_p", C, "Frame_PCH_CONFIG1"},
    {"Frame_PCH_CONFIG2", F, "Picture2", "PCH_CONFIG2   0XA5"},
    {"Combo_DAC_REF", C, "Frame_PCH_CONFIG2"},
    {"Check_CHOPING", K, "Frame_PCH_CONFIG2", "choppingsystem"},
    {"Combo_INPUT_SWAP", C, "Frame_PCH_CONFIG2"}, {"Combo_raw_p", C, "Frame_PCH_CONFIG2"},
    {"Frame_TCH_CONFIG", F, "Picture2", "TCH_CONFIG   0XA6"},
    {"Combo_EXT_TEMP", C, "Frame_TCH_CONFIG"}, {"Combo_GAIN_T", C, "Frame_TCH_CONFIG"},
    {"Combo_ODR_T", C, "Frame_TCH_CONFIG"}, {"Combo_RAW_T", C, "Frame_TCH_CONFIG"},
    {"Frame_CLAMP", F, "Picture2", "CLAMP  0XA7  0XA8"},
    {"Combo_GIG_GAIN", C, "Picture2"},
    {"Frame_STATUS", F, "Picture2", "只读STATUS   0x02"},
    {"Check_ERROR_CODE6", K, "Frame_STATUS", "VIP开路或者与VREF短路"},
    {"Check_ERROR_CODE5", K, "Frame_STATUS", "VIP与GND短路"},
    {"Check_ERROR_CODE4", K, "Frame_STATUS", "VIN开路或者与VREF短路"},
    {"Check_ERROR_CODE3", K, "Frame_STATUS", "VIN与GND短路"},
    {"Check_CRC_ERROR", K, "Frame_STATUS", "EEPROM加载时CRC错误"},
    {"Check_loading_end", K, "Frame_STATUS", "EEPROM加载结束"},
    {"Check_drdy", K, "Frame_STATUS", "新的ADC数据准备好了"},
    {"Frame_dac_test", F, "Picture2", "DAC测试"},
    {"Combo_quit_owi_cnt", C, "Frame_dac_test"}, {"Text_dac", T, "Frame_dac_test"},
    {"Text_dac_amp", T, "Frame_dac_test"}, {"Command_dac__wr", B, "Frame_dac_test", "DAC输出"},
    {"Command_gengxin_ram", B, "Picture2", "更新内存、下载数据"},
    {"Command_DAC_WRITE", B, "Picture2", "通信测试"},
    {"Command_eng", B, "Picture2", "ENG"}, {"Command_uneng", B, "Picture2", "UNENG"},
    {"Command1", B, "Picture2"}, {"Text_PIFU", T, "Picture2"},

    // Tab 3: the memory-image grid.
    {"Frame_ram", F, "Picture3", "RAM"},
    {"MSFlexGrid2", Kind::Grid, "Frame_ram"}, {"Text2", T, "Frame_ram"},
    {"Command_genxin_ram", B, "Frame_ram", "更新内存"}, {"Command_ram_bg", B, "Frame_ram", "更新表格"},
    {"Command_ram_xuxiang", B, "Frame_ram", "更新选项"}, {"Command_ram_wr", B, "Frame_ram", "下载数据"},
    {"Command_CRC", B, "Frame_ram", "CRC计算"}, {"Command_test", B, "Picture3", "测试算法"},
};

// One table serves both windows, so a row may be added just when its kind, container and caption
// hold in both editions.
TEST(RequiredControls, MainWindowOfBothEditions) {
    expectPresent(standardMain(), kMainWindow);
    expectPresent(threeVoltMain(), kMainWindow);
}

// The dialog has one group for current and one for voltage, built alike with three entries each.
// The table covers the structure, and the lines after it cover the texts and flags that a table
// row cannot express.
TEST(RequiredControls, OfflineDefaultsDialog) {
    const FormSpec& f = form1MorenSpec();
    EXPECT_EQ(f.caption, "工具默认设置");
    expectPresent(f, {
                         {"Text_tishi", T, ""},
                         {"Frame_ajz", F, "", "电流模式输出设置值(mA)"},
                         {"Frame_vjz", F, "", "电压模式输出设置值(V)"},
                         {"Text1_ajz", T, "Frame_ajz", nullptr, 0, 3},
                         {"Text1_vjz", T, "Frame_vjz", nullptr, 0, 3},
                         {"Command_rd", B, "", "读取"},
                         {"Command_wr", B, "", "写入"},
                     });
    // If the note is missing, the table check has already recorded it, and this call then ends the
    // test by throwing.
    const ControlSpec& note = get(f, "Text_tishi");
    EXPECT_TRUE(note.multiLine && note.readOnly);
    // The line breaks are carriage return plus line feed, with one in the middle of a sentence and
    // one at the end. Both belong to the stored text and must match exactly.
    EXPECT_EQ(note.text,
              "这是脱机工具校准时的电流和电压设置页面。脱机工具以下面所列数\r\n据进行电流目标值校准。写入数据会被掉电保存。\r\n");
    // Builds the array names Label_ajz and Label_vjz. In each, index 0 is the zero point, 1 the
    // middle and 2 the full scale, and both groups must keep that order.
    for (const char* key : {"ajz", "vjz"}) {
        const char* kPoints[3] = {"零位:", "中点:", "满度:"};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(get(f, std::string("Label_") + key, i).caption, kPoints[i]);
    }
}

// Names such as Command1, Text2 and Frame1 also occur in the main window with other roles, so a
// lookup means nothing without its form. The frames are nested here: Frame3 lies in Frame1, while
// Frame7 and Frame18 lie in Frame5. Label4 takes two rows because its members 0 and 1 sit in
// different frames.
TEST(RequiredControls, RtdWindow) {
    const FormSpec& f = pt100Spec();
    EXPECT_EQ(f.caption, "温度外挂");
    expectPresent(f, {
                         {"Frame8", F, "", "规格选择  步骤1"},
                         {"Option_MA", O, "Frame8", "电流输出"},
                         {"Option_VOUT", O, "Frame8", "电压输出"},
                         {"Frame2", F, "", "输出规格设置 步骤2"},
                         {"Text1", T, "Frame2", nullptr, 0, 2},
                         {"Text2", T, "Frame2", nullptr, 0, 2},
                         {"Label4", L, "Frame2", "mA", 0},
                         {"Frame1", F, "", "手动采集校准 步骤3"},
                         {"Textsd", T, "Frame1", nullptr, 0, 2},
                         {"Label4", L, "Frame1", nullptr, 1},
                         {"textadc", T, "Frame1", nullptr, 0, 2},
                         {"Command_jiaozhun", B, "Frame1", "基准校准(1)"},
                         {"Command1", B, "Frame1", "采集零位(2)"},
                         {"Command2", B, "Frame1", "采集满度(3)"},
                         {"Command3", B, "Frame1", "校准写入(4)"},
                         {"Label_live", L, "Frame1", "电流/电压               温度            电阻"},
                         {"Label7", L, "Frame1"},
                         {"Label8", L, "Frame1"},
                         {"Label9", L, "Frame1"},
                         {"Frame3", F, "Frame1", "电阻/温度互换 赠送"},
                         {"Text4_wd", T, "Frame3"},
                         {"Text3_dz", T, "Frame3"},
                         {"Command5", B, "Frame3", "转换为电阻"},
                         {"Command4", B, "Frame3", "转换为温度"},
                         {"Label12", L, "Frame3"},
                         {"Frame5", F, "", "11+信号发生器控制"},
                         {"Command_xh_search", B, "Frame5", "连接11+"},
                         {"Frame18", F, "Frame5", "11+室温"},
                         {"Text1_shiwen", T, "Frame18"},
                         {"Command_rd_11hjwd", B, "Frame18", "室温读取"},
                         {"Text_OHM", T, "Frame5"},
                         {"Command_ohm_wr", B, "Frame5", "输出电阻"},
                         {"Label11", L, "Frame5"},
                         {"Text_wd", T, "Frame5"},
                         {"Command6", B, "Frame5", "温度输出"},
                         {"Frame7", F, "Frame5", " 自动采集校准"},
                         {"Command_pt100_auto", B, "Frame7", "自动校准1"},
                         {"Command_JY", B, "Frame7", "自动检验2"},
                         {"Check_yz", K, "Frame7", "校准后验证"},
                         {"Label_ok", L, "Frame7"},
                         {"StatusBar1", Kind::StatusBar, ""},
                         {"Timer_shiwen", Kind::Timer, ""},
                     });
    EXPECT_EQ(get(f, "StatusBar1").items.size(), 2u) << "messages in panel 1, the port in panel 2";
    EXPECT_EQ(get(f, "Check_yz").value, 1) << "verification is checked at start";
    EXPECT_EQ(get(f, "Timer_shiwen").interval, 500);
    // The interval is preset, but the timer must not run until something enables it.
    EXPECT_FALSE(get(f, "Timer_shiwen").enabled);
    // Compares the two captions with each other, not with a fixed text, so the unit may change as
    // long as both labels change together.
    EXPECT_EQ(get(f, "Label12").caption, get(f, "Label11").caption) << "the converter's unit mirrors Label11";
}

// Tooltips are compared word for word, so even a small wording change in a spec has to be repeated
// here.
TEST(DesignValues, ToolTips) {
    struct Tip {
        const FormSpec* form;
        const char* name;
        // Array members carry their own tips: Textsd 0 describes the zero resistance and Textsd 1
        // the full-scale one. Single controls use -1.
        int index;
        const char* tip;
    };
    const FormSpec* m = &standardMain();
    const FormSpec* p = &pt100Spec();
    const Tip kTips[] = {
        {m, "Command_LJ_EVM", -1, "搜索端口，自动连接调试工具。"},
        {m, "Command_JZ_SAVE", -1, "保存当前电压电流数据。"},
        {m, "Command_tuoji", -1, "脱机参数设置"},
        {m, "Command_WR_ACT", -1, "激活通信连接以后按钮变绿，表示通信畅通。"},
        {m, "Command_OWI_READ", -1, "读取板卡内部所有设置数据。"},
        {m, "Command_dac_jz", -1,
         "每一个板卡只需要做一次校准即可，这是板卡的基础电流校准。校准完并没有保存数据，在烧写EEPROM之后才会保存。"},
        {m, "Command_autoset_pga", -1, "将压力加压到最大压力，点击此按钮自动测试信号并设置好片内PGA增益值。"},
        {m, "Command_ZF", -1, "输入信号的正负切换，如果采集的数据为反值，请切换输入极性。"},
        {m, "Command_XUJS", -1, "计算并下载软件以后校准才结束了"},
        {m, "Command_BS_JZ_END", -1, "如果中途想释放变送器，点击此按钮"},
        {m, "Command_EEPROM_WR", -1, "当前参数固话到板卡EEPROM中。"},
        {m, "Command_jmbf", -1, "备份本次数据以后打开软件默认的就是此次数据"},
        {p, "Command_jiaozhun", -1, "第一步，激活办卡并进行DAC校准，且进入ADC采集模式"},
        {p, "Command1", -1, "在采集模式下采集零点电阻的ADC值"},
        {p, "Command2", -1, "采集模式下采集满度电阻ADC值"},
        {p, "Command3", -1, "执行校准计算并写入校准数据，校准完毕。"},
        {p, "Command_pt100_auto", -1, "软件驱动调试器和信号发生器来校准整个变送器"},
        {p, "Command_JY", -1, "自动验证精度卡在+-0.1%FS范围内。超出会提示错误。"},
        {p, "Textsd", 0, "软件根据温度量程自动计算出来的电阻值零位电阻"},
        {p, "Textsd", 1, "软件根据温度量程自动计算出来的电阻值满位电阻"},
        {p, "Text1", 0, "当前浇筑你的变送器的量程零点"},
        {p, "Text1", 1, "当前校准的变送器的量程满度"},
        {p, "Text2", 0, "零点对应的输出值"},
        {p, "Text2", 1, "满度对应的输出值"},
    };
    // A wrong tip is recorded and the loop goes on, but a missing control makes get throw and
    // leaves the remaining rows unchecked.
    for (const Tip& t : kTips) EXPECT_EQ(get(*t.form, t.name, t.index).toolTip, t.tip) << controlKey(t.name, t.index);
}

// Checks the state the windows open with, which the tables above do not cover: starting texts,
// visibility, grid size and timer settings.
TEST(DesignValues, TextsVisibilityAndTimers) {
    const FormSpec& m = standardMain();
    // One entry for each member of the array, including the hidden fourth one, which repeats the
    // 85 of the third.
    const char* kTemSj[4] = {"-20", "25", "85", "85"};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(get(m, "Text_tem_sj", r).text, kTemSj[r]);
        // Just the first row starts with a value; the rows with index 1 to 3 must be empty.
        EXPECT_EQ(get(m, "Text_tem_cj", r).text, r == 0 ? "25" : "");
        // Index 3 lies outside the rows the operator sees.
        EXPECT_EQ(get(m, "Text_tem_sj", r).visible, r < 3);
        EXPECT_EQ(get(m, "Text_tem_cj", r).visible, r < 3);
    }
    // Values are compared as text, so the decimals count: 20 or 20.0 would fail even though the
    // number is the same.
    EXPECT_EQ(get(m, "HP0").text, "20.000");
    EXPECT_EQ(get(m, "LP0").text, "4.000");
    EXPECT_EQ(get(m, "Text_PIFU").text, "0001");
    EXPECT_EQ(get(m, "MSFlexGrid2").rows, 17);
    EXPECT_EQ(get(m, "MSFlexGrid2").cols, 17);

    // These controls must exist although they are hidden; all four are also in the required table,
    // which does not look at visibility.
    for (const char* hidden : {"Command_find_com", "Command_auto_wbds", "Command_EEPROM_WR", "Frame_dzl"})
        EXPECT_FALSE(get(m, hidden).visible) << hidden;
    // The flag is checked on the frame, not on the check boxes inside it.
    EXPECT_FALSE(get(m, "Frame_STATUS").enabled) << "the status boxes only display";

    EXPECT_EQ(get(m, "Timer_adc").interval, 200);
    // None of the three timers may be enabled in the design, so each stays idle until code starts
    // it.
    for (const char* t : {"Timer_adc", "Timer_VOT", "Timer_amp"}) EXPECT_FALSE(get(m, t).enabled) << t;
    EXPECT_EQ(get(m, "Timer_VOT").interval, 0) << "the meter timers get their interval from the first read";

    const FormSpec& p = pt100Spec();
    // Text1 holds the temperature range and Text2 the matching outputs, paired by index: 0 goes
    // with 4 and 100 goes with 20. Changing one default without its partner alters the starting
    // scale.
    EXPECT_EQ(get(p, "Text1", 0).text, "0");
    EXPECT_EQ(get(p, "Text1", 1).text, "100");
    EXPECT_EQ(get(p, "Text2", 0).text, "4");
    EXPECT_EQ(get(p, "Text2", 1).text, "20");
    EXPECT_EQ(get(p, "Text_OHM").text, "100.00");
    EXPECT_EQ(get(p, "Text_wd").text, "100.00");
}

}  // namespace
}  // namespace rm::shell
