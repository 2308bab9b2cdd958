// The register controls: filling the option lists at start-up, and the
// conversion between the memory image and the controls ("更新选项" decodes
// the image into the controls, "更新内存、下载数据" encodes the controls
// back into the configuration bytes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/targets.h"
#include "workflow/memory_image.h"
#include "workflow/run_state.h"
#include "ui/ui.h"

namespace rm::chip {

// Start-up, step 5: the entries of every engineering-page option list.
void fillRegisterOptionLists(rm::ui::Window& window);

// Start-up, step 7: both clamp lists for the full-scale factor 24, entry 32
// of the high and entry 75 of the low list selected; the OWI time-out list
// with its first entry selected.
void fillClampAndOwiLists(rm::ui::Window& window);
inline constexpr double kStartClampFactor = board::kCurrentFullScale;
inline constexpr int kStartClampHigh = 32;  // 22.500
inline constexpr int kStartClampLow = 75;   // 3.516

// Start-up, step 8: the main-page twins (copies of the engineering lists
// filled in step 5), the reference, temperature-source and temperature-gain
// lists, the point-count lists (first entry selected), Combo_odr_p_set at
// its first entry, and the gain table.
void fillMainPageLists(rm::ui::Window& window, workflow::GainTable& gains);

// Empties both clamp lists and fills them for the full-scale factor; no
// entry is selected afterwards (the output target buttons call it).
void rebuildClampLists(rm::ui::ComboBox& high, rm::ui::ComboBox& low, double fullScale);
void rebuildClampLists(rm::ui::Window& window, double fullScale);

// The controls that show register fields, found by name once.
struct OptionControls {
    explicit OptionControls(rm::ui::Window& window);

    struct Bound {
        const workflow::RegisterField* field;
        rm::ui::ComboBox* list;   // FieldKind::List
        rm::ui::CheckBox* check;  // FieldKind::Check and FieldKind::Status
    };
    std::vector<Bound> fields;  // in registerFields() order
    rm::ui::ComboBox& clampHigh;
    rm::ui::ComboBox& clampLow;

    rm::ui::ComboBox& list(std::string_view fieldName) const;
    rm::ui::CheckBox& check(std::string_view fieldName) const;
};

// Memory image → controls, in the order of registerFields(), with the
// clamp texts between TCH_CONFIG and STATUS. The clamp texts are set only
// when a factor is given (a target is marked). Sends nothing.
void decodeOptions(const workflow::MemoryImage& image, OptionControls& controls, std::optional<double> clampFactor);

// Controls → bytes 0xA1..0xA6, each rebuilt whole. Refused (false, image
// untouched) while one of the encoded lists has no selection.
bool encodeOptions(workflow::MemoryImage& image, const OptionControls& controls);

}  // namespace rm::chip
