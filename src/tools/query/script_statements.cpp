// Cutting and reading a script's statements once per reading.
#include "tools/query/script_statements.hpp"

#include "sql/script/classify.hpp"
#include "tools/query/transaction_end.hpp"

namespace zeradeza_client::tools::query {

using sql::script::StatementKind;

bool needs_write_authorization(std::string_view statement, StatementKind kind, const sql::Quoting& quoting) {
    return kind == StatementKind::Write || kind == StatementKind::Ddl || kind == StatementKind::Unknown ||
           sql::script::lifts_read_only(statement, quoting);
}

ScriptStatements::Place& ScriptStatements::place(std::size_t from, const sql::Quoting& quoting) {
    if (m_last == nullptr || m_last->quoting != quoting) {
        m_last = nullptr;
        for (auto& lane : m_lanes) {
            if (lane.quoting == quoting) {
                m_last = &lane;
                break;
            }
        }
        if (m_last == nullptr) m_last = &m_lanes.emplace_back(Lane{quoting, {}});
    }
    auto [at, added] = m_last->places.try_emplace(from);
    if (added) at->second.piece = sql::script::next_statement(m_script, from, quoting);
    return at->second;
}

std::optional<sql::script::StatementPiece> ScriptStatements::cut(std::size_t from, const sql::Quoting& quoting) {
    return place(from, quoting).piece;
}

const ScriptStatement* ScriptStatements::read(std::size_t from, const sql::Quoting& quoting) {
    Place& at = place(from, quoting);
    if (!at.piece) return nullptr;
    if (!at.statement) {
        const auto text = at.piece->text;
        ScriptStatement statement;
        statement.text = text;
        statement.next = at.piece->next;
        statement.quoting = quoting;
        statement.kind = sql::script::classify_statement(text, quoting);
        statement.only_comments = sql::script::holds_only_comments(text, quoting);
        statement.needs_authorization = needs_write_authorization(text, statement.kind, quoting);
        statement.commits = is_commit(text, quoting);
        statement.step = sql::script::read_transaction_step(text, quoting);
        at.statement = statement;
    }
    return &*at.statement;
}

} // namespace zeradeza_client::tools::query
