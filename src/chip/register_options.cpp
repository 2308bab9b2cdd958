/*
 * Connects the option controls to their handlers and moves their values between controls, memory
 * image and chip. A download starts from the controls: they are encoded into the image, the grid
 * is redrawn, and the blocks are sent from the image; an unset list ends this before the grid is
 * touched. Clamp edits change only the image and reach the chip with a later write. Other workflow
 * steps call in through the RegisterWork interface the constructor provides. The handlers capture
 * this object, so it must live as long as the controls can fire.
 */
#include "chip/register_options.h"

#include <stdexcept>

#include "chip/option_lists.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::chip {

namespace {

using rm::ui::ComboBox;
using rm::ui::CommandButton;
namespace addr = workflow::addr;

constexpr std::uint8_t kBlockSize = 4;

}  // namespace

std::optional<std::string> signalRangeText(int referenceIndex, std::string_view gainText)
{
    // With index 0 and gain text "128" the result is 4 / 128 × 1000 = 31.25, shown as "±31.25mV";
    // with index 1 it is "±19.53mV". An unselected reference also counts as 2.5.
    const double gain = link::readNumber(gainText);
    // Written as a negation so that a NaN is turned away together with zero and negative gains.
    if (!(gain > 0)) return std::nullopt;
    const double reference = referenceIndex == 0 ? 4.0 : 2.5;
    return "±" + link::formatNumber(reference / gain * 1000.0, "0.00") + "mV";
}

