// The error-explanation commands through the command table, with the switch
// in a real meta.db, the key in the real Secret Service and the service a
// loopback server.
#include "commands/types/diagnose_tables.hpp"
#include "http/api_endpoints.hpp"
#include "wire/decode.hpp"
#include "wire/encode.hpp"
#include "zc_test/command_caller.hpp"
#include "zc_test/keyed_store.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/msg_builder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zeradeza_client::diagnose {
namespace {

using zc_test::Bytes;
using zc_test::msg;

// Drives the settings, key and explanation commands by name with encoded arguments, as a caller of
// the command table would. The fixture binds the settings store and the loopback server's address
// into one container, and the calls go through that container. Tests prepare state through the key
// store or the settings directly, call a command, then look at its answer, at what was stored and
// at what the server received. The server has one fixed reply, so a test that needs a failing
// service brings its own.
constexpr const char* ACCOUNT = "ai.nimbrel.api-key";

class DiagnoseCommands : public testing::KeyedStoreTest {
protected:
    // The server has to be running before the container is filled, because the endpoints are built
    // from its base URL. The caller is optional for the same reason: it can only be made once the
    // container is complete.
    DiagnoseCommands()
        : m_server([](const zc_test::ReceivedRequest&) {
              return zc_test::json_reply(
                  200, R"({"answers":{"kind":{"choice":"timeout","confidence":0.93},"retryable":{"noul":0.8}}})");
          }) {
        tirlo::Container container;
        container.bind(meta_ptr());
        container.bind(std::make_shared<http::ApiEndpoints>(http::ApiEndpoints::all_at(m_server.base_url())));
        m_caller.emplace(std::make_shared<const tirlo::Container>(std::move(container)));
    }

    tirlo::CommandResult call(const std::string& name, const Bytes& body) { return m_caller->call(name, body); }
    template <class T> T call_as(const std::string& name, const Bytes& body) {
        return m_caller->call_as<T>(name, body);
    }

    DiagnoseSettings settings() { return call_as<DiagnoseSettings>("diagnose_settings", {}); }

    // The encoded answer of diagnose_error, compared with the encoding of
    // what it should be.
    Bytes diagnose(const char* message) {
        // The arguments travel as an array of two, the engine and then the message. A failed call
        // is reported here and gives empty bytes, so the tests can compare the result without
        // checking it first.
        auto result = call("diagnose_error", msg().arr(2).str("MySQL").str(message));
        EXPECT_TRUE(result) << result.error().display();
        return result ? *result : Bytes{};
    }
    static Bytes encoded(std::optional<Diagnosis> diagnosis) { return wire::encode(diagnosis); }

