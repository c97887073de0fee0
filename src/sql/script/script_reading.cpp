// The ways a script may be read, walked as a small graph: a node is a place
// in the script with a reading, and its statement leads to the next place
// under the same reading, or under both after a statement that may change it.
#include "sql/script/script_reading.hpp"

#include "sql/script/split.hpp"
#include "support/ascii_case.hpp"

#include <map>
#include <utility>
#include <vector>

namespace zeradeza_client::sql::script {

namespace {

using Place = std::pair<std::size_t, Backslashes>;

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
    return model::is_mysql_wire(engine) && support::ascii_lower(text).find("sql_mode") != std::string::npos;
}

Reach statements_where(std::string_view script, const SessionReading& reading,
                       const std::function<bool(std::string_view, const Quoting&)>& holds) {
    const auto engine = reading.engine();
    std::map<Place, Node> nodes;
    std::vector<Place> starts;
    for (const auto& quoting : reading.possible())
        starts.emplace_back(0, quoting.backslashes());
    std::vector<Place> pending = starts;
    while (!pending.empty()) {
        const Place place = pending.back();
        pending.pop_back();
        if (nodes.contains(place)) continue;
        Node& node = nodes[place];
        const auto quoting = Quoting::for_session(engine, place.second);
        auto piece = next_statement(script, place.first, quoting);
        if (!piece) continue;
        if (holds(piece->text, quoting)) {
            node.holds = true;
            continue;
        }
        if (may_change_reading(piece->text, engine)) {
            node.next = {{piece->next, Backslashes::Escape}, {piece->next, Backslashes::Plain}};
        } else {
            node.next = {{piece->next, place.second}};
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