const RegisterOptions::Profile& RegisterOptions::profileFor(const board::Edition& edition)
{
    // Static storage keeps the returned reference valid for as long as profile_ holds it.
    static constexpr Profile kStandard{.downloadsSysConfig2 = true};
    static constexpr Profile kThreeVolt{.downloadsSysConfig2 = false};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

RegisterOptions::RegisterOptions(const workflow::Context& ctx)
    : ctx_(ctx), profile_(profileFor(ctx.edition)), options_(ctx.window)
{
    auto& w = ctx.window;
    w.get<CommandButton>("Command_ram_xuxiang").onClick = [this] { decodeOptions(); };
    w.get<CommandButton>("Command_gengxin_ram").onClick = [this] { encodeOptionsAndDownload(); };
    w.get<CommandButton>("Command_eng").onClick = [this] { link::enterEngineering(ctx_.link()); };
    w.get<CommandButton>("Command_uneng").onClick = [this] { link::leaveEngineering(ctx_.link()); };
    options_.clampHigh.onChange = [this] { encodeClamp(true); };
    options_.clampLow.onChange = [this] { encodeClamp(false); };
    installMirrors();
    // Offered last, once the handlers and mirrors stand.
    ctx.links.provide(static_cast<workflow::RegisterWork&>(*this));
}

// Each side of a pair selects its index in the other. Setting the index
// that is already selected fires nothing, so a pair settles after one
// exchange. A twin that cannot take the index (not filled yet) keeps its own.
void RegisterOptions::installMirrors()
{
    auto& w = ctx_.window;
    auto copyIndex = [](ComboBox& from, ComboBox& to) {
        const int i = from.listIndex();
        // An index of -1 passes this test and goes on to setListIndex; if that refuses it, the
        // twin keeps its selection.
        if (i >= to.listCount()) return;
        try {
            to.setListIndex(i);
        } catch (const std::out_of_range&) {
        }
    };
    auto& temperatureLabel = w.get<rm::ui::Label>("Label_TADC");
    auto& rangeLabel = w.get<rm::ui::Label>("Label_input_mv");
    auto& reference = w.get<ComboBox>("Combo_ref_set");
    auto& gain = w.get<ComboBox>("Combo_sp_pga");
    // The captured references name controls in the window, not locals, so they hold after this
    // method returns. A gain text without a usable number leaves the old caption.
    auto rewriteRange = [&rangeLabel, &reference, &gain] {
        if (auto text = signalRangeText(reference.listIndex(), gain.text())) rangeLabel.setCaption(*text);
    };
    for (const ListMirror& m : listMirrors()) {
        ComboBox& list = w.get<ComboBox>(m.list);
        ComboBox& twin = w.get<ComboBox>(m.twin);
        // The effect hangs on the twin alone: a change in the engineering list gets there through
        // copyIndex, so either side updates the label.
        std::function<void()> twinEffect;
        if (m.twin == "Combo_sp_pga" || m.twin == "Combo_ref_set") {
            twinEffect = rewriteRange;
        } else if (m.twin == "Combo_EXT_TEMP_set") {
            twinEffect = [&temperatureLabel, &twin] { temperatureLabel.setCaption(twin.listIndex() == 0 ? "温度" : "桥压"); };
        }
        list.onChange = [copyIndex, &list, &twin] { copyIndex(list, twin); };
        twin.onChange = [copyIndex, &list, &twin, twinEffect] {
            copyIndex(twin, list);
            if (twinEffect) twinEffect();
        };
    }
}

void RegisterOptions::decodeOptions()
{
    // Qualified because the member of the same name hides the free function here.
    rm::chip::decodeOptions(ctx_.image(), options_, ctx_.links.targets().clampDisplayFactor());
    ctx_.links.scaling().showScaling(ctx_.image().offValue(), ctx_.image().scaleValue());
}

bool RegisterOptions::encodeOptionsAndDownload()
{
    if (!encodeOptions(ctx_.image(), options_)) {
        ctx_.status().setStatus(kStatusOptionsUnset);
        return false;
    }
    ctx_.links.memory().refreshGrid();
    download();
    return true;
}

// A clamp text that is no number or lies outside the list's range has no
// byte: the byte keeps its value.
void RegisterOptions::encodeClamp(bool high)
{
    const workflow::TargetQueries& targets = ctx_.links.targets();
    const auto factor = high ? targets.clampHighFactor() : targets.clampLowFactor();
    // Without a factor the text cannot be turned into a byte, so the image keeps the old clamp.
    if (!factor) return;
    const std::string& text = (high ? options_.clampHigh : options_.clampLow).text();
    const auto code = high ? clampHighCode(text, *factor) : clampLowCode(text, *factor);
    if (code) ctx_.image()[high ? addr::CLAMPH : addr::CLAMPL] = *code;
}

void RegisterOptions::rebuildClampLists(double factor, bool selectFirst)
{
    chip::rebuildClampLists(options_.clampHigh, options_.clampLow, factor);
    // Without selectFirst both lists stay unselected and the caller has to set an entry or a text.
    if (!selectFirst) return;
    options_.clampHigh.setListIndex(0);
    options_.clampLow.setListIndex(0);
}

void RegisterOptions::lowestLowClamp() { options_.clampLow.setListIndex(0); }

void RegisterOptions::setClampTexts(const std::string& high, const std::string& low)
{
    options_.clampHigh.setText(high);
    options_.clampLow.setText(low);
}

bool RegisterOptions::toggleInputSwap()
{
    ComboBox& swap = options_.list("INPUT_SWAP");
    // Index 0 becomes 1 and returns true; index 1, or no selection, becomes 0 and returns false.
    // Only the list changes, so the caller has to encode and download.
    const bool swapped = swap.listIndex() == 0;
    swap.setListIndex(swapped ? 1 : 0);
    return swapped;
}

// The list index is the byte; a list without a selection counts as its
// first entry.
std::uint8_t RegisterOptions::owiTimeout() const
{
    const int i = options_.list("quit_owi_cnt").listIndex();
    return static_cast<std::uint8_t>(i < 0 ? 0 : i);
}

void RegisterOptions::download()
{
    workflow::MemoryImage& image = ctx_.image();
    link::ToolLink& link = ctx_.link();
    // The chip is left stopped: nothing here restarts it, so a caller that needs conversions sets
    // RUN_MODE itself afterwards, as applySettings does.
    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    auto block = [&image, &link](std::uint8_t start) {
        image.write(link, start, kBlockSize);
        link::PC_COMMAND(link, link::readCommand(start, kBlockSize), kDownloadReadBackMs);
    };
    block(addr::SYS_CONFIG1);
    // This block runs past 0xA6, the last byte encodeOptions rebuilds, so 0xA7 and 0xA8 go out as
    // the image holds them.
    block(addr::PCH_CONFIG2);
    if (profile_.downloadsSysConfig2) block(addr::SYS_CONFIG2);
}

}  // namespace rm::chip
