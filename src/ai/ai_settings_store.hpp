// The assistant's settings in the local store and its API keys in the
// keychain. The web interface sees whether a key is stored, never the key.
#pragma once

#include "ai/ai_settings.hpp"
#include "store/meta_store.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::ai {

// The settings as the stored pairs give them, each missing or unreadable
// value at its default; key_set false and keyed_providers empty.
AiSettings ai_settings_from_map(const store::Settings& settings);

// The stored settings with key_set and keyed_providers from the keychain; the
// store's or the keychain's text when either cannot be read.
asio::awaitable<std::expected<AiSettings, std::string>> load_ai_settings(store::MetaStore& store);

// Writes the six pairs of `settings` (the model under the chosen provider's
// own key, the other providers' models untouched) and answers the settings
// read back. key_set and keyed_providers of the argument are ignored.
asio::awaitable<std::expected<AiSettings, std::string>> set_ai_settings(store::MetaStore& store, AiSettings settings);

// Stores the trimmed key in the provider's keychain account (true), or
// removes the account when the key is blank (false). A key without the
// provider's prefix, or holding a control character, is refused and nothing
// changes. Blocks on the keychain.
[[nodiscard]] std::expected<bool, std::string> set_ai_key(AiProvider provider, std::string_view key);

// The provider's key as stored, or nothing when there is none or it is
// blank; the keychain's text when it cannot be read. Blocks on the keychain.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_ai_key(AiProvider provider);

// read_ai_key on the blocking pool.
asio::awaitable<std::expected<std::optional<std::string>, std::string>> read_ai_key_off_thread(AiProvider provider);

// "No {} API key set. …" for the provider.
std::string no_key_text(AiProvider provider);

} // namespace zeradeza_client::ai
