// The station's people: signing in with libsodium's password hashes, on the
// in-memory list and on the encrypted database file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "records/people.h"
#include "records/sodium/sodium_hasher.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/memory_record_store.h"
#include "temp_folder.h"

namespace {

using namespace rm::records;

// Drives a sign-in desk over each of two people stores, with real password hashing and with the
// pauses recorded instead of waited for. The desk reaches the store through a callback, so the
// tests can act through the desk and then look at the stored people directly. A desk starts in its
// first run, and creating the administrator ends that and signs the person in; the later steps of
// a test build on this. The last test leaves the desk out and checks the first-person rule and the
// hashes on a database file opened twice.
constexpr const char* kPassword = "test password";
constexpr const char* kNow = "2026-12-15T08:00:00";

struct MemoryBackend {
    std::unique_ptr<PeopleStore> open() { return std::make_unique<MemoryRecordStore>(); }
};

struct SqlCipherBackend {
    TempFolder dir;
    std::string path = dir.file("GW700.dll");
    std::unique_ptr<PeopleStore> open()
    {
        // Creates the file only when it is not there yet, so a further call would open the same
        // list rather than try to create it again.
        if (!std::filesystem::exists(path)) {
            const CreateOutcome made = createRecordDatabase(path, kPassword, Record{}, false);
            EXPECT_EQ(made.result, CreateResult::Created) << made.error;
        }
        return std::make_unique<SqlCipherRecordStore>(path, kPassword);
    }
};

// The member order matters. The desk comes last because it is given the hasher and callbacks into
// `store` and `pauses`, and the store comes after the backend so that it closes before the
// temporary folder goes. The callbacks capture `this`, so they hold only while the fixture stays
// in place.
template <typename Backend>
class People : public ::testing::Test {
protected:
    People() : store(backend.open()), desk([this] { return store.get(); }, hasher, [this](int ms) { pauses.push_back(ms); })
    {
    }
    Backend backend;
    SodiumHasher hasher;
    std::unique_ptr<PeopleStore> store;
    // The desk's pauses land here in milliseconds, in order, so the tests can count them without
    // waiting.
    std::vector<int> pauses;
    SignInDesk desk;
};

using Backends = ::testing::Types<MemoryBackend, SqlCipherBackend>;
TYPED_TEST_SUITE(People, Backends);

TYPED_TEST(People, TheFirstPersonBecomesAdministratorAndAddsTheOthers)
{
    ASSERT_TRUE(this->desk.firstRun());
    EXPECT_EQ(this->desk.who(), "未登录");
    const DeskResult made = this->desk.createAdministrator("王工", "admin-pass-1", kNow);
    ASSERT_TRUE(made) << made.message;
    EXPECT_EQ(this->desk.who(), "王工（管理员）");
    EXPECT_FALSE(this->desk.firstRun());
    // A second first run is refused, signed in or not.
    EXPECT_FALSE(this->desk.createAdministrator("李工", "admin-pass-2", kNow));

    ASSERT_TRUE(this->desk.addPerson("张工", Role::Operator, "operator-pw", kNow));
    ASSERT_TRUE(this->desk.addPerson("赵工", Role::Quality, "quality-pw", kNow));
    // The name alone decides: another role and another password do not make a second 张工
    // acceptable.
    EXPECT_EQ(this->desk.addPerson("张工", Role::Quality, "another-pw", kNow).message, kNameTaken);

    const std::vector<Person> people = this->store->people();
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0].name, "王工");
    // Nobody was signed in to add the first person, so this stays empty. The others carry the
    // administrator's plain name, without the role that who() appends.
    EXPECT_EQ(people[0].addedBy, "");
    EXPECT_EQ(people[1].role, Role::Operator);
    EXPECT_EQ(people[1].addedBy, "王工");
    EXPECT_EQ(people[2].role, Role::Quality);
    for (const Person& p : people) {
        // A salted memory-hard hash, never the password itself.
        EXPECT_EQ(p.passwordHash.rfind("$argon2id$", 0), 0u) << p.passwordHash;
        // These two fragments cover all the passwords used above. The encoded hash has no hyphen
        // in its alphabet, so neither can turn up by chance.
        EXPECT_EQ(p.passwordHash.find("-pw"), std::string::npos);
        EXPECT_EQ(p.passwordHash.find("admin-pass"), std::string::npos);
    }

    // Only an administrator adds people.
    this->desk.signOut();
    // Tried first with nobody signed in and then as an operator. Both get the same refusal, and
    // the count of three below shows that neither attempt stored anyone.
    EXPECT_EQ(this->desk.addPerson("钱工", Role::Operator, "operator-pw", kNow).message, kAdministratorsOnly);
    ASSERT_TRUE(this->desk.signIn("张工", "operator-pw"));
    EXPECT_EQ(this->desk.operatorName(), "张工");
    EXPECT_EQ(this->desk.addPerson("钱工", Role::Operator, "operator-pw", kNow).message, kAdministratorsOnly);
    EXPECT_EQ(this->store->people().size(), 3u);
    // Only refused sign-ins pause. The refused additions and the successful sign-in above left no
    // entry.
    EXPECT_TRUE(this->pauses.empty());
}

