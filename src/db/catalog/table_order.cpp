#include "db/catalog/table_order.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zeradeza_client::db::catalog {

namespace {

constexpr std::size_t UNSEEN = std::numeric_limits<std::size_t>::max();

struct Graph {
    std::vector<std::string> names;
    // Per table, by position in `names`: the other tables it references.
    std::vector<std::set<std::size_t>> parents;
    // Per table: it references itself.
    std::vector<bool> self;
};

Graph graph_of(std::vector<std::string> names, const std::vector<FkEdge>& edges) {
    Graph graph;
    // Reserved whole, so the views into it stay valid as it grows.
    graph.names.reserve(names.size());
    std::unordered_map<std::string_view, std::size_t> index;
    for (auto& name : names)
        if (!index.contains(name)) {
            graph.names.push_back(std::move(name));
            index.emplace(graph.names.back(), graph.names.size() - 1);
        }
    graph.parents.resize(graph.names.size());
    graph.self.resize(graph.names.size());
    for (const auto& edge : edges) {
        const auto child = index.find(edge.table);
        const auto parent = index.find(edge.ref_table);
        if (child == index.end() || parent == index.end()) continue;
        if (child->second == parent->second)
            graph.self[child->second] = true;
        else
            graph.parents[child->second].insert(parent->second);
    }
    return graph;
}

// Positions 0..n-1 in passes: each pass takes, in ascending position, every
// one whose parents were all taken before the pass; a pass that takes none
// takes the first one left alone. Each table waits on a count of parents
// not yet taken, so the whole costs the tables and references once each.
std::vector<std::size_t> pass_order(const std::vector<std::set<std::size_t>>& parents) {
    const auto count = parents.size();
    std::vector<std::vector<std::size_t>> children(count);
    std::vector<std::size_t> waiting(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        waiting[i] = parents[i].size();
        for (auto parent : parents[i])
            children[parent].push_back(i);
    }
    std::vector<std::size_t> placed;
    placed.reserve(count);
    std::vector<bool> done(count, false);
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < count; ++i)
        if (waiting[i] == 0) ready.push_back(i);
    std::size_t first_left = 0;
    while (placed.size() < count) {
        std::vector<std::size_t> pass;
        pass.swap(ready);
        if (pass.empty()) {
            while (done[first_left])
                ++first_left;
            pass.push_back(first_left);
        }
        // Marked before the children are counted down, so no table counts
        // a parent placed in the same pass: those become ready for the next.
        for (auto i : pass) {
            done[i] = true;
            placed.push_back(i);
        }
        for (auto i : pass)
            for (auto child : children[i])
                if (--waiting[child] == 0 && !done[child]) ready.push_back(child);
        std::sort(ready.begin(), ready.end());
    }
    return placed;
}

// The strongly connected component of each table (Tarjan's algorithm, with
// an explicit stack so a chain of any length is safe), numbered in the order
// the components complete.
std::vector<std::size_t> components(const Graph& graph) {
    const auto count = graph.names.size();
    std::vector<std::size_t> order(count, UNSEEN);
    std::vector<std::size_t> low(count, 0);
    std::vector<bool> on_stack(count, false);
    std::vector<std::size_t> component(count, UNSEEN);
    std::vector<std::size_t> stack;
    // The visits in progress: a table and the next of its parents to follow.
    std::vector<std::pair<std::size_t, std::set<std::size_t>::const_iterator>> visits;
    std::size_t counter = 0;
    std::size_t components = 0;
    auto enter = [&](std::size_t table) {
        order[table] = low[table] = counter++;
        stack.push_back(table);
        on_stack[table] = true;
        visits.emplace_back(table, graph.parents[table].begin());
    };
    for (std::size_t root = 0; root < count; ++root) {
        if (order[root] != UNSEEN) continue;
        enter(root);
        while (!visits.empty()) {
            const auto table = visits.back().first;
            auto& next = visits.back().second;
            if (next != graph.parents[table].end()) {
                const auto parent = *next++;
                if (order[parent] == UNSEEN)
                    enter(parent);
                else if (on_stack[parent])
                    low[table] = std::min(low[table], order[parent]);
                continue;
            }
            visits.pop_back();
            if (!visits.empty()) low[visits.back().first] = std::min(low[visits.back().first], low[table]);
            if (low[table] != order[table]) continue;
            for (;;) {
                const auto member = stack.back();
                stack.pop_back();
                on_stack[member] = false;
                component[member] = components;
                if (member == table) break;
            }
            ++components;
        }
    }
    return component;
}

} // namespace

std::vector<std::string> order_parents_first(std::vector<std::string> names, const std::vector<FkEdge>& edges) {
    auto graph = graph_of(std::move(names), edges);
    std::vector<std::string> ordered;
    ordered.reserve(graph.names.size());
    for (auto i : pass_order(graph.parents))
        ordered.push_back(std::move(graph.names[i]));
    return ordered;
}

std::vector<TableGroup> reference_groups(std::vector<std::string> names, const std::vector<FkEdge>& edges) {
    const auto graph = graph_of(std::move(names), edges);
    const auto component = components(graph);
    // Groups numbered by their first table in the order given.
    std::vector<std::size_t> group_of_component(graph.names.size(), UNSEEN);
    std::vector<std::size_t> group(graph.names.size());
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < graph.names.size(); ++i) {
        auto& number = group_of_component[component[i]];
        if (number == UNSEEN) {
            number = members.size();
            members.emplace_back();
        }
        group[i] = number;
        members[number].push_back(i);
    }
    std::vector<std::set<std::size_t>> group_parents(members.size());
    std::vector<TableGroup> groups(members.size());
    for (std::size_t i = 0; i < graph.names.size(); ++i) {
        if (graph.self[i]) groups[group[i]].cyclic = true;
        for (auto parent : graph.parents[i]) {
            if (group[parent] == group[i]) {
                groups[group[i]].cyclic = true;
                continue;
            }
            group_parents[group[i]].insert(group[parent]);
            groups[group[i]].has_parents = true;
        }
    }
    // Local position of each table within its group, members in the order
    // given, for ordering a group by its own references alone.
    std::vector<std::size_t> local(graph.names.size());
    for (const auto& group_members : members)
        for (std::size_t j = 0; j < group_members.size(); ++j)
            local[group_members[j]] = j;
    std::vector<TableGroup> ordered;
    ordered.reserve(groups.size());
    for (auto g : pass_order(group_parents)) {
        std::vector<std::set<std::size_t>> inner(members[g].size());
        for (std::size_t j = 0; j < members[g].size(); ++j)
            for (auto parent : graph.parents[members[g][j]])
                if (group[parent] == g) inner[j].insert(local[parent]);
        for (auto j : pass_order(inner))
            groups[g].tables.push_back(graph.names[members[g][j]]);
        ordered.push_back(std::move(groups[g]));
    }
    return ordered;
}

} // namespace zeradeza_client::db::catalog
