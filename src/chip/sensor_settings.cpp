/*
 * Carries out three operator steps: recommending an excitation, applying the settings and finding
 * the pressure gain. Each selects list entries, has RegisterWork encode and download them, and the
 * last two then write compensation registers directly. Encoding rebuilds the configuration bytes
 * from the controls, so a bit set only in the image lasts until the next encoding; direct changes
 * that must stay come after it. Auto gain measures at gain 1, selects a gain and finishes by
 * running the apply step. Differences between the editions sit in a Profile chosen once at
 * construction.
 */
#include "chip/sensor_settings.h"

#include <cmath>
#include <cstdlib>

#include "board/registers.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "workflow/chip_checks.h"

namespace rm::chip {

namespace {

using rm::ui::CheckBox;
using rm::ui::ComboBox;
using rm::ui::CommandButton;
using workflow::Step;
using board::Target;
namespace addr = workflow::addr;

// Held as a double so that dividing a measured word by it, or it by a word, keeps the fraction.
constexpr double kFullScaleWord = board::kFullCode;
constexpr double kAdcReferenceVolts = 4.0;

// Option list indexes of the recommended excitation.
constexpr int kCurrentsDisabled = 0;     // "禁用"
// These numbers are positions in the option lists, so reordering the entries of a list changes
// what is recommended without any error.
constexpr int kCurrent50uA = 1;
constexpr int kCurrent250uA = 5;
constexpr int kCurrent400uA = 8;
constexpr int kCurrentExternal = 15;     // IEXC1 "750uA", IEXC2 "外置电阻产生IEXC1"
constexpr int kReference4V = 0;          // "VREFP输出4.0V"
constexpr int kReference2V5 = 1;         // "VREFP输出2.5V"
constexpr int kJfet5V = 0;               // "VDD=5.0V"
constexpr int kDacReferenceRatio = 3;    // "VDD比例方式"
constexpr int kDacReference3V3 = 1;      // "3.3V"

// The RTD clamps (the rate, gain and currents are the board's presets).
constexpr const char* kRtdClampHigh = "22.5";
// The same pair as the start-up entries for factor 24, 22.500 and 3.516, but set as text, so no
// list position is needed.
constexpr const char* kRtdClampLow = "3.516";

// Bit 5 of SYS_CONFIG2. It is only ever ORed in here; clearing it is left to the encoding of its
// check box.
constexpr std::uint8_t kVrefDisabled = 0x20;
constexpr std::uint8_t kRawPadcStored = 0x01;
constexpr std::uint8_t kKeepUpperA5 = 0xC7;  // bits 5..3 cleared

// Each row gives the bits of PCH_CONFIG2 to keep and to set, whether that byte and SYS_CONFIG2 are
// sent, and the bits to set in the latter. A keep mask of 0x3F clears the top two bits, while 0xFF
// leaves them for the set mask to add to. The Volt10 row changes and sends nothing.
constexpr SensorSettings::DacReference kStandardDacReferences[] = {
    {Target::Current, 0x3F, 0x00, true, true, 0x00},
    {Target::Pt100, 0x3F, 0x00, true, true, kVrefDisabled},
    {Target::Pt1000, 0x3F, 0x00, true, true, kVrefDisabled},
    {Target::Absolute5V, 0x3F, 0x00, true, false, 0x00},
    {Target::Ratio5V, 0xFF, 0xC0, true, false, 0x00},
    {Target::Volt10, 0xFF, 0x00, false, false, 0x00},
};

// There are no PT100 or PT1000 rows, so setDacReference does nothing for those targets in this
// edition. For Absolute3V a byte of 0xC5 becomes 0xC5 & 0x3F | 0x40 = 0x45.
constexpr SensorSettings::DacReference kThreeVoltDacReferences[] = {
    {Target::Current, 0x3F, 0x00, true, false, 0x00},
    {Target::Absolute5V, 0x3F, 0x00, true, false, 0x00},
    {Target::Absolute3V, 0x3F, 0x40, true, false, 0x00},
    {Target::Ratio5V, 0xFF, 0xC0, true, false, 0x00},
    {Target::Volt10, 0xFF, 0x00, false, false, 0x00},
};

// OFFSET (read back), PRE_OFFSET and PRE_GAIN to 0: the input reaches the
// compensation uncorrected.
void clearInputCorrection(workflow::MemoryImage& image, link::ToolLink& link)
{
    // Both callers stop the chip first, and the caller also starts it again.
    image[addr::OFFSET] = 0;
    image[addr::OFFSET + 1] = 0;
    image.write(link, addr::OFFSET, 2);
    link::PC_COMMAND(link, link::readCommand(addr::OFFSET, 2), kSettingsReadBackMs);
    image.setU24(addr::PRE_OFFSET, 0);
    image.setU16(addr::PRE_GAIN, 0);
    // The 24-bit and the 16-bit value make five bytes, sent as a block of four and then the low
    // end of PRE_GAIN on its own.
    image.write(link, addr::PRE_OFFSET, 4);
    image.write(link, addr::PRE_GAIN + 1);
}

}  // namespace

// Picks the first gain that lifts the word above half of full scale. A word at a tenth of full
// scale gives r = 0.5 / 0.1 = 5, so the first gain greater than 5 is taken; if that is 8, the
// signal lands at 80 %. This relies on the table rising, since a later gain is not compared. The
// sign of d plays no part. Nothing is returned for 0 or when even the largest gain is too small.
std::optional<int> gainIndexFor(std::int32_t d, const workflow::GainTable& gains)
{
    if (d == 0) return std::nullopt;
    const double r = std::fabs(0.5 * kFullScaleWord / d);
    for (int i = 0; i < workflow::GainTable::kSize; ++i)
        if (gains.gain[static_cast<std::size_t>(i)] > r) return i;
    return std::nullopt;
}

const SensorSettings::Profile& SensorSettings::profileFor(const board::Edition& edition)
{
    // Static, because profile_ keeps a reference for the life of the object. The method pointer
    // lets recommend() run either edition's choice without asking which one it is.
    static const Profile kStandard{.stopsPollFirst = true,
                                   .rtdPresets = true,
                                   .fieldRateIndex = kRateFieldStandard,
                                   .dacReferences = kStandardDacReferences,
                                   .readsBackVrefForPt100 = true,
                                   .pausesBeforeStart = true,
                                   .decodesAfterStart = false,
                                   .recommendExcitation = &SensorSettings::recommendStandard};
    static const Profile kThreeVolt{.stopsPollFirst = false,
                                    .rtdPresets = false,
                                    .fieldRateIndex = kRateFieldThreeVolt,
                                    .dacReferences = kThreeVoltDacReferences,
                                    .readsBackVrefForPt100 = false,
                                    .pausesBeforeStart = false,
                                    .decodesAfterStart = true,
                                    .recommendExcitation = &SensorSettings::recommendThreeVolt};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

SensorSettings::SensorSettings(const workflow::Context& ctx)
    : ctx_(ctx),
      profile_(profileFor(ctx.edition)),
      applyButton_(ctx.window.get<CommandButton>("Command_set_ok")),
      gainButton_(ctx.window.get<CommandButton>("Command_autoset_pga"))
{
    auto& w = ctx.window;
    w.get<rm::ui::OptionButton>("Option_jl_a").onClick = [this] { showExcitation(true); };
    w.get<rm::ui::OptionButton>("Option_jl_v").onClick = [this] { showExcitation(false); };
    // The buttons drop the Outcome; it is there for code that runs these steps itself.
    w.get<CommandButton>("Command_sensor_tuijian").onClick = [this] { (void)recommend(); };
    applyButton_.onClick = [this] { (void)applySettings(); };
    gainButton_.onClick = [this] { (void)autoGain(); };
    // The object serves two interfaces, and each cast selects the one being provided.
    ctx.links.provide(static_cast<workflow::SettingsApplication&>(*this));
    ctx.links.provide(static_cast<workflow::SensorPresets&>(*this));
}

bool SensorSettings::marked(Target target) const { return ctx_.state.target.marked(target); }

ComboBox& SensorSettings::list(const char* name) const { return ctx_.window.get<ComboBox>(name); }

// ---------------------------------------------------------------------------
// Excitation

void SensorSettings::showExcitation(bool constantCurrent)
{
    // The current lists and the reference list exclude each other: one group is enabled as the
    // other is disabled. The sensor type frame is opened for constant current and is not closed
    // again for constant voltage.
    auto& w = ctx_.window;
    for (const char* name : {"Label_IEXC1_set", "Label_IEXC2_set", "Combo_IEXC1_set", "Combo_IEXC2_set"})
        w.get<rm::ui::Control>(name).setEnabled(constantCurrent);
    for (const char* name : {"Label_ref_set", "Combo_ref_set"}) w.get<rm::ui::Control>(name).setEnabled(!constantCurrent);
    if (constantCurrent) enableSensorType();
}

void SensorSettings::enableSensorType() { ctx_.window.get<rm::ui::Control>("Frame_3").setEnabled(true); }

// Moves list selections only; the chip sees them when the caller encodes and downloads.
void SensorSettings::referenceSettings(int referenceSelect, int jfetLevel, int dacReference)
{
    list("Combo_ref_select").setListIndex(referenceSelect);
    list("Combo_JEFT_LVL").setListIndex(jfetLevel);
    list("Combo_DAC_REF").setListIndex(dacReference);
}

void SensorSettings::currents(int iexc1, int iexc2)
{
    list("Combo_IEXC1_set").setListIndex(iexc1);
    list("Combo_IEXC2_set").setListIndex(iexc2);
}

workflow::Outcome SensorSettings::recommend()
{
    // Both checks come before any list is touched, so a refusal leaves the controls as they were.
    if (!ctx_.links.targets().anyTargetMarked()) {
        ctx_.messages().message(kMessageChooseMode);
        return workflow::Outcome::failed(kMessageChooseMode);
    }
    const bool constantCurrent = ctx_.window.get<rm::ui::OptionButton>("Option_jl_a").value() != 0;
    const bool constantVoltage = ctx_.window.get<rm::ui::OptionButton>("Option_jl_v").value() != 0;
    if (!constantCurrent && !constantVoltage) {
        ctx_.messages().message(kMessageNoExcitation);
        return workflow::Outcome::failed(kMessageNoExcitation);
    }
    (this->*profile_.recommendExcitation)(constantCurrent);
    // The encoding has already put its reason in the status line, so this failure is returned
    // without a second announcement. The recommended entries stay selected.
    if (!ctx_.links.registers().encodeOptionsAndDownload())
        return workflow::Outcome::failedSilently(kMessageOptionsNotDownloaded);
    return workflow::Outcome::done();
}

workflow::Outcome SensorSettings::recommend(bool constantCurrent)
{
    // A click rather than a set value, so the button's handler also enables the matching controls
    // before recommend() reads which button is on.
    ctx_.window.get<rm::ui::OptionButton>(constantCurrent ? "Option_jl_a" : "Option_jl_v").click();
    return recommend();
}

void SensorSettings::recommendStandard(bool constantCurrent)
{
    // Constant current has a recommendation for PT100, PT1000 and the current output; for other
    // targets the lists stay as they are and recommend() downloads them so.
    if (constantCurrent) {
        if (marked(Target::Pt100)) {
            currents(kCurrent250uA, kCurrent250uA);
            referenceSettings(kReference4V, kJfet5V, kDacReferenceRatio);
        } else if (marked(Target::Pt1000)) {
            currents(kCurrent50uA, kCurrent50uA);
            referenceSettings(kReference4V, kJfet5V, kDacReferenceRatio);
        } else if (marked(Target::Current)) {
            referenceSettings(kReference4V, kJfet5V, kDacReferenceRatio);
            currents(kCurrentExternal, kCurrentExternal);
        }
        return;
    }
    // For constant voltage the JFET level and the DAC reference keep their present selection.
    list("Combo_ref_select").setListIndex(kReference4V);
    currents(kCurrentsDisabled, kCurrentsDisabled);
}

void SensorSettings::recommendThreeVolt(bool constantCurrent)
{
    if (constantCurrent) {
        currents(kCurrentExternal, kCurrentExternal);
        referenceSettings(kReference4V, kJfet5V, kDacReferenceRatio);
    } else {
        list("Combo_ref_select").setListIndex(kReference4V);
        currents(kCurrentsDisabled, kCurrentsDisabled);
    }
    // Has to come last: it replaces every selection made above, whichever excitation was chosen.
    // Absolute3V therefore ends at the 2.5 V reference with 400 uA on IEXC1 and IEXC2 off, even
    // after a constant voltage choice.
    if (marked(Target::Absolute3V)) {
        list("Combo_ref_select").setListIndex(kReference2V5);
        currents(kCurrent400uA, kCurrentsDisabled);
        list("Combo_JEFT_LVL").setListIndex(kJfet5V);
        list("Combo_DAC_REF").setListIndex(kDacReference3V3);
    }
}

// ---------------------------------------------------------------------------
// "应用设置"

// SYS_CONFIG2 from its controls, as the encoding builds it; a list without
// a selection keeps its field's bits.
void SensorSettings::rebuildSysConfig2()
{
    // Works on the image alone and sends nothing. Unlike encodeOptions it changes the byte field
    // by field, so bits outside the encoded fields survive and one unset list does not stop the
    // others.
    workflow::MemoryImage& image = ctx_.image();
    for (const workflow::RegisterField& f : workflow::registerFields()) {
        if (f.address != addr::SYS_CONFIG2 || !f.encoded) continue;
        int code = 0;
        if (f.kind == workflow::FieldKind::List) {
            code = ctx_.window.get<ComboBox>(f.control).listIndex();
            if (code < 0 || code >= static_cast<int>(f.codes())) continue;
        } else {
            code = ctx_.window.get<CheckBox>(f.control).value() != 0 ? 1 : 0;
        }
        image.setField(f, static_cast<unsigned>(code));
    }
}

void SensorSettings::writeRtdPresets(const board::RtdPresets& presets)
{
    // Sets the four lists and nothing else; rtdPresets also sets the clamps, VREF_dis and
    // SYS_CONFIG2 in the image.
    list("Combo_odr_p_set").setListIndex(presets.rate);
    list("Combo_GAIN_P").setListIndex(presets.gain);
    list("Combo_IEXC1").setListIndex(presets.current);
    list("Combo_IEXC2").setListIndex(presets.current);
}

void SensorSettings::fieldRateFromSetRate()
{
    // The index is carried over, not the text, so both lists must hold the same rates in the same
    // order.
    list("Combo_odr_p_shidi").setListIndex(list("Combo_odr_p_set").listIndex());
}

void SensorSettings::rtdPresets(const board::RtdPresets& presets)
{
    list("Combo_odr_p_set").setListIndex(presets.rate);
    // Waiting events run here, between the rate and the remaining presets, so their handlers can
    // see a half-set page.
    ctx_.window.loop().yield();
    list("Combo_GAIN_P").setListIndex(presets.gain);
    list("Combo_IEXC1").setListIndex(presets.current);
    list("Combo_IEXC2").setListIndex(presets.current);
    ctx_.links.registers().setClampTexts(kRtdClampHigh, kRtdClampLow);
    // Must precede the rebuild, which reads this check box to set the bit in the image.
    ctx_.window.get<CheckBox>("Check_VREF_dis").setValue(1);
    rebuildSysConfig2();
}

void SensorSettings::setDacReference()
{
    workflow::MemoryImage& image = ctx_.image();
    link::ToolLink& link = ctx_.link();
    // The first marked row decides and ends the search, so at most one target's settings are
    // applied.
    for (const DacReference& row : profile_.dacReferences) {
        if (!marked(row.target)) continue;
        // With the Ratio5V row 0x05 becomes 0x05 & 0xFF | 0xC0 = 0xC5; with the Current row 0xC5
        // becomes 0x05. The lower six bits come through unchanged in both tables.
        image[addr::PCH_CONFIG2] = static_cast<std::uint8_t>((image[addr::PCH_CONFIG2] & row.keepA5) | row.setA5);
        if (row.writesA5) image.write(link, addr::PCH_CONFIG2);
        if (row.writesA2) {
            image[addr::SYS_CONFIG2] = static_cast<std::uint8_t>(image[addr::SYS_CONFIG2] | row.setA2);
            image.write(link, addr::SYS_CONFIG2);
        }
        return;
    }
}

workflow::Outcome SensorSettings::chipDidNotAnswer(Step step)
{
    // Shared ending for both chip procedures; the step passed in decides which mark turns to
    // failed.
    ctx_.marks.failed(step);
    ctx_.status().setStatus(kStatusConnectionFailed);
    return workflow::Outcome::failed(kStatusConnectionFailed);
}

void SensorSettings::clearPadcTexts()
{
    ctx_.links.adcPoll().showReadouts("", "");
}

// The internal reference stays off for PT100: SYS_CONFIG2 as the chip
// holds it, with VREF_dis set. A failed read leaves the image byte as it
// is rather than taking "Err" for 0.
void SensorSettings::readBackVrefForPt100()
{
    workflow::MemoryImage& image = ctx_.image();
    if (auto bytes = link::readRegisters(ctx_.link(), addr::SYS_CONFIG2, 1, kSysConfig2ReadMs))
        image[addr::SYS_CONFIG2] = bytes->front();
    // An OR, so the other bits stay as read: 0x0C becomes 0x2C.
    image[addr::SYS_CONFIG2] = static_cast<std::uint8_t>(image[addr::SYS_CONFIG2] | kVrefDisabled);
    image.write(ctx_.link(), addr::SYS_CONFIG2);
}

workflow::Outcome SensorSettings::applySettings()
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    workflow::AdcPoll& poll = ctx_.links.adcPoll();

    // Where the profile asks for it, polling ends before the first exchange with the chip and
    // resumes at poll.start() below.
    if (profile_.stopsPollFirst) poll.stop();
    // No answer at all stops the step without a word.
    if (workflow::linkProbeFails(link)) return workflow::Outcome::failedSilently(kStatusConnectionFailed);
    if (profile_.rtdPresets) {
        // The presets go in before the chip-state check, so they stay in the controls even when
        // that check fails.
        if (marked(Target::Pt1000)) rtdPresets(board::kPt1000Presets);
        if (marked(Target::Pt100)) rtdPresets(board::kPt100Presets);
    }
    list("Combo_odr_p_shidi").setListIndex(profile_.fieldRateIndex);
    if (!workflow::chipStateOk(link, kSettingsChipStateMs)) return chipDidNotAnswer(Step::ApplySettings);
    ctx_.marks.done(Step::ApplySettings);
    // Disabled until the registers are written, so a click cannot start a second run in between.
    // The done mark is taken back for the same stretch and set again at its end.
    applyButton_.setEnabled(false);
    ctx_.marks.clear(Step::ApplySettings);

    setDacReference();
    // Both selections are made before the encoding so that they travel in the same download.
    list("Combo_RAW_T").setListIndex(kRawTemperature);
    list("Combo_odr_p").setListIndex(kRateCalibration);
    ctx_.links.registers().encodeOptionsAndDownload();

    // The neutral compensation state.
    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    // The chip is stopped here and stays so until all compensation registers are written; RUN_MODE
    // goes back to continuous as the last write of the group.
    clearInputCorrection(image, link);
    image.setU24(addr::OFF, 0);
    image.write(link, addr::OFF, 3);
    // S counts in steps of 1/65536, so 0x018000 would be 1.5. Together with OFF 0 this passes a
    // value through unchanged.
    image.setU24(addr::S, 0x010000);  // 1.0
    image.write(link, addr::S, 3);
    // Comes after the download, because the encoding rebuilds this byte from the controls and
    // would undo it. Bits 5..3 are cleared and bit 0 is set: 0x7A becomes 0x7A & 0xC7 | 0x01 =
    // 0x43.
    image[addr::PCH_CONFIG2] = static_cast<std::uint8_t>((image[addr::PCH_CONFIG2] & kKeepUpperA5) | kRawPadcStored);
    image.write(link, addr::PCH_CONFIG2);
    image.put(link, addr::DIGITAL_GAIN, 0);
    image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);

