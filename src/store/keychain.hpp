// Secrets in the desktop keychain (the Secret Service on the session bus):
// connection passwords under the connection's id and the fixed API-key
// accounts, all under one service name. The calls block until the service
// answers; run them off the asynchronous workers where that matters.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::store {

// The service attribute of every entry the program writes.
inline constexpr std::string_view KEYCHAIN_SERVICE = "com.zeradeza.client";

// The secret of the account, or nothing when no item matches, or the error
// text ("Couldn't access platform secure storage: ...", "Platform secure
// storage failure: ...", "Data is not UTF-8 encoded").
[[nodiscard]] std::expected<std::optional<std::string>, std::string> keychain_get(std::string_view account);

// Creates the account's item, or replaces the secret of the matching one.
[[nodiscard]] std::expected<void, std::string> keychain_set(std::string_view account, std::string_view secret);

// Removes the account's item; succeeds also when there is none.
[[nodiscard]] std::expected<void, std::string> keychain_delete(std::string_view account);

} // namespace zeradeza_client::store
