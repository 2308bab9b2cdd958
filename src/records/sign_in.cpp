/*
 * Ties the sign-in controls to a SignInDesk: a press takes the typed name and password, hands them
 * to the desk, and said() reports the outcome. showWho() copies the desk's operator name into the
 * run state and the label, so it runs after each sign-in, sign-out or addition, whether or not it
 * succeeded. Without a hasher there is no desk, and signing in or adding a person fails with
 * kStatusNoSignIn.
 */
#include "records/sign_in.h"

#include <chrono>

#include "records/calibration_history.h"
#include "records/history_page.h"
#include "records/store/record_store.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace rm::records {

namespace {

PeopleStore* peopleStore(const workflow::Context& ctx)
{
    return dynamic_cast<PeopleStore*>(ctx.links.database().store());
}

std::string now() { return localDateTime(std::chrono::system_clock::now()); }

}  // namespace

SignInPanel::SignInPanel(const workflow::Context& ctx, PasswordHasher* hasher)
    : ctx_(ctx),
      name_(ctx.window.get<ui::TextBox>("Text_hist_operator")),
      password_(ctx.window.get<ui::TextBox>("Text_hist_password")),
      role_(ctx.window.get<ui::ComboBox>("Combo_hist_role")),
      who_(ctx.window.get<ui::Label>("Label_hist_who"))
{
    // The desk gets a way to look the store up, not a pointer to it, so it follows the database
    // link as it stands at the time. The callbacks hold this, so the panel must stay at one
    // address and outlive them.
    if (hasher) desk_.emplace([this] { return peopleStore(ctx_); }, *hasher, [this](int ms) { ctx_.clock().pause(ms); });
    for (Role r : {Role::Operator, Role::Quality, Role::Administrator}) role_.addItem(std::string(roleText(r)));
    role_.setListIndex(0);
    ctx.window.get<ui::CommandButton>("Command_hist_login").onClick = [this] { (void)signIn(); };
    ctx.window.get<ui::CommandButton>("Command_hist_logout").onClick = [this] { signOut(); };
    ctx.window.get<ui::CommandButton>("Command_hist_adduser").onClick = [this] { (void)addPerson(); };
    // The list may have been opened (or filled by another station) since.
    auto& tabs = ctx.window.get<ui::TabControl>("SSTab1");
    // The earlier handler is moved into the closure before the assignment replaces it, and it
    // still runs first; dropping it would silence whatever else reacts to a tab change.
    tabs.onClick = [&tabs, this, before = std::move(tabs.onClick)](int previous) {
        if (before) before(previous);
        if (tabs.selectedTab() == kRecordsTab) showWho();
    };
    showWho();
}

workflow::Outcome SignInPanel::signIn()
{
    const std::string name = name_.text();
    const std::string password = password_.text();
    password_.setText("");
    if (!desk_) return said({false, kStatusNoSignIn});
    const bool first = desk_->firstRun();
    const DeskResult r = first ? desk_->createAdministrator(name, password, now()) : desk_->signIn(name, password);
    return said(r);
}

void SignInPanel::signOut()
{
    password_.setText("");
    if (!desk_ || !desk_->signedIn()) return;
    desk_->signOut();
    showWho();
    ctx_.status().setStatus("已退出登录。");
}

workflow::Outcome SignInPanel::addPerson()
{
    const std::string name = name_.text();
    const std::string password = password_.text();
    password_.setText("");
    if (!desk_) return said({false, kStatusNoSignIn});
    const std::optional<Role> role = roleFromText(role_.text());
    // A role text that roleFromText does not know counts as Operator.
    return said(desk_->addPerson(name, role.value_or(Role::Operator), password, now()));
}

workflow::Outcome SignInPanel::said(const DeskResult& result)
{
    showWho();
    ctx_.status().setStatus(result.message);
    return result ? workflow::Outcome::done() : workflow::Outcome::failed(result.message);
}

void SignInPanel::showWho()
{
    ctx_.state.operatorName = desk_ ? desk_->operatorName() : std::string();
    const bool nobodyYet = desk_ && !desk_->signedIn() && desk_->firstRun();
    who_.setCaption(nobodyYet ? std::string("未登录（尚无用户）") : desk_ ? desk_->who() : std::string(kNoOperatorText));
    who_.setToolTip(nobodyYet ? std::string(kHintFirstRun) : std::string());
}

}  // namespace rm::records
