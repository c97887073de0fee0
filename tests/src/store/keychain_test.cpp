// The keychain against the real Secret Service, and without one.
#include "keychain_fixture.hpp"

#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

// POSIX leaves the declaration of environ to the program. The last test copies its entries to
// build the environment of a child process.
extern char** environ;

namespace zeradeza_client::store {
namespace {

using testing::error_of;
using testing::KeychainTest;
using testing::run;

// Compared as a whole for get, set and delete, so the three calls must report a missing provider
// in the same words.
const char* const NO_SERVICE = "Platform secure storage failure: No DBus session or Secret Service provider found";

// A schema as another program would use it: its own name (stored as the
// xdg:schema attribute) and its own application attribute.
const SecretSchema OTHER_PROGRAM = {
    "org.example.OtherProgram",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// SECRET_SCHEMA_DONT_MATCH_NAME keeps the schema name out of the lookup, so "unused" is not
// compared and items stored under other schema names match too. With no application attribute
// listed, items that differ only in that one are found together.
const SecretSchema ANY_PROGRAM = {
    "unused",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The variadic libsecret calls take attribute values as C strings, which c_str() of this constant
// supplies.
const std::string SERVICE(KEYCHAIN_SERVICE);

// Stores a secret for the account as another program would; true on success.
bool store_as_other_program(const std::string& account, const char* data, gsize size, const char* content_type) {
    // The explicit length lets a caller pass bytes without a terminating zero, as the three-byte
    // binary secret below does.
    SecretValue* value = secret_value_new(data, static_cast<gssize>(size), content_type);
    GError* error = nullptr;
    // The attributes are name and value pairs closed by a null pointer; without it libsecret would
    // read on past the arguments. An item whose attributes all match is updated in place, so a
    // second item for one account needs a different application value.
    const gboolean ok = secret_password_store_binary_sync(
        &OTHER_PROGRAM, SECRET_COLLECTION_DEFAULT, "Some label", value, nullptr, &error, "service", SERVICE.c_str(),
        "username", account.c_str(), "target", "default", "application", "other-app", nullptr);
    // Released before the error is looked at, so both outcomes free it.
    secret_value_unref(value);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    return ok;
}

// How many items answer to the account, whoever wrote them.
guint items_of(const std::string& account) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    // Zero is also a valid count, so the recorded failure is what stops a test that expects no
    // items from passing here.
    if (service == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return 0;
    }
    GHashTable* attributes = secret_attributes_build(&ANY_PROGRAM, "service", SERVICE.c_str(), "username",
                                                     account.c_str(), "target", "default", nullptr);
    // SECRET_SEARCH_ALL matters: without it the search returns a single match, and a doubled item
    // would go unnoticed.
    GList* items = secret_service_search_sync(service, &ANY_PROGRAM, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    // GLib treats a null list as empty, so a search that failed or found nothing counts as 0 and
    // needs no branch of its own.
    const guint count = g_list_length(items);
    g_list_free_full(items, g_object_unref);
    return count;
}

// Absence is a success that holds no value, which keeps it apart from a failed lookup; deleting
// what is not there succeeds as well.
TEST_F(KeychainTest, MissingAccountIsAbsentAndDeletesCleanly) {
    const auto name = account("never-written");
    auto got = keychain_get(name);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::nullopt);
    auto deleted = keychain_delete(name);
    EXPECT_TRUE(deleted) << deleted.error();
}

TEST_F(KeychainTest, SetTwiceKeepsOneItemWithTheLastSecret) {
    const auto name = account("twice");
    ASSERT_TRUE(keychain_set(name, "first"));
    // ë and ä take two bytes each in UTF-8, so the round trip also covers text whose byte length
    // differs from its character count.
    auto second = keychain_set(name, "sëcond pässword");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(items_of(name), 1u);
    auto got = keychain_get(name);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::optional<std::string>("sëcond pässword"));

    ASSERT_TRUE(keychain_delete(name));
    EXPECT_EQ(items_of(name), 0u);
    // The fallback is a string rather than nullopt, so a failed call cannot pass for an absent
    // item.
    EXPECT_EQ(keychain_get(name).value_or("error"), std::nullopt);
}

// The foreign item carries its own schema name and an extra application attribute, so the keychain
// has to find it by service, username and target alone.
TEST_F(KeychainTest, ItemOfAnotherProgramIsFoundUpdatedAndDeleted) {
    const auto name = account("foreign");
    const std::string secret = "from elsewhere";
    ASSERT_TRUE(store_as_other_program(name, secret.data(), secret.size(), "text/plain"));
    auto got = keychain_get(name);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::optional<std::string>(secret));

    ASSERT_TRUE(keychain_set(name, "replaced"));
    EXPECT_EQ(items_of(name), 1u) << "the existing item is updated, not doubled";
    EXPECT_EQ(keychain_get(name).value_or(std::nullopt), std::optional<std::string>("replaced"));

