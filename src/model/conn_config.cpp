// Name conversions of the connection enumerations and the two tests on a
// connection record. The production test lower-cases with ICU so that any
// script's capitals are folded the same way the interface shows them.
#include "model/conn_config.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdlib>

namespace zeradeza_client::model {

namespace {

constexpr std::array<std::string_view, 5> ENGINE_NAMES{"ZeradEza", "MySql", "MariaDb", "Sqlite", "ClickHouse"};
constexpr std::array<std::string_view, 3> ENVIRONMENT_NAMES{"Dev", "Staging", "Prod"};

template <typename E, std::size_t N>
std::optional<E> from_name(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Full Unicode lower-casing, locale-independent. Invalid UTF-8 sequences
// become U+FFFD, which cannot create a false match.
std::string unicode_lower(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Code point at byte offset i (advancing i), or a negative value for a
// malformed sequence, which is never white space.
UChar32 next_code_point(std::string_view text, int32_t& i) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    return c;
}

std::string_view trim_unicode_space(std::string_view text) {
    int32_t begin = 0;
    const auto len = static_cast<int32_t>(text.size());
    while (begin < len) {
        int32_t next = begin;
        if (!u_isUWhiteSpace(next_code_point(text, next))) break;
        begin = next;
    }
    int32_t end = begin;
    int32_t scan = begin;
    // Walk forward remembering the end of the last non-space code point, so
    // that multi-byte sequences need no backwards decoding.
    while (scan < len) {
        int32_t next = scan;
        const UChar32 c = next_code_point(text, next);
        if (!u_isUWhiteSpace(c)) end = next;
        scan = next;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace

std::span<const std::string_view> engine_names() {
    return ENGINE_NAMES;
}
std::span<const std::string_view> environment_names() {
    return ENVIRONMENT_NAMES;
}

std::string_view engine_name(Engine engine) {
    return ENGINE_NAMES.at(static_cast<std::size_t>(engine));
}
std::string_view engine_display_name(Engine engine) {
    switch (engine) {
    case Engine::ZeradEza:
        return "ZeradEZA Server";
    case Engine::MySql:
        return "MySQL";
    case Engine::MariaDb:
        return "MariaDB";
    case Engine::Sqlite:
        return "SQLite";
    case Engine::ClickHouse:
        return "ClickHouse";
    }
    return "";
}
std::string_view environment_name(Environment environment) {
    return ENVIRONMENT_NAMES.at(static_cast<std::size_t>(environment));
}

std::optional<Engine> engine_from_name(std::string_view name) {
    return from_name<Engine>(ENGINE_NAMES, name);
}
std::optional<Environment> environment_from_name(std::string_view name) {
    return from_name<Environment>(ENVIRONMENT_NAMES, name);
}

std::optional<Engine> engine_from_position(std::uint64_t position) {
    if (position >= ENGINE_NAMES.size()) return std::nullopt;
    return static_cast<Engine>(position);
}
std::optional<Environment> environment_from_position(std::uint64_t position) {
    if (position >= ENVIRONMENT_NAMES.size()) return std::nullopt;
    return static_cast<Environment>(position);
}

EngineFamily engine_family(Engine engine) {
    switch (engine) {
    case Engine::ZeradEza:
    case Engine::MySql:
    case Engine::MariaDb:
        return EngineFamily::MySqlWire;
    case Engine::Sqlite:
        return EngineFamily::Sqlite;
    case Engine::ClickHouse:
        return EngineFamily::ClickHouse;
    }
    // Only a value cast from outside the enumeration gets here.
    std::abort();
}

bool is_mysql_wire(Engine engine) {
    return engine_family(engine) == EngineFamily::MySqlWire;
}

bool ConnConfig::is_production() const {
    if (environment == Environment::Prod) return true;
    std::string text;
    text.reserve(host.size() + 1 + name.size());
    text.append(host).append(" ").append(name);
    const std::string lower = unicode_lower(text);
    // "production" contains "prod", so two searches cover all three words.
    return lower.find("prod") != std::string::npos || lower.find("live") != std::string::npos;
}

bool is_local_host(std::string_view host) {
    const std::string_view h = trim_unicode_space(host);
    return h.empty() || h == "::1" || h == "[::1]" || h == "0.0.0.0" || h == "localhost" || h == "127.0.0.1";
}

} // namespace zeradeza_client::model
