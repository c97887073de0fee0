// The refusals that every command writing to a user's database shares, so
// the interface sees one wording and one marker whichever command refused.
#pragma once

#include "db/config/conn_config.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// "Connection '{}' is read-only — refusing to write."
std::string read_only_refusal(std::string_view connection_name);

// The PRODUCTION_CONFIRM_REQUIRED marker text; the interface asks the user
// and sends the same call again with the confirmation set.
std::string production_confirm_refusal(std::string_view connection_name);

// The write guards in their fixed order: a read-only connection is refused
// even when the production write was confirmed; a production connection is
// refused unless `production_confirmed`. Nothing when writing may go ahead.
std::optional<std::string> write_refusal(const config::ConnConfig& config, bool production_confirmed);

} // namespace zeradeza_client::db
