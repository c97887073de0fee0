// The keychain read runs on the blocking pool: the Secret Service may take
// its time to answer.
#include "store/conn_password.hpp"

#include "store/keychain.hpp"

#include <tirlo/runtime/blocking_pool.hpp>

namespace zeradeza_client::store {

asio::awaitable<model::ConnConfig> fill_password(model::ConnConfig config) {
    if (!config.password.empty()) co_return config;
    auto job = [account = config.id] { return keychain_get(account); };
    try {
        auto task = tirlo::runtime::run_blocking(std::move(job));
        auto secret = co_await std::move(task);
        if (secret && *secret) config.password = std::move(**secret);
    } catch (...) {
        // A failed keychain read leaves the password empty; the engine then
        // reports what follows from that.
    }
    co_return config;
}

} // namespace zeradeza_client::store
