// Who works at the station: signing in and out on the records page, and an
// administrator adding people (records/people.h has the rules).
//
//   "用户"  Text_hist_operator    the name
//   "密码"  Text_hist_password    the password (typing shows marks); emptied
//                                 after every press, whatever came of it
//   "登录"  Command_hist_login    signs the person in; on a list with nobody
//                                 on it yet, makes them the administrator
//   "退出"  Command_hist_logout   signs out
//   Combo_hist_role               the role of a person being added
//   "添加用户" Command_hist_adduser  a signed-in administrator adds the
//                                 name and password typed, with the role
//   Label_hist_who                who is signed in ("王工（管理员）"), or
//                                 "未登录"
//
// Who is signed in is the run state's operatorName, which every history
// entry and check records. The outcome of each press is said in the status
// bar; a refused sign-in waits kRefusedPauseMs first. A program built
// without password hashes (no hasher given) signs nobody in and says so.
#pragma once

#include <optional>

#include "records/people.h"
#include "workflow/context.h"
#include "workflow/outcome.h"

namespace rm::ui {
class ComboBox;
class Label;
class TextBox;
}  // namespace rm::ui

namespace rm::records {

inline constexpr const char* kHintFirstRun = "尚无用户：输入用户名和密码（至少 8 位）后按登录，即成为管理员";
inline constexpr const char* kStatusNoSignIn = "本程序无法登录：没有密码加密库。";

class SignInPanel final {
public:
    // `hasher` may be null (a build without libsodium).
    SignInPanel(const workflow::Context& ctx, PasswordHasher* hasher);
    SignInPanel(const SignInPanel&) = delete;
    SignInPanel& operator=(const SignInPanel&) = delete;

    // As the buttons run them, with the typed name and password.
    workflow::Outcome signIn();
    void signOut();
    workflow::Outcome addPerson();

private:
    workflow::Outcome said(const DeskResult& result);
    void showWho();

    workflow::Context ctx_;
    std::optional<SignInDesk> desk_;
    ui::TextBox& name_;
    ui::TextBox& password_;
    ui::ComboBox& role_;
    ui::Label& who_;
};

}  // namespace rm::records
