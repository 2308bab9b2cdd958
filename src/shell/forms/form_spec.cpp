/*
 * Answers questions about the form tables: which windows an edition has, how a control is named by
 * key, and where a control is in a form. Forms are handed out as pointers to specs that live
 * elsewhere, so nothing here owns or copies one.
 */
#include "shell/forms/form_spec.h"

namespace rm::shell {

std::vector<const FormSpec*> formsOf(const board::Edition& edition) {
    // These pointers stay valid because the spec functions return static objects; the caller must
    // not delete them.
    std::vector<const FormSpec*> forms{&frmTestSpec(edition), &form1MorenSpec()};
    if (edition.hasRtd()) forms.push_back(&pt100Spec());
    return forms;
}

std::string controlKey(std::string_view name, int index) {
    std::string key(name);
    // Index 0 is already an array member: ("Text_ds", 0) gives "Text_ds(0)", while -1 gives the
    // bare name.
    if (index >= 0) key += "(" + std::to_string(index) + ")";
    return key;
}

std::string controlKey(const ControlSpec& control) { return controlKey(control.name, control.index); }

const ControlSpec* findControl(const FormSpec& form, std::string_view name, int index) {
    // The index must match too, so "Text_ds" with the default -1 finds nothing.
    for (const ControlSpec& c : form.controls)
        if (c.name == name && c.index == index) return &c;
    return nullptr;
}

bool hasGeometry(Kind kind) {
    // Window is excluded as well; its size is in FormSpec.
    return kind != Kind::Timer && kind != Kind::PopupMenu && kind != Kind::MenuItem && kind != Kind::Window;
}

bool isContainer(Kind kind) {
    return kind == Kind::Window || kind == Kind::TabControl || kind == Kind::Page || kind == Kind::Frame ||
           kind == Kind::PopupMenu;
}

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::Window: return "Window";
    case Kind::TabControl: return "TabControl";
    case Kind::Page: return "Page";
    case Kind::Frame: return "Frame";
    case Kind::CommandButton: return "CommandButton";
    case Kind::OptionButton: return "OptionButton";
    case Kind::CheckBox: return "CheckBox";
    case Kind::ComboBox: return "ComboBox";
    case Kind::TextBox: return "TextBox";
    case Kind::Label: return "Label";
    case Kind::Timer: return "Timer";
    case Kind::StatusBar: return "StatusBar";
    case Kind::ProgressBar: return "ProgressBar";
    case Kind::Grid: return "Grid";
    case Kind::PopupMenu: return "PopupMenu";
    case Kind::MenuItem: return "MenuItem";
    }
    return "?";
}

}  // namespace rm::shell
