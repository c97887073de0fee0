#include "db/guard/write_permission.hpp"

#include "support/unicode_text.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

namespace {

// The most characters of a statement a refusal quotes.
constexpr std::size_t EXCERPT_SCALARS = 120;

// The bytes of the ASCII blank or the Unicode line break that `text` opens
// with; 0 for any other character.
std::size_t spacing_at(std::string_view text) {
    if (text.empty()) return 0;
    if (std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos) return 1;
    for (std::string_view line_break : {"\u0085", "\u2028", "\u2029"})
        if (text.starts_with(line_break)) return line_break.size();
    return 0;
}

// The statement on one line, each run of blanks and line breaks as one
// blank, cut with an ellipsis where it is long. Other characters, U+00A0
// among them, stay as written: a name may hold them.
std::string statement_excerpt(std::string_view statement) {
    std::string line;
    bool spaced = false;
    while (!statement.empty()) {
        if (auto size = spacing_at(statement)) {
            spaced = !line.empty();
            statement.remove_prefix(size);
            continue;
        }
        if (spaced) line += ' ';
        spaced = false;
        line += statement.front();
        statement.remove_prefix(1);
    }
    const auto shown = support::first_scalars(line, EXCERPT_SCALARS);
    if (shown.size() == line.size()) return line;
    return std::string(shown) + "\u2026";
}

} // namespace

std::expected<void, RunError> check_write_permission(const model::ConnConfig& config, bool confirmed,
                                                     WriteCertainty certainty) {
    if (config.read_only) {
        switch (certainty) {
        case WriteCertainty::Certain:
            return std::unexpected(
                run_failed(fmt::format("Connection '{}' is read-only — refusing to write.", config.name)));
        case WriteCertainty::ByBackslashes:
            return std::unexpected(run_failed(fmt::format(
                "Connection '{}' is read-only — refusing to write: whether a backslash inside quotes escapes the "
                "next character depends on the session's sql_mode, which is not known here, and read one of the "
                "two ways this script writes.",
                config.name)));
        case WriteCertainty::ByDoubleQuotes:
            break;
        }
        return std::unexpected(run_failed(fmt::format(
            "Connection '{}' is read-only — refusing to write: whether text in double quotes is a string or a name "
            "depends on the session's sql_mode (ANSI_QUOTES), which is not known here, and read one of the two ways "
            "this script writes.",
            config.name)));
    }
    if (!confirmed && config.is_production()) return std::unexpected(production_confirm_required(config.name));
    return {};
}

bool engine_keeps_from_writing(const model::ConnConfig& config, bool confirmed) {
    return config.read_only || (!confirmed && config.is_production());
}

RunError engine_refused_write(const model::ConnConfig& config, std::size_t number, std::string_view statement) {
    auto refusal = config.read_only
                       ? run_failed(fmt::format("Connection '{}' is read-only — refusing to write.", config.name))
                       : production_confirm_required(config.name);
    refusal.detail +=
        fmt::format("\nStatement {} needs a session that may write, though it does not read as a write; the database "
                    "refused it, and nothing was written: {}",
                    number, statement_excerpt(statement));
    refusal.refused_by_engine = true;
    return refusal;
}

} // namespace zeradeza_client::db
