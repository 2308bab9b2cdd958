/*
 * Moves calibration values between text boxes and the debugging tool as short text commands over
 * the link. The page side builds one set of boxes per meter and wires the buttons to a shared
 * query and set path, so both meters run the same code with a different key letter. Sets are
 * checked for refusal before anything goes out, and a save command follows a full write. The
 * dialog handles the offline targets in the same way, and on closing asks the page, through the
 * shared links, to read both meters again.
 */
#include "records/tool_settings.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "services/notify.h"

namespace rm::records {

namespace {

// The position is also the control array index: boxes[0] takes "AJZL", boxes[1] "AJZM" and
// boxes[2] "AJZH", so the order must match the dialog.
constexpr std::array<const char*, 3> kPointSuffixes{"L", "M", "H"};  // zero, mid, full

}  // namespace

// Control names are put together from the key: the ammeter's "A" gives "Text_A_ADL", while its end
// boxes use the lower-case stem, "Text_bs_a" + "jl". The initialiser follows the field order of
// Frame; as the boxes all have one pointer type, swapping two would still compile and send values
// to the wrong box.
ToolSettingsPage::Frame ToolSettingsPage::findFrame(ui::Window& frmTest, Meter meter)
{
    const bool amps = meter == Meter::Ammeter;
    const std::string key = amps ? "A" : "V";
    auto box = [&frmTest](const std::string& name) { return &frmTest.get<ui::TextBox>(name); };
    const std::string t = "Text_" + key + "_";
    const std::string bs = amps ? "Text_bs_a" : "Text_bs_v";
    return Frame{key,           box(t + "ADC"), box(t + "ADL"),  box(t + "ADH"),
                 box(t + "DSL"), box(t + "DSH"), box(t + "ADP"),  box(bs + "jl"),
                 box(bs + "jh")};
}

// Both profiles have static storage, which is what lets the page keep a plain reference in
// profile_.
const ToolSettingsPage::Profile& ToolSettingsPage::profileFor(const board::Edition& edition)
{
    static constexpr Profile kStandard{.ammeterLowCollects = true, .manualLimitMs = link::kManualLimitMs};
    // The 3V edition's ammeter "采集L" has no action.
    static constexpr Profile kThreeVolt{.ammeterLowCollects = false, .manualLimitMs = link::kManualLimit3VMs};
    return edition.threeVolt() ? kThreeVolt : kStandard;
}

ToolSettingsPage::ToolSettingsPage(const workflow::Context& ctx)
    : ctx_(ctx),
      profile_(profileFor(ctx.edition)),
      ammeter_(findFrame(ctx.window, Meter::Ammeter)),
      voltmeter_(findFrame(ctx.window, Meter::Voltmeter))
{
    // Runs after the frames and profile_ are set, since install() reads both. The handlers keep
    // `this` and references into the frames, so the page must outlive their use.
    install(ctx.window, Meter::Ammeter);
    install(ctx.window, Meter::Voltmeter);
    ctx.window.get<ui::CommandButton>("Command_d_send").onClick = [this] { sendManual(); };
    ctx.links.provide(static_cast<workflow::ToolMeterBlocks&>(*this));
}

void ToolSettingsPage::sendManual()
{
    auto& receive = ctx_.window.get<ui::TextBox>("Text_d_recv");
    // The old reply is cleared and the box repainted before the exchange, so it cannot be taken
    // for the answer to the new command.
    receive.setText("");
    receive.refresh();
    receive.setText(link::sendManualCommand(ctx_.link(), ctx_.window.get<ui::TextBox>("Text_d_send").text(),
                                      profile_.manualLimitMs, ctx_.status()));
}

void ToolSettingsPage::install(ui::Window& frmTest, Meter meter)
{
    Frame& f = frame(meter);
    auto button = [&frmTest, &f](const std::string& what) -> ui::CommandButton& {
        return frmTest.get<ui::CommandButton>("Command_" + f.key + "_" + what);
    };
    // These strings are captured by value because they end with install(), whereas `f` refers to a
    // member and may be captured by reference. They also hide the member functions of the same
    // name, hence `this->query` and `this->set` in the handlers.
    const std::string query = f.key + "_";
    const std::string set = "W_" + f.key + "_";

    button("qd").onClick = [this, meter] { readAll(meter); };
    button("qx").onClick = [this, meter] { writeAll(meter); };
    button("wrL").onClick = [this, &f, set] { this->set(set + "ADL=", *f.adl); };
    button("wrH").onClick = [this, &f, set] { this->set(set + "ADH=", *f.adh); };
    button("wrDSL").onClick = [this, &f, set] { this->set(set + "DSL=", *f.dsl); };
    button("wrDSH").onClick = [this, &f, set] { this->set(set + "DSH=", *f.dsh); };
    // The raw count lands in the ADH box, not the ADC box; it reaches the tool as a constant only
    // when a write button is pressed.
    button("cjH").onClick = [this, &f, query] { this->query(query + "ADC", *f.adh); };
    // Leaves early for an ammeter without the low collect, so anything added below this line would
    // be skipped for it too.
    if (meter == Meter::Ammeter && !profile_.ammeterLowCollects) return;
    button("cjL").onClick = [this, &f, query] { this->query(query + "ADC", *f.adl); };
}

// Commands passed here are built from fixed keys, never from typed text, so there is no refusal
// check as in set().
void ToolSettingsPage::query(const std::string& command, ui::TextBox& box, int limitMs)
{
    box.setText(ctx_.link().Comm_Send(command, limitMs));
}

namespace {

// Why one of the commands cannot go to the tool as typed (then also in the
// status bar, and nothing is to be sent); empty when all can.
std::string refusalOf(services::StatusSink& status, std::initializer_list<std::string> commands)
{
    // Stops at the first refused command, so when several boxes are bad the status bar names the
    // earliest one.
    for (const std::string& command : commands) {
        if (std::string refusal = link::commandRefusal(command); !refusal.empty()) {
            status.setStatus(refusal);
            return refusal;
        }
    }
    return {};
}

}  // namespace

void ToolSettingsPage::set(const std::string& prefix, ui::TextBox& box)
{
    // For example "W_A_ADL=" and a box holding 1234 give "W_A_ADL=1234". A refused command returns
    // before the box is touched, leaving the typed text to be corrected.
    const std::string command = prefix + box.text();
    if (!refusalOf(ctx_.status(), {command}).empty()) return;
    box.setText(ctx_.link().Comm_Send(command, kToolValueLimitMs));
}

void ToolSettingsPage::readAll(Meter meter)
{
    Frame& f = frame(meter);
    const std::string q = f.key + "_";
    query(q + "ADL", *f.adl, meter == Meter::Ammeter ? kAmmeterLowPointLimitMs : kToolValueLimitMs);
    query(q + "ADH", *f.adh);
    query(q + "DSL", *f.dsl);
    query(q + "DSH", *f.dsh);
    query(q + "ADP", *f.adp);
    const std::string targets = meter == Meter::Ammeter ? "AJZ" : "VJZ";
    query(targets + "L", *f.low);
    query(targets + "H", *f.high);
    // Requested only after the seven queries above. The page's own Meter is mapped to the workflow
    // enum of the same name.
    ctx_.links.meterReadouts().pollEvery(meter == Meter::Ammeter ? workflow::Meter::Amp : workflow::Meter::Volt,
                                         kMeterPollMs);
}

void ToolSettingsPage::writeAll(Meter meter)
{
    Frame& f = frame(meter);
    const std::string w = "W_" + f.key + "_";
    // All four or none: a half-written set of constants would leave the
    // meter calibrated against a mix of old and new points.
    if (!refusalOf(ctx_.status(), {w + "ADL=" + f.adl->text(), w + "ADH=" + f.adh->text(), w + "DSL=" + f.dsl->text(),
                                   w + "DSH=" + f.dsh->text()})
             .empty())
        return;
    set(w + "ADL=", *f.adl);
    set(w + "ADH=", *f.adh);
    set(w + "DSL=", *f.dsl);
    set(w + "DSH=", *f.dsh);
    // The reply is shown as it comes and not compared with kToolSaved;
    // OfflineDefaultsDialog::write() does compare it.
    ctx_.status().setStatus(ctx_.link().Comm_Send(kToolSaveCommand, kToolValueLimitMs));
    ctx_.clock().pause(kAfterSavePauseMs);
}

void ToolSettingsPage::readBothMeters()
{
    readAll(Meter::Ammeter);
    readAll(Meter::Voltmeter);
}

OfflineDefaultsDialog::OfflineDefaultsDialog(ui::Window& dialog, const workflow::Context& mainCtx)
    : dialog_(dialog), ctx_(mainCtx)
{
    dialog_.get<ui::CommandButton>("Command_rd").onClick = [this] { read(); };
    // The outcome can be dropped because write() has already shown its message.
    dialog_.get<ui::CommandButton>("Command_wr").onClick = [this] { (void)write(); };
    // Depends on the ToolSettingsPage having registered itself with the links in its constructor.
    dialog_.onUnload = [this] { ctx_.links.toolMeters().readBothMeters(); };
    dialog_.setOwner(&ctx_.window);
}

void OfflineDefaultsDialog::open()
{
    // Reading again here would overwrite targets typed but not yet written.
    if (dialog_.visible()) {
        dialog_.activate();
        return;
    }
    dialog_.show();
    dialog_.refresh();
    read();
}

void OfflineDefaultsDialog::read()
{
    for (const char* kind : {"ajz", "vjz"}) {
        auto& boxes = dialog_.array<ui::TextBox>(std::string("Text1_") + kind);
        // The lower-case kind names the control array, and its first letter selects the tool's
        // upper-case key.
        const std::string key = kind[0] == 'a' ? "AJZ" : "VJZ";
        for (int i = 0; i < 3; ++i) boxes[i].setText(ctx_.link().Comm_Send(key + kPointSuffixes[i], kToolValueLimitMs));
    }
}

workflow::Outcome OfflineDefaultsDialog::write()
{
    // All six or none; the dialog has no status bar, so the reason is also
    // the message that ends a write.
    for (const char* kind : {"ajz", "vjz"}) {
        auto& boxes = dialog_.array<ui::TextBox>(std::string("Text1_") + kind);
        const std::string key = kind[0] == 'a' ? "AJZ" : "VJZ";
        for (int i = 0; i < 3; ++i) {
            if (std::string refusal = refusalOf(ctx_.status(), {key + kPointSuffixes[i] + "=" + boxes[i].text()});
                !refusal.empty()) {
                // The message must come before the return, which moves the text out of `refusal`.
                ctx_.messages().message(refusal);
                return workflow::Outcome::failed(std::move(refusal));
            }
        }
    }
    // A second pass over the same boxes, so that a refusal in the last one is found before the
    // first command is sent. Each box then shows the tool's reply in place of the typed text.
    for (const char* kind : {"ajz", "vjz"}) {
        auto& boxes = dialog_.array<ui::TextBox>(std::string("Text1_") + kind);
        const std::string key = kind[0] == 'a' ? "AJZ" : "VJZ";
        for (int i = 0; i < 3; ++i)
            boxes[i].setText(ctx_.link().Comm_Send(key + kPointSuffixes[i] + "=" + boxes[i].text(), kToolValueLimitMs));
    }
    const std::string reply = ctx_.link().Comm_Send(kToolSaveCommand, kToolValueLimitMs);
    ctx_.status().setStatus(reply);
    ctx_.clock().pause(kAfterSavePauseMs);
    // Any reply other than the exact text, an empty one included, counts as a failed save.
    if (reply != kToolSaved) {
        ctx_.messages().message(kOfflineSaveFailedMessage);
        return workflow::Outcome::failed(kOfflineSaveFailedMessage);
    }
    ctx_.messages().message(kOfflineSavedMessage);
    return workflow::Outcome::done();
}

}  // namespace rm::records
