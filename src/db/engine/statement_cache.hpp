// The prepared statements of one session, keyed by their text and kept most
// recently used first, up to a fixed number. The cache only holds handles:
// preparing and closing them is the session's business, because a MySQL
// statement closes over the network and an SQLite one in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zeradeza_client::db {

// Texts longer than this are kept only while their statement runs: they are
// the multi-row INSERTs of the data tools, which never repeat, and keeping
// them would hold a copy of every row moved, here and on the server.
inline constexpr std::size_t KEPT_TEXT_LIMIT = 64 * 1024;

// Whether a statement of `text` stays cached after its run.
inline bool kept_after_run(std::string_view text) {
    return text.size() <= KEPT_TEXT_LIMIT;
}

template <class Handle> class StatementCache {
public:
    // A capacity of 0 still keeps the statement just inserted, so a session
    // never runs a statement it has already closed.
    explicit StatementCache(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

    // The statement prepared for `text`, which becomes the most recently
    // used; nothing when it is not cached.
    std::optional<Handle> find(std::string_view text) {
        auto found = m_by_text.find(text);
        if (found == m_by_text.end()) return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->second;
    }

    // Adds a statement just prepared for `text` (not cached yet) and answers
    // the least recently used one when the cache was full; the caller closes it.
    std::optional<Handle> insert(std::string text, Handle handle) {
        m_entries.emplace_front(std::move(text), handle);
        m_by_text.emplace(m_entries.front().first, m_entries.begin());
        if (m_entries.size() <= m_capacity) return std::nullopt;
        auto oldest = std::prev(m_entries.end());
        Handle evicted = oldest->second;
        m_by_text.erase(oldest->first);
        m_entries.erase(oldest);
        return evicted;
    }

    // Takes the statement prepared for `text` out of the cache and answers it
    // for the caller to close; nothing when it is not cached.
    std::optional<Handle> erase(std::string_view text) {
        auto found = m_by_text.find(text);
        if (found == m_by_text.end()) return std::nullopt;
        auto entry = found->second;
        Handle handle = entry->second;
        m_by_text.erase(found);
        m_entries.erase(entry);
        return handle;
    }

    // Empties the cache and answers every statement it held, most recently
    // used first, for the caller to close.
    std::vector<Handle> take_all() {
        std::vector<Handle> all;
        all.reserve(m_entries.size());
        for (auto& entry : m_entries)
            all.push_back(entry.second);
        m_by_text.clear();
        m_entries.clear();
        return all;
    }

    // Takes every statement `take` accepts out of the cache and answers them,
    // most recently used first, for the caller to close; the others stay in
    // their order.
    template <class Take> std::vector<Handle> take_if(Take take) {
        std::vector<Handle> taken;
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            if (!take(entry->second)) {
                ++entry;
                continue;
            }
            taken.push_back(entry->second);
            m_by_text.erase(std::string_view(entry->first));
            entry = m_entries.erase(entry);
        }
        return taken;
    }

    // The texts of at most `count` statements that `keep` accepts, most
    // recently used first.
    template <class Keep> std::vector<std::string> recent_texts(std::size_t count, Keep keep) const {
        std::vector<std::string> texts;
        for (const auto& entry : m_entries) {
            if (texts.size() >= count) break;
            if (keep(std::string_view(entry.first))) texts.push_back(entry.first);
        }
        return texts;
    }

    std::size_t size() const { return m_entries.size(); }

private:
    using Entries = std::list<std::pair<std::string, Handle>>;
    std::size_t m_capacity;
    Entries m_entries;
    // Keys view the texts held in m_entries, whose nodes never move.
    std::unordered_map<std::string_view, typename Entries::iterator> m_by_text;
};

} // namespace zeradeza_client::db
