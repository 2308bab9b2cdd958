// The people who calibrate, check and approve at a station, and who of
// them is signed in.
//
// The list lives in the station's database (PeopleStore). A password is
// never kept: PasswordHasher turns it into a salted, memory-hard hash whose
// text carries its own salt and parameters, and only that text is stored.
// Nothing here writes a password to a log, a status line or a message.
//
// Signing in holds until signing out (or the end of the program). While
// nobody is signed in, what is recorded names no one ("未登录", history.h).
// The first person on an empty list becomes the administrator; after that
// only a signed-in administrator adds people.
//
//   rm::records::SignInDesk desk([&] { return peopleStore; }, hasher, [&clock](int ms) { clock.pause(ms); });
//   if (desk.firstRun()) desk.createAdministrator("王工", "s3cret-pw", now);
//   else if (auto r = desk.signIn("王工", typed); !r) status(r.message);   // "用户名或密码错误。"
//   entry.operatorName = desk.operatorName();
//
// A refused sign-in says the same words whether the name exists or not, and
// spends the same work on a name that does not exist (a hash is checked
// either way); then the desk pauses kRefusedPauseMs before it answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/history.h"

namespace rm::records {

enum class Role { Operator, Quality, Administrator };

// "操作员", "质量", "管理员".
std::string_view roleText(Role role);
std::optional<Role> roleFromText(std::string_view text);

struct Person {
    std::string name;
    Role role = Role::Operator;
    std::string passwordHash;  // the hasher's text; never the password
    std::string addedAt;       // local time, ISO
    std::string addedBy;       // who added them; empty for the first administrator
    bool operator==(const Person&) const = default;
};

class PasswordHasher {
public:
    virtual ~PasswordHasher() = default;
    // A new salted hash of the password; empty when it could not be made
    // (the memory it needs was refused).
    virtual std::string hash(std::string_view password) = 0;
    virtual bool matches(std::string_view hash, std::string_view password) = 0;
};

class PeopleStore {
public:
    virtual ~PeopleStore() = default;
    // Everyone on the list, in the order they were added.
    virtual std::vector<Person> people() = 0;
    virtual std::optional<Person> findPerson(std::string_view name) = 0;
    // Adds a person; refused when the name is taken, and, with `onlyIfEmpty`,
    // when anyone is on the list already (decided in the same transaction as
    // the insert, so two first runs cannot both make an administrator).
    virtual AppendResult addPerson(const Person& person, bool onlyIfEmpty) = 0;
};

inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxNameLength = 32;  // characters
inline constexpr int kRefusedPauseMs = 2000;

inline constexpr std::string_view kSignInRefused = "用户名或密码错误。";
inline constexpr std::string_view kNameInvalid = "用户名须为 1～32 个字，首尾不能是空格。";
inline constexpr std::string_view kPasswordTooShort = "密码至少 8 位。";
inline constexpr std::string_view kNameTaken = "该用户名已存在。";
inline constexpr std::string_view kAdministratorsOnly = "只有管理员可以添加用户。";
inline constexpr std::string_view kNotFirstRun = "已有用户，请登录。";
inline constexpr std::string_view kHashFailed = "密码无法加密保存，用户未添加。";
inline constexpr std::string_view kPeopleNotOpen = "用户名单无法读取：数据库未打开。";

// Why a name cannot be a person's name; none when it can.
std::optional<std::string> nameProblem(std::string_view name);

struct DeskResult {
    bool ok = false;
    std::string message;  // for the operator; what was done, or why not
    explicit operator bool() const { return ok; }
};

class SignInDesk {
public:
    // `store` gives the open list, null while the database is not open;
    // `pause` waits the given milliseconds (the program's clock).
    SignInDesk(std::function<PeopleStore*()> store, PasswordHasher& hasher, std::function<void(int)> pause);

    // The list is open and nobody is on it yet.
    bool firstRun();
    // The first run: `name` becomes the administrator and is signed in.
    DeskResult createAdministrator(const std::string& name, std::string_view password, const std::string& now);
    DeskResult signIn(const std::string& name, std::string_view password);
    void signOut();
    // A signed-in administrator adds a person.
    DeskResult addPerson(const std::string& name, Role role, std::string_view password, const std::string& now);

    const std::optional<Person>& signedIn() const { return signedIn_; }
    // Who is signed in; empty when nobody is.
    std::string operatorName() const { return signedIn_ ? signedIn_->name : std::string(); }
    // "王工（管理员）", or "未登录".
    std::string who() const;

private:
    DeskResult add(const std::string& name, Role role, std::string_view password, const std::string& now,
                   const std::string& by, bool first);

    std::function<PeopleStore*()> store_;
    PasswordHasher& hasher_;
    std::function<void(int)> pause_;
    std::string decoy_;  // a hash checked for a name that is not on the list
    std::optional<Person> signedIn_;
};

}  // namespace rm::records
