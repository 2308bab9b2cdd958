#include "records/record_controls.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace rm::records {

namespace {

// Runs one load step; a value its control cannot take (a list index the
// list does not have) is skipped.
template <class F>
void step(F&& load)
{
    try {
        load();
    } catch (const std::out_of_range&) {
        // The stored value does not fit the control: the control keeps its own.
    }
}

// Every control the field table names is on the window: a missing one is a
// fault of the program, not of the record, and must not drop a field.
void requireControl(const FieldDescriptor& d, const ui::Window& w)
{
    const std::string name(d.control);
    bool found = false;
    switch (d.type) {
    case FieldType::Text:
        if (d.index >= 0) {
            const auto* array = w.findArray<ui::TextBox>(name);
            found = array && array->find(d.index) != nullptr;
        } else {
            found = dynamic_cast<ui::TextBox*>(w.find(name)) != nullptr;
        }
        break;
    case FieldType::Integer: found = dynamic_cast<ui::ComboBox*>(w.find(name)) != nullptr; break;
    case FieldType::Boolean: found = dynamic_cast<ui::OptionButton*>(w.find(name)) != nullptr; break;
    }
    if (!found) throw std::logic_error("record field " + std::string(d.name) + " names no control " + name);
}

ui::TextBox& textBoxOf(const FieldDescriptor& d, const ui::Window& w)
{
    return d.index >= 0 ? w.array<ui::TextBox>(std::string(d.control))[d.index] : w.get<ui::TextBox>(d.control);
}

// Setting an option button to 1 by program raises its click, as the
// operator's choice does; setting it to 0 raises nothing. Each list
// selection raises the list's change, which carries it to the list's
// mirror (and, for the clamp lists, into the clamp bytes); the point counts
// run the grid's count handlers before the grid's own texts are loaded.
void loadField(const Record& r, FieldId f, ui::Window& w)
{
    const FieldDescriptor& d = f.descriptor();
    switch (d.type) {
    case FieldType::Text:
        if (auto v = r.text(f)) textBoxOf(d, w).setText(*v);
        break;
    case FieldType::Integer:
        if (auto v = r.integer(f)) w.get<ui::ComboBox>(d.control).setListIndex(*v);
        break;
    case FieldType::Boolean:
        if (auto v = r.boolean(f)) {
            auto& option = w.get<ui::OptionButton>(d.control);
            if (*v)
                option.click();
            else
                option.setValue(0);
        }
        break;
    }
}

void readField(Record& r, FieldId f, const ui::Window& w)
{
    const FieldDescriptor& d = f.descriptor();
    switch (d.type) {
    case FieldType::Text: r.setText(f, textBoxOf(d, w).text()); break;
    case FieldType::Integer: r.setInteger(f, w.get<ui::ComboBox>(d.control).listIndex()); break;
    case FieldType::Boolean: r.setBoolean(f, w.get<ui::OptionButton>(d.control).value() != 0); break;
    }
}

}  // namespace

void requireRecordControls(const ui::Window& w)
{
    for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
        const FieldId f{i};
        if (!f.descriptor().control.empty()) requireControl(f.descriptor(), w);
    }
}

void loadRecordIntoControls(const Record& r, ui::Window& w)
{
    requireRecordControls(w);
    for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
        const FieldId f{i};
        if (f.descriptor().control.empty()) continue;
        step([&] { loadField(r, f, w); });
    }
}

Record recordFromControls(std::string id, const ui::Window& w)
{
    Record r{std::move(id)};
    for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
        const FieldId f{i};
        if (!f.descriptor().control.empty()) readField(r, f, w);
    }
    return r;
}

std::optional<int> storedOutputType(const Record& record) { return record.integer(field("输出类型")); }

}  // namespace rm::records
