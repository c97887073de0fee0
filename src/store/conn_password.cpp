// The keychain read runs on the blocking pool: the Secret Service may take
// its time to answer.
#include "store/conn_password.hpp"

#include "store/keychain.hpp"
#include "support/blocking_job.hpp"

namespace zeradeza_client::store {

namespace {

struct ReadPasswordJob {
    std::string account;
    std::expected<std::optional<std::string>, std::string> operator()() const { return keychain_get(account); }
};

} // namespace

asio::awaitable<model::ConnConfig> fill_password(model::ConnConfig config) {
    if (!config.password.empty()) co_return config;
    auto reading = support::run_blocking_job(ReadPasswordJob{config.id});
    auto secret = co_await std::move(reading);
    // A failed keychain read leaves the password empty; the engine then
    // reports what follows from that.
    if (secret && *secret) config.password = std::move(**secret);
    co_return config;
}

} // namespace zeradeza_client::store
