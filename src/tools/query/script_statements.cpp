// Cutting and reading a script's statements once per reading.
#include "tools/query/script_statements.hpp"

#include "sql/script/classify.hpp"
#include "tools/query/transaction_end.hpp"

#include <algorithm>

namespace zeradeza_client::tools::query {

using sql::script::StatementKind;

bool needs_write_authorization(std::string_view statement, StatementKind kind, const sql::Quoting& quoting) {
    return needs_write_authorization(sql::script::read_opening(statement, quoting), kind, quoting);
}

bool needs_write_authorization(const sql::script::StatementOpening& statement, StatementKind kind,
                               const sql::Quoting& quoting) {
    // Unknown stands with Write and Ddl, so a statement whose kind could not be told is held back
    // like one that writes. The last test goes by the words and not the kind: a statement of some
    // other kind still needs the authorization when it lifts read-only.
    return kind == StatementKind::Write || kind == StatementKind::Ddl || kind == StatementKind::Unknown ||
           sql::script::lifts_read_only(statement, quoting);
}

ScriptStatements::Lane& ScriptStatements::lane(const sql::Quoting& quoting) {
    if (m_last != nullptr && m_last->quoting == quoting) return *m_last;
    for (auto& lane : m_lanes) {
        if (lane.quoting == quoting) {
            m_last = &lane;
            return lane;
        }
    }
    // The lanes sit in a deque because m_last and the references handed out point at its elements,
    // and adding one at the end leaves the others where they are.
    m_last = &m_lanes.emplace_back(quoting);
    return *m_last;
}

ScriptStatements::Place ScriptStatements::cut_place(std::size_t from, const sql::Quoting& quoting) const {
    return Place{from, sql::script::next_statement(m_script, from, quoting), std::nullopt};
}

// Every answer of place() goes through here, so that the lane remembers the spot and the next call
// can try the place after it before searching.
ScriptStatements::Place& ScriptStatements::take(Lane& lane, Chain& chain, std::size_t at) {
    lane.chain = &chain;
    lane.at = at;
    return chain[at];
}

ScriptStatements::Place& ScriptStatements::place(std::size_t from, const sql::Quoting& quoting) {
    Lane& lane = this->lane(quoting);
    // The statement after the one asked last, as a run and a walk ask.
    if (lane.chain != nullptr && lane.at + 1 < lane.chain->size() && (*lane.chain)[lane.at + 1].from == from)
        return take(lane, *lane.chain, lane.at + 1);
    // Each place is kept once in its lane: found where it was cut, or cut
    // at the end of the chain it follows, or else in a chain of its own.
    Chain* follows = nullptr;
    // A chain is never empty here, since one is filled as soon as it is made. A chain that could
    // be extended is only remembered, as a later one may already hold the place: if one ends with
    // a piece whose next is 25 and another starts at 25, the second answers.
    for (auto& chain : lane.chains) {
        const Place& last = chain.back();
        if (from > last.from) {
            if (last.piece && last.piece->next == from) follows = &chain;
            continue;
        }
        // `from` is at most the last place's start, so the search always lands on a place. With
        // places at 0 and 10, asking for 5 lands on 10, which does not match, and the next chain
        // is tried.
        auto found = std::lower_bound(chain.begin(), chain.end(), from,
                                      [](const Place& place, std::size_t at) { return place.from < at; });
        if (found->from == from) return take(lane, chain, static_cast<std::size_t>(found - chain.begin()));
    }
    Chain& chain = follows != nullptr ? *follows : lane.chains.emplace_back();
    // A place with no piece left is stored too, so asking there again cuts nothing; having no
    // piece, it is never followed.
    chain.push_back(cut_place(from, quoting));
    return take(lane, chain, chain.size() - 1);
}

std::optional<sql::script::StatementPiece> ScriptStatements::cut(std::size_t from, const sql::Quoting& quoting) {
    return place(from, quoting).piece;
}

const ScriptStatement* ScriptStatements::read(std::size_t from, const sql::Quoting& quoting) {
    Place& at = place(from, quoting);
    if (!at.piece) return nullptr;
    if (!at.statement) {
        // The opening is read once and shared by every question below.
        const auto opening = sql::script::read_opening(at.piece->text, quoting);
        ScriptStatement statement;
        statement.text = opening.text;
        statement.next = at.piece->next;
        statement.quoting = quoting;
        statement.kind = sql::script::classify_statement(opening, quoting);
        statement.only_comments = opening.holds_only_comments();
        statement.needs_authorization = needs_write_authorization(opening, statement.kind, quoting);
        statement.commits = is_commit(opening, quoting);
        statement.step = sql::script::read_transaction_step(opening, quoting);
        at.statement = statement;
    }
    return &*at.statement;
}

} // namespace zeradeza_client::tools::query
