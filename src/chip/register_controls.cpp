/*
 * Ties register fields to the window's controls in both directions. OptionControls looks up each
 * field's list or check box once, and decodeOptions and encodeOptions both walk that table, so
 * registerFields() decides the order in which controls change. The clamp boxes stand apart: they
 * are decoded as text and are not part of encodeOptions. The engineering lists have to be filled
 * before fillMainPageLists, which copies their entries.
 */
#include "chip/register_controls.h"

#include "chip/option_lists.h"

namespace rm::chip {

namespace {

using rm::ui::CheckBox;
using rm::ui::ComboBox;
using rm::ui::Window;

void fill(ComboBox& list, const std::vector<std::string>& entries)
{
    list.clear();
    for (const std::string& e : entries) list.addItem(e);
}

}  // namespace

void fillRegisterOptionLists(Window& window)
{
    for (std::string_view name : engineeringLists())
        fill(window.get<ComboBox>(name), engineeringEntries(name));
}

// Entry j is the text decodeOptions shows for clamp byte j, so index and byte agree as long as
// both use the same factor.
void rebuildClampLists(ComboBox& high, ComboBox& low, double fullScale)
{
    high.clear();
    low.clear();
    for (int j = 0; j < kClampEntries; ++j) {
        high.addItem(clampText(clampHighValue(j, fullScale)));
        low.addItem(clampText(clampLowValue(j, fullScale)));
    }
}

void rebuildClampLists(Window& window, double fullScale)
{
    rebuildClampLists(window.get<ComboBox>("Combo_CLAMPH"), window.get<ComboBox>("Combo_CLAMPL"), fullScale);
}

void fillClampAndOwiLists(Window& window)
{
    auto& high = window.get<ComboBox>("Combo_CLAMPH");
    auto& low = window.get<ComboBox>("Combo_CLAMPL");
    rebuildClampLists(high, low, kStartClampFactor);
    // The selection has to follow the rebuild, which leaves both lists without one.
    high.setListIndex(kStartClampHigh);
    low.setListIndex(kStartClampLow);

    auto& quit = window.get<ComboBox>("Combo_quit_owi_cnt");
    fill(quit, engineeringEntries("Combo_quit_owi_cnt"));
    quit.setListIndex(0);
}

void fillMainPageLists(Window& window, workflow::GainTable& gains)
{
    // The entries are copied once, as they stand now; a later refill of an engineering list does
    // not reach its copy.
    for (const ListCopy& c : mainPageCopies())
        fill(window.get<ComboBox>(c.list), window.get<ComboBox>(c.copyOf).items());
    for (std::string_view name : {"Combo_ref_set", "Combo_EXT_TEMP_set", "Combo_GAIN_T_set"})
        fill(window.get<ComboBox>(name), mainPageOwnEntries(name));

    const auto table = pressureGains();
    for (int i = 0; i < workflow::GainTable::kSize; ++i) {
        gains.gain[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(table[static_cast<std::size_t>(i)]);
        gains.listIndex[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    }

    // Selecting waits until the copied lists and the gain table are complete, so a change handler
    // it fires finds them filled.
    for (const ListCopy& c : mainPageCopies())
        if (c.firstSelected) window.get<ComboBox>(c.list).setListIndex(0);
    for (std::string_view name : {"Combo_jz_temnum", "Combo_jz_ylnum"}) {
        auto& counts = window.get<ComboBox>(name);
        fill(counts, mainPageOwnEntries(name));
        counts.setListIndex(0);
    }
}

OptionControls::OptionControls(Window& window)
    : clampHigh(window.get<ComboBox>("Combo_CLAMPH")),
      clampLow(window.get<ComboBox>("Combo_CLAMPL"))
{
    // Exactly one of the two pointers is set per entry; Status fields share the check box branch.
    // The table points at the field descriptions and the window's controls, so both must outlive
    // it.
    for (const workflow::RegisterField& f : workflow::registerFields()) {
        if (f.kind == workflow::FieldKind::List)
            fields.push_back({&f, &window.get<ComboBox>(f.control), nullptr});
        else
            fields.push_back({&f, nullptr, &window.get<CheckBox>(f.control)});
    }
}

ComboBox& OptionControls::list(std::string_view fieldName) const
{
    // A field of the right name but shown by a check box is passed over, so asking for it here
    // ends in the exception.
    for (const Bound& b : fields)
        if (b.field->name == fieldName && b.list) return *b.list;
    throw std::out_of_range("no list for field " + std::string(fieldName));
}

CheckBox& OptionControls::check(std::string_view fieldName) const
{
    for (const Bound& b : fields)
        if (b.field->name == fieldName && b.check) return *b.check;
    throw std::out_of_range("no check box for field " + std::string(fieldName));
}

void decodeOptions(const workflow::MemoryImage& image, OptionControls& controls, std::optional<double> clampFactor)
{
    bool clampsDone = false;
    auto decodeClamps = [&] {
        // Marked as done even without a factor, so the attempt is made once per decode.
        clampsDone = true;
        if (!clampFactor) return;
        // Set as text: a value that is no entry of the list is shown as it is.
        controls.clampHigh.setText(clampText(clampHighValue(image[workflow::addr::CLAMPH], *clampFactor)));
        controls.clampLow.setText(clampText(clampLowValue(image[workflow::addr::CLAMPL], *clampFactor)));
    };

    for (const OptionControls::Bound& b : controls.fields) {
        if (b.field->kind == workflow::FieldKind::Status && !clampsDone) decodeClamps();
        const unsigned code = image.field(*b.field);
        if (b.list) {
            // A list that was never filled keeps its selection.
            if (static_cast<int>(code) < b.list->listCount()) b.list->setListIndex(static_cast<int>(code));
        } else {
            b.check->setValue(static_cast<int>(code));
        }
    }
    // Reached with the clamps still open only if the table has no Status field.
    if (!clampsDone) decodeClamps();
}

bool encodeOptions(workflow::MemoryImage& image, const OptionControls& controls)
{
    // Starts from zero, so bits that no encoded field covers come out as 0. Working on a copy lets
    // a refusal halfway leave the image as it was.
    std::array<std::uint8_t, 256> rebuilt{};
    for (const OptionControls::Bound& b : controls.fields) {
        if (!b.field->encoded) continue;
        int code = 0;
        if (b.list) {
            code = b.list->listIndex();
            // An index beyond the field's codes is refused like a missing selection instead of
            // being cut to the field's width.
            if (code < 0 || code >= static_cast<int>(b.field->codes())) return false;
        } else {
            code = b.check->value() != 0 ? 1 : 0;
        }
        rebuilt[b.field->address] = workflow::withField(rebuilt[b.field->address], *b.field, static_cast<unsigned>(code));
    }
    for (int a = workflow::addr::SYS_CONFIG1; a <= workflow::addr::TCH_CONFIG; ++a)
        image[static_cast<std::uint8_t>(a)] = rebuilt[static_cast<std::size_t>(a)];
    return true;
}

}  // namespace rm::chip