    ctx_.marks.done(Step::ApplySettings);
    applyButton_.setEnabled(true);
    // The direct writes above bypassed the controls; decoding brings lists and grid back in line
    // with the image. The editions differ only in whether this happens before or after polling
    // restarts.
    if (!profile_.decodesAfterStart) {
        ctx_.links.registers().decodeOptions();
        ctx_.links.memory().refreshGrid();
    }
    // Kept behind the download, which rebuilds SYS_CONFIG2 from its controls, so the bit set here
    // is the last word on that byte.
    if (profile_.readsBackVrefForPt100 && marked(Target::Pt100)) readBackVrefForPt100();

    if (profile_.pausesBeforeStart) ctx_.clock().pause(kPollRestartPauseMs);
    // Both editions: words read before the new settings take no part.
    poll.resetAverage();
    clearPadcTexts();
    poll.start();
    if (profile_.decodesAfterStart) {
        ctx_.links.registers().decodeOptions();
        ctx_.links.memory().refreshGrid();
    }
    return workflow::Outcome::done();
}

// ---------------------------------------------------------------------------
// "自动增益"

workflow::Outcome SensorSettings::autoGain()
{
    // Runs in three stages: measure the input at gain 1, turn the input round if the word is
    // negative, then choose a gain and apply it through applySettings(). Each failure exit after
    // the button is disabled enables it again.
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();

    if (workflow::linkProbeFails(link)) return workflow::Outcome::failedSilently(kStatusConnectionFailed);
    if (!workflow::chipStateOk(link, kSettingsChipStateMs)) return chipDidNotAnswer(Step::AutoGain);
    ctx_.marks.done(Step::AutoGain);
    gainButton_.setEnabled(false);
    ctx_.marks.clear(Step::AutoGain);

    // Gain 1 at 150 Hz with the compensation out of the way.
    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    clearInputCorrection(image, link);
    // S is 0 during the measurement, which takes its word from PADC; a successful run ends in
    // applySettings(), which sets S to 1.0.
    image.setU24(addr::S, 0);
    image.write(link, addr::S, 3);
    image[addr::PCH_CONFIG2] = static_cast<std::uint8_t>((image[addr::PCH_CONFIG2] & kKeepUpperA5) | kRawPadcStored);
    image.write(link, addr::PCH_CONFIG2);
    // Written straight to the register, so the gain and rate lists keep their old selections, and
    // the next encoding puts those back.
    image.put(link, addr::PCH_CONFIG1, kGainOneRate150Hz);
    link::PC_COMMAND(link, link::readCommand(addr::PCH_CONFIG1, 1), kSettingsReadBackMs);
    image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    ctx_.clock().pause(kGainSettlePauseMs);

    // Stands between settling and reading because the word must be measured with the high pressure
    // applied.
    ctx_.messages().message(kMessageApplyHighPressure);

    // No gain follows from a word that could not be read or reads 0.
    const auto bytes = link::readRegisters(link, addr::PADC, 3, kPadcReadMs);
    // Stays 0 when the read fails, so both cases share the exit below; whether bytes holds a value
    // then decides the message.
    std::int32_t d = 0;
    std::optional<std::string> millivolts;
    if (bytes) {
        d = board::signedWord((*bytes)[0], (*bytes)[1], (*bytes)[2]);
        // A word at a quarter of full scale gives 0.25 × 4.0 × 1000 = "1000.000mV". The sign is
        // kept here, while the count beside it is shown as a magnitude.
        millivolts = link::formatNumber(d / kFullScaleWord * kAdcReferenceVolts * 1000.0, "0.000") + "mV";
    }
    ctx_.links.adcPoll().showReadouts(link::decText(std::llabs(d)), millivolts);
    if (d == 0) {
        ctx_.marks.failed(Step::AutoGain);
        gainButton_.setEnabled(true);
        const char* message = bytes ? kMessagePadcZero : kMessagePadcUnreadable;
        ctx_.messages().message(message);
        return workflow::Outcome::failed(message);
    }

    if (d < 0) {  // the input is reversed
        // The toggle changes only the list, so a download has to follow. That download leaves the
        // chip stopped, hence the restart after it. The word is not measured again, since
        // gainIndexFor uses its magnitude.
        ctx_.links.registers().toggleInputSwap();
        image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
        ctx_.links.registers().encodeOptionsAndDownload();
        image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    }

    const workflow::GainTable& gains = ctx_.state.gains;
    if (const auto index = gainIndexFor(d, gains)) {
        const auto i = static_cast<std::size_t>(*index);
        // The table position is translated through listIndex, so the gain table and the list need
        // not share an order.
        list("Combo_GAIN_P").setListIndex(gains.listIndex[i]);
        // Leaves the chip stopped; applySettings() below starts it again.
        ctx_.links.registers().encodeOptionsAndDownload();
        ctx_.status().setStatus(kStatusGainConfigured + link::decText(gains.gain[i]));
        gainButton_.setEnabled(true);
        // The gain is in use only once the settings are applied with it.
        if (workflow::Outcome applied = applySettings(); !applied) {
            // Overrides the mark for this step, while the caller receives the reason
            // applySettings() gave.
            ctx_.marks.failed(Step::AutoGain);
            return applied;
        }
        ctx_.marks.done(Step::AutoGain);
        return workflow::Outcome::done();
    }
    // The list shows the largest gain, but nothing was sent: the chip still
    // runs at gain 1, so the step is not done.
    list("Combo_GAIN_P").setListIndex(gains.listIndex[kMaxGainIndex]);
    gainButton_.setEnabled(true);
    ctx_.messages().message(kMessageMaximumGain);
    return workflow::Outcome::failed(kMessageMaximumGain);
}

}  // namespace rm::chip