    // Declared before the caller, so it is built first and destroyed last: the container in the
    // caller holds this server's address.
    zc_test::LoopbackHttpServer m_server;
    std::optional<zc_test::CommandCaller> m_caller;
};

TEST_F(DiagnoseCommands, OnByDefaultWithoutAKey) {
    // The pair is `enabled`, then `key_set`. Nothing is stored yet, so the switch shows its
    // default.
    EXPECT_EQ(settings(), (DiagnoseSettings{true, false}));
}

TEST_F(DiagnoseCommands, KeyIsStoredTrimmedAndRemovedWhenBlank) {
    // The answer tells whether a key is set afterwards: true once one is stored, false when a
    // blank text removed it.
    EXPECT_EQ(call_as<bool>("set_diagnose_key", msg().arr(1).str("  nb-key-1 \n")), true);
    EXPECT_EQ(stored_key(ACCOUNT), "nb-key-1");
    EXPECT_EQ(settings(), (DiagnoseSettings{true, true}));

    EXPECT_EQ(call_as<bool>("set_diagnose_key", msg().arr(1).str(" \t ")), false);
    EXPECT_EQ(stored_key(ACCOUNT), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_EQ(call_as<bool>("set_diagnose_key", msg().arr(1).str("")), false);
}

TEST_F(DiagnoseCommands, ABlankStoredKeyIsNoKey) {
    // Put into the store directly, since `set_diagnose_key` would trim this to nothing and remove
    // the entry.
    store_key(ACCOUNT, "   ");
    EXPECT_EQ(settings(), (DiagnoseSettings{true, false}));
}

TEST_F(DiagnoseCommands, SwitchIsStoredAndKeySetComesFromTheKeychain) {
    store_key(ACCOUNT, "nb-key");
    // The `key_set` sent here is false, yet the answer says true: the field is required in the
    // arguments but its value is taken from the key store, so a caller cannot change it this way.
    EXPECT_EQ(
        call_as<DiagnoseSettings>("set_diagnose_settings",
                                  msg().arr(1).map(2).str("enabled").boolean(false).str("key_set").boolean(false)),
        (DiagnoseSettings{false, true}));
    EXPECT_EQ(stored_settings().at("diag.enabled"), "0");

    // Both fields are required.
    auto missing = call("set_diagnose_settings", msg().arr(1).map(1).str("enabled").boolean(true));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "failed to decode command arguments: missing field `key_set`");
}

TEST_F(DiagnoseCommands, OnlyExactlyOneMeansOn) {
    // A missing setting means on, as the first test shows, but a stored value such as "yes" or "
    // 1" reads as off. There is no trimming and no other spelling of true.
    for (const char* stored : {"yes", "true", " 1", ""}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(zc_test::run_async(meta().set_setting({{"diag.enabled", stored}})));
        EXPECT_FALSE(settings().enabled);
    }
}

TEST_F(DiagnoseCommands, NoExchangeWhenOffKeylessOrBlank) {
    // No key.
    EXPECT_EQ(diagnose("Lock wait timeout exceeded"), encoded(std::nullopt));
    // The order isolates the causes. With the key in place, only the blank message can stop the
    // next call, and after that only the switch can stop the last one.
    store_key(ACCOUNT, "nb-key");
    // A blank message.
    EXPECT_EQ(diagnose(" \n\n "), encoded(std::nullopt));
    // Switched off.
    ASSERT_TRUE(zc_test::run_async(meta().set_setting({{"diag.enabled", "0"}})));
    EXPECT_EQ(diagnose("Lock wait timeout exceeded"), encoded(std::nullopt));
    // The answers alone would not reveal a request that was sent and its result thrown away.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(DiagnoseCommands, ExplainsWithTheStoredKey) {
    store_key(ACCOUNT, "nb-key");
    const Bytes answer = diagnose("Query execution was interrupted");
    // The reply's 0.93 and 0.8 are narrowed to float, so the expected values must be float
    // literals for the encodings to match. A retry value of 0.8 is high enough to set the flag.
    EXPECT_EQ(answer, encoded(Diagnosis{ErrorKind::Timeout, 0.93f, true, 0.8f}));
    // A map of the four fields, the kind by its variant name.
    ASSERT_FALSE(answer.empty());
    // 0x84 is the MessagePack head of a small map: 0x80 plus the number of entries, here 4.
    EXPECT_EQ(answer[0], 0x84);
    EXPECT_NE(std::string(answer.begin(), answer.end()).find("Timeout"), std::string::npos);
    const auto request = m_server.last_request();
    EXPECT_EQ(request.header("authorization"), "Bearer nb-key");
    const auto body = nlohmann::json::parse(request.body);
    // Compared as parsed JSON, so member order plays no part here.
    EXPECT_EQ(body.at("state"),
              (nlohmann::json{{"database_engine", "MySQL"}, {"error_message", "Query execution was interrupted"}}));
}

TEST_F(DiagnoseCommands, ServiceFailureIsTheCommandsFailure) {
    zc_test::LoopbackHttpServer refusing(
        [](const zc_test::ReceivedRequest&) { return zc_test::json_reply(401, "{}"); });
    // A second container with the same settings store but the refusing server's address. It is
    // handed over for this one call, and the fixture's own container stays as it was.
    tirlo::Container container;
    container.bind(meta_ptr());
    container.bind(std::make_shared<http::ApiEndpoints>(http::ApiEndpoints::all_at(refusing.base_url())));
    const tirlo::ContainerRef ctx = std::make_shared<const tirlo::Container>(std::move(container));
    store_key(ACCOUNT, "nb-key");
    const Bytes body = msg().arr(2).str("MySQL").str("x");
    auto result = m_caller->call_with(ctx, "diagnose_error", body);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "command failed: Nimbrel rejected the API key. Check it in Settings → Error help.");
}

} // namespace
} // namespace zeradeza_client::diagnose
