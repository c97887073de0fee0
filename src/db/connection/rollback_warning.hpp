// The warning with which a MySQL-protocol server answers a rollback that
// could not undo every change: 1196 (ER_WARNING_NOT_COMPLETE_ROLLBACK, "Some
// non-transactional changed tables couldn't be rolled back"). A table whose
// engine cannot roll back (MyISAM, Aria, MEMORY, CSV) keeps each row as it is
// written, and this warning is the server's own word that such a table was
// changed in the transaction the rollback ended, or since the savepoint it
// went back to.
#pragma once

#include "db/engine/mysql/session.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

namespace zeradeza_client::db {

// One warning of a reply, as SHOW WARNINGS lists it.
struct RollbackWarning {
    // The warning's number as the server writes it ("1196").
    std::string code;
    // The server's own words.
    std::string message;

    bool operator==(const RollbackWarning&) const = default;
};

// The warning of the statement `session` ran last that says a rollback kept
// changes; nothing when its reply counted no warning or none of them is that
// one. Reads SHOW WARNINGS only when the reply counted warnings, and must be
// called before anything else runs on the session: SHOW WARNINGS keeps the
// warnings it lists, so the user's own SHOW WARNINGS after it still finds
// them. Fails with SHOW WARNINGS' own error text.
asio::awaitable<std::expected<std::optional<RollbackWarning>, std::string>>
rollback_warning(mysql::MySqlSession& session);

} // namespace zeradeza_client::db
