#include "db/mysql/shared_backslashes.hpp"

namespace zeradeza_client::db::mysql {

std::optional<Backslashes> SharedBackslashes::settled() const {
    const auto rule = m_rule.load();
    if (rule == UNSETTLED) return std::nullopt;
    return static_cast<Backslashes>(rule);
}

Backslashes SharedBackslashes::settle(Backslashes observed) {
    auto expected = UNSETTLED;
    // Sessions of one pool may finish their set-up on different threads; the
    // first one wins and the others learn its rule.
    if (m_rule.compare_exchange_strong(expected, static_cast<std::uint8_t>(observed))) return observed;
    return static_cast<Backslashes>(expected);
}

} // namespace zeradeza_client::db::mysql