    ASSERT_TRUE(keychain_delete(name));
    EXPECT_EQ(items_of(name), 0u);
}

TEST_F(KeychainTest, SecretThatIsNotUtf8IsRefused) {
    const auto name = account("binary");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The array has no terminator, so sizeof
    // gives exactly the 3 bytes to store.
    const char bytes[] = {'\xff', '\xfe', 'a'};
    ASSERT_TRUE(store_as_other_program(name, bytes, sizeof bytes, "application/octet-stream"));
    auto got = keychain_get(name);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Data is not UTF-8 encoded");
}

TEST_F(KeychainTest, SeveralMatchingItemsAreReportedNotGuessed) {
    const auto name = account("ambiguous");
    ASSERT_TRUE(store_as_other_program(name, "one", 3, "text/plain"));
    // Same lookup attributes, different application: a second item.
    SecretValue* value = secret_value_new("two", 3, "text/plain");
    // With "other-app" the attributes would equal those of the first item and replace it;
    // "third-app" makes the store add one, giving the count of 2 below.
    ASSERT_TRUE(secret_password_store_binary_sync(
        &OTHER_PROGRAM, SECRET_COLLECTION_DEFAULT, "Another label", value, nullptr, nullptr, "service", SERVICE.c_str(),
        "username", name.c_str(), "target", "default", "application", "third-app", nullptr));
    secret_value_unref(value);
    ASSERT_EQ(items_of(name), 2u);
    // The three calls run while the list is built, before the first check. Only the prefix is
    // compared, as the rest of the text is left open.
    for (const auto& error :
         {error_of(keychain_get(name)), error_of(keychain_set(name, "x")), error_of(keychain_delete(name))}) {
        EXPECT_TRUE(error.starts_with("Platform secure storage failure: ")) << error;
    }
    // Still two items: neither the refused set nor the refused delete changed anything first.
    EXPECT_EQ(items_of(name), 2u);
    GError* error = nullptr;
    // keychain_delete refuses the pair, so the test tidies up through libsecret itself, which
    // clears the matches together. A failure here is dropped because the checks are already done.
    secret_password_clear_sync(&ANY_PROGRAM, nullptr, &error, "service", SERVICE.c_str(), "username", name.c_str(),
                               "target", "default", nullptr);
    if (error) g_error_free(error);
}

// Runs in a child process whose session bus address points at nothing, so
// libsecret fails at once instead of starting a bus.
TEST(KeychainWithoutService, ReportsTheMissingProvider) {
    // The variable is set by the parent test for its child, so an ordinary run skips this body and
    // leaves the real session bus alone.
    if (std::getenv("ZC_STORE_DEAD_BUS_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of the test below";
    EXPECT_EQ(error_of(keychain_get("any")), NO_SERVICE);
    EXPECT_EQ(error_of(keychain_set("any", "secret")), NO_SERVICE);
    EXPECT_EQ(error_of(keychain_delete("any")), NO_SERVICE);

    // Saving with a password fails with the keychain's text, yet the row is
    // written; without a password the keychain is not needed; deleting
    // ignores the keychain.
    MetaStore store;
    model::ConnConfig config;
    config.id = "c-dead-bus";
    config.name = "Dead bus";
    config.password = "pw";
    auto saved = testing::run(store.save_connection(config));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), NO_SERVICE);
    auto listed = testing::run(store.list_connections());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "Dead bus");
    // The connections table has no password column, so a listed record comes back with an empty
    // one.
    EXPECT_EQ(listed->front().password, "");

    // The id stays the same, so this save updates the row written by the failed save above.
    config.password.clear();
    EXPECT_TRUE(testing::run(store.save_connection(config)));
    EXPECT_TRUE(testing::run(store.delete_connection(config.id)));
    EXPECT_TRUE(testing::run(store.list_connections()).value().empty());
}

// Starts this same test binary again, filtered to the one test above, with a bus address that
// leads nowhere. A separate process gets the changed environment from its start, and the parent's
// own connection to the bus is untouched.
TEST(KeychainWithoutService, ChildProcessSeesTheProviderTexts) {
    const std::string scratch = zc_test::scratch_dir("store-dead-bus");
    std::vector<std::string> env_strings;
    // The old entries must go, not just be followed by new ones: with a name listed twice, getenv
    // typically returns the first. DISPLAY gets no replacement.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") || entry.starts_with("DISPLAY=") ||
            entry.starts_with("XDG_DATA_HOME=")) {
            continue;
        }
        env_strings.push_back(entry);
    }
    env_strings.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch + "/no-bus-here");
    // Sends the child's meta.db to the scratch folder instead of the user's own.
    env_strings.push_back("XDG_DATA_HOME=" + scratch);
    env_strings.push_back("ZC_STORE_DEAD_BUS_CHILD=1");
    // These pointers lead into env_strings, so they are taken after its last push_back; a later
    // one could move the strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    // The child applies the actions in the order they were added: stdout and stderr both become
    // the pipe's write end, then the unused read end is closed.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The arguments are strings because argv needs writable char pointers.
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=KeychainWithoutService.ReportsTheMissingProvider";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    const int rc = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    // The parent's write end must be closed next, or the read loop below would never see the end
    // of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(rc, 0) << std::strerror(rc);

    std::string output;
    char buffer[4096];
    // The pipe is drained before waitpid: a child that filled it would block on its write and
    // never exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The exit status is not enough, since a skipped test also ends with 0. This line of output
    // shows that the test body ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace
} // namespace zeradeza_client::store
