#include "shell/record_load.h"

#include <exception>
#include <string>

#include "controls/control_array.h"
#include "controls/controls.h"
#include "controls/window.h"

namespace rm::shell {

namespace {

// Runs one load step; a failing step is skipped.
template <class F>
void step(F&& load)
{
    try {
        load();
    } catch (const std::exception&) {
        // A missing control or a value its control cannot take: skipped.
    }
}

void textInto(const Record& r, FieldId f, ui::TextBox& box)
{
    if (auto v = r.text(f)) box.setText(*v);
}

void indexInto(const Record& r, FieldId f, ui::ComboBox& list)
{
    if (auto v = r.integer(f)) list.setListIndex(*v);
}

// Setting an option button to 1 by program raises its click, as the
// operator's choice does; setting it to 0 raises nothing.
void optionInto(const Record& r, FieldId f, ui::OptionButton& option)
{
    if (auto v = r.boolean(f)) {
        if (*v)
            option.click();
        else
            option.setValue(0);
    }
}

}  // namespace

void loadRecordIntoControls(const Record& r, ui::Window& w)
{
    auto box = [&w](const char* name) -> ui::TextBox& { return w.get<ui::TextBox>(name); };
    auto list = [&w](const char* name) -> ui::ComboBox& { return w.get<ui::ComboBox>(name); };
    auto member = [&w](const std::string& array, int i) -> ui::TextBox& { return w.array<ui::TextBox>(array)[i]; };

    step([&] { textInto(r, field("电压输出低"), box("Text_bs_vjl")); });
    step([&] { textInto(r, field("电压输出高"), box("Text_bs_vjh")); });
    step([&] { textInto(r, field("电流输出低"), box("Text_bs_ajl")); });
    step([&] { textInto(r, field("电流输出高"), box("Text_bs_ajh")); });

    step([&] { indexInto(r, field("温度点数"), list("Combo_jz_temnum")); });
    step([&] { indexInto(r, field("压力点数"), list("Combo_jz_ylnum")); });

    for (int i = 0; i <= 3; ++i) {
        step([&] { textInto(r, indexedField("压力标准值", i), member("Text_ds", i)); });
        step([&] { textInto(r, indexedField("P_ADC0_", i), member("Text_temp_0", i)); });
        step([&] { textInto(r, indexedField("P_ADC1_", i), member("Text_temp_1", i)); });
        step([&] { textInto(r, indexedField("P_ADC2_", i), member("Text_temp_2", i)); });
    }
    for (int i = 0; i <= 2; ++i) {
        step([&] { textInto(r, indexedField("温度标准值", i), member("Text_tem_sj", i)); });
        step([&] { textInto(r, indexedField("温度ADC", i), member("Text_tem_cj", i)); });
    }

    step([&] { optionInto(r, field("SENSOR_I"), w.get<ui::OptionButton>("Option_jl_a")); });
    step([&] { optionInto(r, field("SENSOR_V"), w.get<ui::OptionButton>("Option_jl_v")); });

    // Each selection raises the list's change, which carries it to the
    // list's mirror (and, for the clamp lists, into the clamp bytes).
    step([&] { indexInto(r, field("REF"), list("Combo_ref_set")); });
    step([&] { indexInto(r, field("IEXC1"), list("Combo_IEXC1_set")); });
    step([&] { indexInto(r, field("IEXC2"), list("Combo_IEXC2_set")); });
    step([&] { indexInto(r, field("P_PGA"), list("Combo_sp_pga")); });
    step([&] { indexInto(r, field("P_OSR"), list("Combo_odr_p_set")); });
    step([&] { indexInto(r, field("TEMP_SEL"), list("Combo_EXT_TEMP_set")); });
    step([&] { indexInto(r, field("T_PGA"), list("Combo_GAIN_T_set")); });
    step([&] { indexInto(r, field("T_OSR"), list("Combo_ODR_T_set")); });
    step([&] { indexInto(r, field("H_LAMP"), list("Combo_CLAMPH")); });
    step([&] { indexInto(r, field("L_LAMP"), list("Combo_CLAMPL")); });
}

std::optional<int> storedOutputType(const Record& record) { return record.integer(field("输出类型")); }

}  // namespace rm::shell
