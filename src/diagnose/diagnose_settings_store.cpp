/*
 * Combines two sources into one settings value: the switch comes from the store, the key's
 * presence from the keychain. Loading awaits the store first and then the keychain through a
 * blocking job; saving writes only the switch and then loads both again. set_diagnose_key and
 * read_diagnose_key call the keychain on the caller's thread.
 */
#include "diagnose/diagnose_settings_store.hpp"

#include "store/keychain.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

namespace zeradeza_client::diagnose {
namespace {

constexpr const char* ENABLED_KEY = "diag.enabled";

struct ReadKeyJob {
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> operator()() const {
        return read_diagnose_key();
    }
};

} // namespace

asio::awaitable<std::expected<DiagnoseSettings, std::string>> load_diagnose_settings(store::MetaStore& store) {
    ZC_CO_TRY(stored, store.settings());
    DiagnoseSettings settings;
    auto enabled = stored->find(ENABLED_KEY);
    // A missing entry counts as on, so the feature starts enabled; a stored value other than "1",
    // even "true", turns it off.
    settings.enabled = enabled == stored->end() || enabled->second == "1";
    ZC_CO_TRY(key, read_diagnose_key_off_thread());
    // A stored key of only white space counts as no key, though read_diagnose_key would still
    // return it.
    settings.key_set = *key && !support::trim_white_space(**key).empty();
    co_return settings;
}

asio::awaitable<std::expected<DiagnoseSettings, std::string>> set_diagnose_settings(store::MetaStore& store,
                                                                                    DiagnoseSettings settings) {
    store::Settings pairs;
    pairs.emplace(ENABLED_KEY, settings.enabled ? "1" : "0");
    ZC_CO_TRY(written, store.set_setting(std::move(pairs)));
    co_return co_await load_diagnose_settings(store);
}

std::expected<bool, std::string> set_diagnose_key(std::string_view key) {
    const std::string_view trimmed = support::trim_white_space(key);
    // A blank key means removal, so clearing it deletes the entry instead of storing an empty one.
    if (trimmed.empty()) {
        auto removed = store::keychain_delete(NIMBREL_ACCOUNT);
        if (!removed) return std::unexpected(std::move(removed.error()));
        return false;
    }
    auto stored = store::keychain_set(NIMBREL_ACCOUNT, trimmed);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return true;
}

std::expected<std::optional<std::string>, std::string> read_diagnose_key() {
    return store::keychain_get(NIMBREL_ACCOUNT);
}

asio::awaitable<std::expected<std::optional<std::string>, std::string>> read_diagnose_key_off_thread() {
    return support::run_blocking_job(ReadKeyJob{});
}

} // namespace zeradeza_client::diagnose