TYPED_TEST(People, ARefusalSaysTheSameForAWrongPasswordAndAnUnknownNameAfterAPause)
{
    ASSERT_TRUE(this->desk.createAdministrator("王工", "admin-pass-1", kNow));
    this->desk.signOut();

    const DeskResult wrong = this->desk.signIn("王工", "admin-pass-2");
    // The password is one that would open 王工's account, so only the unknown name can cause this
    // refusal.
    const DeskResult unknown = this->desk.signIn("无此人", "admin-pass-1");
    const DeskResult empty = this->desk.signIn("王工", "");
    for (const DeskResult& r : {wrong, unknown, empty}) {
        EXPECT_FALSE(r);
        EXPECT_EQ(r.message, kSignInRefused);
    }
    // One pause of the same length for each refusal, so the wait tells an unknown name from a
    // wrong password no more than the message does.
    EXPECT_EQ(this->pauses, (std::vector<int>{kRefusedPauseMs, kRefusedPauseMs, kRefusedPauseMs}));
    EXPECT_FALSE(this->desk.signedIn());
    EXPECT_EQ(this->desk.operatorName(), "");

    // Three refusals in a row do not lock the name; the right password still works at once.
    ASSERT_TRUE(this->desk.signIn("王工", "admin-pass-1"));
    EXPECT_EQ(this->desk.who(), "王工（管理员）");
}

TYPED_TEST(People, NamesAndPasswordsThatCannotBeUsedAreRefused)
{
    struct Case {
        std::string name;
        std::string password;
        std::string_view message;
    };
    // Each row breaks one rule and keeps the other value acceptable, so the message shows which
    // check refused it. The 33-letter name is one over the limit, and the seven Chinese characters
    // are 21 bytes in UTF-8 yet still one short of the eight needed.
    const Case cases[] = {
        {"", "long-enough", kNameInvalid},
        {" 王工", "long-enough", kNameInvalid},
        {"王工 ", "long-enough", kNameInvalid},
        {"\xE3\x80\x80王工", "long-enough", kNameInvalid},  // an ideographic space
        {"王\t工", "long-enough", kNameInvalid},
        {std::string(kNoOperatorText), "long-enough", kNameInvalid},
        {std::string(33, 'a'), "long-enough", kNameInvalid},
        {"王工", "short", kPasswordTooShort},
        {"王工", "七个中文字符啊", kPasswordTooShort},  // characters, not bytes
    };
    for (const Case& c : cases) {
        const DeskResult r = this->desk.createAdministrator(c.name, c.password, kNow);
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    // No refused attempt stored anyone. The cases could share one desk only because of this, and
    // the accepted attempt below needs it too.
    EXPECT_TRUE(this->desk.firstRun());
    // The longest name and the shortest password that are taken.
    EXPECT_TRUE(this->desk.createAdministrator(std::string(32, 'a'), "八个中文字符密码", kNow));
}

TEST(PeopleFile, TheListIsKeptInTheDatabaseFileAndNobodyIsThereBeforeTheFirst)
{
    TempFolder dir;
    const std::string path = dir.file("GW700.dll");
    ASSERT_EQ(createRecordDatabase(path, kPassword, Record{}, false).result, CreateResult::Created);
    SodiumHasher hasher;
    {
        // The scope closes this store before the file is opened again, so what `again` finds must
        // have come from the file.
        SqlCipherRecordStore store(path, kPassword);
        EXPECT_TRUE(store.people().empty());
        EXPECT_FALSE(store.findPerson("王工"));
        Person p{"王工", Role::Administrator, hasher.hash("admin-pass-1"), kNow, ""};
        // With `true` the person is added only if the list is still empty, which holds here and no
        // longer holds for the second call.
        ASSERT_TRUE(store.addPerson(p, true));
    }
    // Another station's first run on the same file finds someone there.
    SqlCipherRecordStore again(path, kPassword);
    // The name is a new one, so the refusal comes from the list not being empty and not from a
    // name already taken.
    const AppendResult second = again.addPerson({"李工", Role::Administrator, hasher.hash("admin-pass-2"), kNow, ""}, true);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.failure, kNotFirstRun);
    const std::optional<Person> found = again.findPerson("王工");
    ASSERT_TRUE(found);
    EXPECT_TRUE(hasher.matches(found->passwordHash, "admin-pass-1"));
    EXPECT_FALSE(hasher.matches(found->passwordHash, "admin-pass-2"));
    // A stored hash that is empty or malformed matches no password and is answered with false, not
    // with an error.
    EXPECT_FALSE(hasher.matches("", "admin-pass-1"));
    EXPECT_FALSE(hasher.matches("not a hash", "admin-pass-1"));
}

}  // namespace
