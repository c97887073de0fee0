// The error-explanation switch in the local store and the service's key in
// the keychain. The switch is on unless stored as anything but "1"; without a
// key it has no effect.
#pragma once

#include "diagnose/diagnose_settings.hpp"
#include "store/meta_store.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::diagnose {

inline constexpr std::string_view NIMBREL_ACCOUNT = "ai.nimbrel.api-key";

// The switch from the store and key_set from the keychain; the store's or the
// keychain's text when either cannot be read.
asio::awaitable<std::expected<DiagnoseSettings, std::string>> load_diagnose_settings(store::MetaStore& store);

// Stores the switch ("1" or "0") and answers the settings read back;
// key_set of the argument is ignored.
asio::awaitable<std::expected<DiagnoseSettings, std::string>> set_diagnose_settings(store::MetaStore& store,
                                                                                    DiagnoseSettings settings);

// Stores the trimmed key (true) or removes it when blank (false). Blocks on
// the keychain.
[[nodiscard]] std::expected<bool, std::string> set_diagnose_key(std::string_view key);

// The stored key as it is, or nothing when there is no entry. Blocks.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_diagnose_key();

// read_diagnose_key on the blocking pool.
asio::awaitable<std::expected<std::optional<std::string>, std::string>> read_diagnose_key_off_thread();

} // namespace zeradeza_client::diagnose
