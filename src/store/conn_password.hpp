// A connection record's password as the keychain keeps it: records are saved
// without their passwords, so whoever opens a saved record fills it here.
#pragma once

#include "model/conn_config.hpp"

#include <asio/awaitable.hpp>

namespace zeradeza_client::store {

// The record with its password read from the keychain (account: the
// record's id) when it is empty. Never fails: a missing entry or a keychain
// error leaves the password empty.
asio::awaitable<model::ConnConfig> fill_password(model::ConnConfig config);

} // namespace zeradeza_client::store
