// What the tests of API keys share: a fresh meta.db per test, the test
// services' Secret Service with the fixed API-key accounts held and emptied
// for the test.
#pragma once

#include "store/keychain.hpp"
#include "store/meta_store.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/fixed_accounts.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace zeradeza_client::testing {

// Only the accounts in this list are emptied around a test, so a key stored under an account that
// is not here would reach the next test.
inline constexpr std::array<const char*, 4> API_KEY_ACCOUNTS = {"ai.anthropic.api-key", "ai.openai.api-key",
                                                                "ai.gemini.api-key", "ai.nimbrel.api-key"};

class KeyedStoreTest : public ::testing::Test {
protected:
    KeyedStoreTest() {
        // Suite and test name form the directory name, so test Foo.Bar gets keyed-Foo-Bar. The
        // variable is set before the store below is constructed.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        ::setenv("XDG_DATA_HOME",
                 zc_test::scratch_dir(std::string("keyed-") + info->test_suite_name() + "-" + info->name()).c_str(), 1);
        m_store = std::make_shared<store::MetaStore>();
    }

    void SetUp() override {
        ZC_REQUIRE_ENV(bus, "DBUS_SESSION_BUS_ADDRESS");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        // The lock comes before the emptying; the other way round, a test running in another
        // process could lose its keys midway.
        m_lock.emplace();
        clear_accounts();
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp ended early. Without the lock the accounts may
        // be in another test's use, so they stay untouched.
        if (m_lock) clear_accounts();
        m_lock.reset();
    }

    store::MetaStore& meta() { return *m_store; }
    std::shared_ptr<store::MetaStore> meta_ptr() { return m_store; }

    // The keychain entry of `account`, or nothing.
    static std::optional<std::string> stored_key(const char* account) {
        // A failed read marks the test as failed and then returns nothing, like an absent entry.
        auto key = store::keychain_get(account);
        EXPECT_TRUE(key) << key.error();
        return key ? *key : std::nullopt;
    }

    static void store_key(const char* account, const std::string& secret) {
        auto stored = store::keychain_set(account, secret);
        // ASSERT_TRUE leaves only this function; the calling test runs on after a failed write.
        ASSERT_TRUE(stored) << stored.error();
    }

    store::Settings stored_settings() {
        auto settings = zc_test::run_async(meta().settings());
        EXPECT_TRUE(settings) << settings.error();
        return settings ? *settings : store::Settings{};
    }

private:
    static void clear_accounts() {
        for (const char* account : API_KEY_ACCOUNTS) {
            // The failure is not fatal, so the loop still empties the accounts that follow.
            auto removed = store::keychain_delete(account);
            EXPECT_TRUE(removed) << removed.error();
        }
    }

    std::shared_ptr<store::MetaStore> m_store;
    std::optional<zc_test::FixedAccountsLock> m_lock;
};

} // namespace zeradeza_client::testing
