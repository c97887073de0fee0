// Keychain tests talk to the test services' Secret Service on their private
// session bus; each test uses accounts of its own and removes them after.
#pragma once

#include "store/keychain.hpp"
#include "store_fixture.hpp"

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace zeradeza_client::store::testing {

class KeychainTest : public StoreTest {
protected:
    void SetUp() override {
        ZC_REQUIRE_ENV(bus, "DBUS_SESSION_BUS_ADDRESS");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& account : m_accounts)
            (void)keychain_delete(account);
    }

    // An account name no other test or process uses.
    std::string account(const std::string& name) {
        static std::atomic<int> counter{0};
        m_accounts.push_back("store-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
        return m_accounts.back();
    }

private:
    std::vector<std::string> m_accounts;
};

} // namespace zeradeza_client::store::testing
