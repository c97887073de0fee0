// The ways a script may be read, walked as a small graph: a node is a place
// in the script with a reading, and its statement leads to the next place
// under the same reading, or under both after a statement that may change it.
#include "sql/script/script_reading.hpp"

#include "sql/script/split.hpp"
#include "support/ascii_case.hpp"

#include <map>
#include <tuple>
#include <vector>

namespace zeradeza_client::sql::script {

namespace {

// A reading as a key: its backslash and double-quote rules (the engine is
// the walk's own).
using Place = std::tuple<std::size_t, Backslashes, DoubleQuotes>;

Place place_of(std::size_t pos, const Quoting& quoting) {
    return {pos, quoting.backslashes(), quoting.double_quotes()};
}

struct Node {
    bool holds = false;
    std::vector<Place> next;
    Reach reach = Reach::None;
};

Reach combined(const std::vector<Reach>& reaches) {
    bool some_none = false;
    bool some_every = false;
    for (auto reach : reaches) {
        if (reach == Reach::Some) return Reach::Some;
        (reach == Reach::None ? some_none : some_every) = true;
    }
    if (some_none && some_every) return Reach::Some;
    return some_every ? Reach::Every : Reach::None;
}

} // namespace

bool may_change_reading(std::string_view text, model::Engine engine) {
    return model::is_mysql_wire(engine) && support::ascii_icontains(text, "sql_mode");
}

Reach statements_where(std::string_view script, const SessionReading& reading,
                       const std::function<bool(std::string_view, const Quoting&)>& holds,
                       const std::function<bool(const Quoting&)>& taken) {
    auto tested = [script, &holds](std::size_t from, const Quoting& quoting) -> std::optional<TestedStatement> {
        auto piece = next_statement(script, from, quoting);
        if (!piece) return std::nullopt;
        return TestedStatement{piece->text, piece->next, holds(piece->text, quoting)};
    };
    return tested_statements_where(script, reading, tested, taken);
}

Reach tested_statements_where(std::string_view script, const SessionReading& reading, const StatementTest& tested,
                              const std::function<bool(const Quoting&)>& taken) {
    const auto engine = reading.engine();
    auto taken_of = [&taken](std::vector<Quoting> readings) {
        if (taken) std::erase_if(readings, [&taken](const Quoting& quoting) { return !taken(quoting); });
        return readings;
    };
    // After a statement that may change the session's sql_mode, the server
    // reads on by a mode nothing here can know.
    const auto after_change = taken_of(SessionReading::unsettled(engine).possible(script));
    std::map<Place, Node> nodes;
    std::vector<Place> starts;
    for (const auto& quoting : taken_of(reading.possible(script)))
        starts.push_back(place_of(0, quoting));
    std::vector<Place> pending = starts;
    while (!pending.empty()) {
        const Place place = pending.back();
        pending.pop_back();
        if (nodes.contains(place)) continue;
        Node& node = nodes[place];
        const auto quoting = Quoting::for_session(engine, std::get<1>(place), std::get<2>(place));
        auto piece = tested(std::get<0>(place), quoting);
        if (!piece) continue;
        if (piece->holds) {
            node.holds = true;
            continue;
        }
        if (may_change_reading(piece->text, engine)) {
            for (const auto& next : after_change)
                node.next.push_back(place_of(piece->next, next));
        } else {
            node.next = {place_of(piece->next, quoting)};
        }
        for (const auto& next : node.next)
            pending.push_back(next);
    }
    // A statement always leads further into the script, so every node's
    // successors lie after it and are weighed first.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        Node& node = it->second;
        if (node.holds) {
            node.reach = Reach::Every;
        } else if (!node.next.empty()) {
            std::vector<Reach> reaches;
            for (const auto& next : node.next)
                reaches.push_back(nodes.at(next).reach);
            node.reach = combined(reaches);
        }
    }
    std::vector<Reach> reaches;
    for (const auto& start : starts)
        reaches.push_back(nodes.at(start).reach);
    return combined(reaches);
}

} // namespace zeradeza_client::sql::script
