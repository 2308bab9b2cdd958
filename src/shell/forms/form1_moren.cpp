// The offline-defaults dialog Form1_moren: the debugging tool's stored
// offline targets (current and voltage: zero, mid, full).
#include <string>

#include "shell/forms/form_spec.h"
#include "shell/forms/layout_kit.h"

namespace rm::shell {
namespace {

using namespace kit;

// Places everything by hand in a client area of 6240 by 3300 twips: the two target frames span 120
// to 3060 and 3180 to 6120.
FormSpec buildForm1Moren() {
    FormBuilder b;

    ControlSpec& note = b.add(Kind::TextBox, "Text_tishi", "", 120, 120, 6000, 900);
    note.text =
        "这是脱机工具校准时的电流和电压设置页面。脱机工具以下面所列数\r\n"
        "据进行电流目标值校准。写入数据会被掉电保存。\r\n";
    note.multiLine = true;
    note.readOnly = true;

    // The key goes into each name: "ajz" gives Frame_ajz with Text1_ajz(0), (1) and (2) for zero,
    // mid and full, and labels of the same index.
    auto targets = [&](const std::string& key, const std::string& caption, int left) {
        const std::string f = "Frame_" + key;
        b.frame(f, "", caption, left, 1140, 2940, frameHeight(3));
        const char* kPoints[3] = {"零位:", "中点:", "满度:"};
        for (int i = 0; i < 3; ++i) {
            Row r(b, f, kFramePad, rowTop(i));
            r.label("Label_" + key, kPoints[i], 600, i);
            r.text("Text1_" + key, 1500, "", i);
        }
    };
    targets("ajz", "电流模式输出设置值(mA)", 120);
    targets("vjz", "电压模式输出设置值(V)", 3180);

    Row buttons(b, "", 3660, 2820);
    buttons.button("Command_rd", "读取", 1200);
    buttons.button("Command_wr", "写入", 1200);

    return b.finish("Form1_moren", "工具默认设置", 6240, 3300);
}

}  // namespace

// Built on the first call and kept for the whole run, so callers may hold its address, as formsOf
// does.
const FormSpec& form1MorenSpec() {
    static const FormSpec form = buildForm1Moren();
    return form;
}

}  // namespace rm::shell
