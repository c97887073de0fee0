// Reading a whole script the way the session that runs it will: a guard
// that decides before anything is sent must cover every reading the session
// may give each statement. On the MySQL protocol those are the readings of
// the connection (sql/quoting.hpp: both double-quote readings, and both
// backslash readings until the connection's first session settled them),
// and every reading after a statement of the script that may change the
// session's sql_mode (the server reads each later statement by the new
// mode).
#pragma once

#include "model/conn_config.hpp"
#include "sql/quoting.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zeradeza_client::sql::script {

// Whether `text` may change how a session of `engine` reads backslashes in
// the statements after it: on the MySQL protocol, any text that names
// sql_mode (in any letter case), which errs towards reading both ways.
bool may_change_reading(std::string_view text, model::Engine engine);

// How many of the ways to read a script hold a statement for which a test
// holds.
enum class Reach : std::uint8_t {
    // No way of reading the script does.
    None,
    // Some ways do and some do not: the readings disagree.
    Some,
    // Every way does.
    Every,
};

// Cuts `script` into statements by each reading `reading` allows for it
// (taking every reading after a statement that may change it) and tells
// whether `holds(statement, quoting)` is true of a statement on none, some or
// every of those ways. With `taken`, only the readings it accepts are
// walked, at the start and after a change alike.
Reach statements_where(std::string_view script, const SessionReading& reading,
                       const std::function<bool(std::string_view, const Quoting&)>& holds,
                       const std::function<bool(const Quoting&)>& taken = {});

// One statement of a script as a reading cuts it, with the answer of the
// test for it.
struct TestedStatement {
    std::string_view text;
    // Where the rest of the script begins.
    std::size_t next = 0;
    bool holds = false;
};

// The statement of the script that begins at byte `from` as `quoting` cuts
// it, tested; nothing when only White_Space and semicolons are left.
using StatementTest = std::function<std::optional<TestedStatement>(std::size_t from, const Quoting& quoting)>;

// statements_where over the statements `tested` gives, for a caller that
// keeps what it cut and read of each statement for a later use.
Reach tested_statements_where(std::string_view script, const SessionReading& reading, const StatementTest& tested,
                              const std::function<bool(const Quoting&)>& taken = {});

} // namespace zeradeza_client::sql::script
