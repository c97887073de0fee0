// A script as its run reads it: cut into statements by each reading the
// write check weighs or the session runs it by, and each statement read for
// what the check and the run's steps ask of its words. The check, the
// refusal of a comment that never closes and the run all take their
// statements from one such value, so each statement is cut and read once
// per reading however many of them ask, and the run takes over what the
// check already read by the reading its session holds.
#pragma once

#include "sql/quoting.hpp"
#include "sql/script/classify.hpp"
#include "sql/script/split.hpp"
#include "sql/script/statement_kind.hpp"
#include "sql/script/transaction_step.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::query {

// Whether a statement may only run with the write authorization: one that
// writes by its words, or one that would let the session write again after
// the engine was told to keep it from writing (SET SESSION TRANSACTION READ
// WRITE), which a run without the authorization relies on.
bool needs_write_authorization(std::string_view statement, sql::script::StatementKind kind,
                               const sql::Quoting& quoting);
bool needs_write_authorization(const sql::script::StatementOpening& statement, sql::script::StatementKind kind,
                               const sql::Quoting& quoting);

// One statement of a script as one reading cut it, and what its words say
// to the steps of a run.
struct ScriptStatement {
    std::string_view text;
    // Where the rest of the script begins.
    std::size_t next = 0;
    sql::Quoting quoting = sql::Quoting::default_mode(model::Engine::MySql);
    sql::script::StatementKind kind = sql::script::StatementKind::Unknown;
    // It holds nothing but comments, and so runs as nothing.
    bool only_comments = false;
    // It goes to the database only with the write authorization.
    bool needs_authorization = false;
    // It commits the open transaction (is_commit).
    bool commits = false;
    sql::script::TransactionStatement step;
};

class ScriptStatements {
public:
    explicit ScriptStatements(std::string script) : m_script(std::move(script)) {}
    // The statements point into the script this value holds.
    ScriptStatements(const ScriptStatements&) = delete;
    ScriptStatements& operator=(const ScriptStatements&) = delete;

    std::string_view script() const { return m_script; }

    // The statement that begins the rest of the script at byte `from` as
    // `quoting` cuts it, or nothing when only White_Space and semicolons
    // are left. Cut once for each place and reading.
    std::optional<sql::script::StatementPiece> cut(std::size_t from, const sql::Quoting& quoting);

    // The same statement, read; null when none is left. Read once for each
    // place and reading; it lives as long as this value.
    const ScriptStatement* read(std::size_t from, const sql::Quoting& quoting);

private:
    struct Place {
        std::size_t from = 0;
        std::optional<sql::script::StatementPiece> piece;
        std::optional<ScriptStatement> statement;
    };
    // Places one reading cut one after another: each begins where the one
    // before it ends. A deque keeps each place where it is as more join.
    using Chain = std::deque<Place>;
    // What one reading cut: a chain from the start of the script, and one
    // from each place where a walk took this reading up anew.
    struct Lane {
        explicit Lane(const sql::Quoting& reading) : quoting(reading) {}
        sql::Quoting quoting;
        std::deque<Chain> chains;
        // The place asked last: a run asks for the one after it next.
        Chain* chain = nullptr;
        std::size_t at = 0;
    };

    Place& place(std::size_t from, const sql::Quoting& quoting);
    Lane& lane(const sql::Quoting& quoting);
    Place& take(Lane& lane, Chain& chain, std::size_t at);
    Place cut_place(std::size_t from, const sql::Quoting& quoting) const;

    std::string m_script;
    std::deque<Lane> m_lanes;
    // The lane asked last: a run asks the same one statement after statement.
    Lane* m_last = nullptr;
};

} // namespace zeradeza_client::tools::query
