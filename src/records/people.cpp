/*
 * Checks names and passwords, signs people in and out, and adds them to the store. Both
 * createAdministrator and addPerson end in add, which validates, hashes and then stores. The
 * shared state is signedIn_: createAdministrator and signIn set it, signOut clears it, and
 * addPerson and who read it. The store is asked for afresh through store_() on each operation, so
 * a database opened or closed in between is noticed.
 */
#include "records/people.h"

#include <utility>

namespace rm::records {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// The text must not be empty, since front and back are undefined then; nameProblem tests that
// first. The ideographic space takes three bytes, so it is compared as a prefix and a suffix.
bool startsOrEndsBlank(std::string_view s)
{
    return s.front() == ' ' || s.back() == ' ' || s.starts_with(kIdeographicSpace) || s.ends_with(kIdeographicSpace);
}

// A password's length in characters (UTF-8), as the operator counts them.
std::size_t characters(std::string_view s)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "王工" is six bytes but
    // counts as 2.
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string_view roleText(Role role)
{
    switch (role) {
    case Role::Operator: return "操作员";
    case Role::Quality: return "质量";
    case Role::Administrator: return "管理员";
    }
    return "操作员";
}

std::optional<Role> roleFromText(std::string_view text)
{
    // Matching goes through roleText, so both directions share one spelling; a new role must also
    // be added to this list.
    for (Role r : {Role::Operator, Role::Quality, Role::Administrator})
        if (roleText(r) == text) return r;
    return std::nullopt;
}

std::optional<std::string> nameProblem(std::string_view name)
{
    if (name.empty() || characters(name) > kMaxNameLength || startsOrEndsBlank(name) || name == kNoOperatorText)
        return std::string(kNameInvalid);
    for (const char c : name) {
        // Where char is signed, the bytes of Chinese text are negative and would pass for control
        // characters without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return std::string(kNameInvalid);
    }
    return std::nullopt;
}

SignInDesk::SignInDesk(std::function<PeopleStore*()> store, PasswordHasher& hasher, std::function<void(int)> pause)
    : store_(std::move(store)), hasher_(hasher), pause_(std::move(pause))
{
}

bool SignInDesk::firstRun()
{
    PeopleStore* store = store_();
    return store && store->people().empty();
}

DeskResult SignInDesk::createAdministrator(const std::string& name, std::string_view password, const std::string& now)
{
    DeskResult r = add(name, Role::Administrator, password, now, "", true);
    if (r) {
        signedIn_ = store_()->findPerson(name);
        r.message = "已创建管理员并登录：" + who();
    }
    return r;
}

DeskResult SignInDesk::signIn(const std::string& name, std::string_view password)
{
    PeopleStore* store = store_();
    if (!store) return {false, std::string(kPeopleNotOpen)};
    const std::optional<Person> person = store->findPerson(name);
    // Made before the outcome is known, for listed and unlisted names alike, and kept for later
    // sign-ins.
    if (decoy_.empty()) decoy_ = hasher_.hash("decoy password, never anyone's");
    // The same work whether or not the name is on the list.
    const bool matches = hasher_.matches(person ? person->passwordHash : decoy_, password);
    // A missing person is refused even if the password happens to match the decoy. Whoever was
    // signed in before stays so.
    if (!person || !matches) {
        if (pause_) pause_(kRefusedPauseMs);
        return {false, std::string(kSignInRefused)};
    }
    signedIn_ = person;
    return {true, "已登录：" + who()};
}

void SignInDesk::signOut() { signedIn_.reset(); }

DeskResult SignInDesk::addPerson(const std::string& name, Role role, std::string_view password, const std::string& now)
{
    if (!signedIn_ || signedIn_->role != Role::Administrator) return {false, std::string(kAdministratorsOnly)};
    DeskResult r = add(name, role, password, now, signedIn_->name, false);
    if (r) r.message = "已添加用户：" + name + "（" + std::string(roleText(role)) + "）";
    return r;
}

std::string SignInDesk::who() const
{
    if (!signedIn_) return std::string(kNoOperatorText);
    return signedIn_->name + "（" + std::string(roleText(signedIn_->role)) + "）";
}

DeskResult SignInDesk::add(const std::string& name, Role role, std::string_view password, const std::string& now,
                           const std::string& by, bool first)
{
    PeopleStore* store = store_();
    if (!store) return {false, std::string(kPeopleNotOpen)};
    if (auto problem = nameProblem(name)) return {false, *problem};
    if (characters(password) < kMinPasswordLength) return {false, std::string(kPasswordTooShort)};
    Person p;
    p.name = name;
    p.role = role;
    p.passwordHash = hasher_.hash(password);
    // An empty hash stops here, so a person without a usable hash never reaches the store.
    if (p.passwordHash.empty()) return {false, std::string(kHashFailed)};
    p.addedAt = now;
    p.addedBy = by;
    const AppendResult stored = store->addPerson(p, first);
    if (!stored) return {false, stored.failure};
    return {true, ""};
}

}  // namespace rm::records
