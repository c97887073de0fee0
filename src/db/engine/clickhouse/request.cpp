/*
 * Turns one SQL statement into a ready ClickHouse POST, and a failed exchange into the text the
 * user reads. clickhouse_request checks the credentials, then builds the URL and headers around a
 * body that the caller may have prepared with clickhouse_body. On failure, clickhouse_failure_text
 * joins a fixed sentence for the status and the server's first line with one line break.
 * is_clickhouse_status_failure and clickhouse_server_code read that same layout back, so the three
 * must change together. The functions share no state.
 */
#include "db/engine/clickhouse/request.hpp"

#include "db/engine/clickhouse/endpoint.hpp"
#include "http/reply_text.hpp"
#include "support/percent_encoding.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>

namespace zeradeza_client::db::clickhouse {

namespace {

constexpr std::chrono::seconds CONNECT_TIMEOUT{10};
constexpr std::size_t SERVER_WORDS_CHARACTERS = 1000;

// Header values must not hold line breaks: they would end the header, so a
// password could add headers of its own.
bool header_value_ok(std::string_view value) {
    // The length 3 is given because the literal holds a NUL, at which a plain C string would end.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace

std::string clickhouse_url(const ClickHouseEndpoint& endpoint, const std::optional<std::string>& query_id,
                           std::uint64_t max_rows) {
    const AccountSettings& accepts = endpoint.accepts;
    std::string url = endpoint.base_url + "/?default_format=JSONCompact";
    // Without this setting the JSON formats write inf, -inf and nan as null,
    // which no reader can tell from a NULL.
    if (accepts.quote_denormals) url += "&output_format_json_quote_denormals=1";
    // Encoded, since a name holding '&' or '=' would otherwise be read as further parameters.
    if (!endpoint.database.empty()) url += "&database=" + support::percent_encode(endpoint.database);
    if (query_id) url += "&query_id=" + support::percent_encode(*query_id);
    // A timeout of 0 sends no limit; ClickHouseRowStream sets 0 to get exactly that.
    if (endpoint.timeout_secs > 0 && accepts.execution_time)
        url += fmt::format("&max_execution_time={}", endpoint.timeout_secs);
    // Level 2 bars writes but still lets a request change settings; level 1 would refuse the other
    // settings in this URL.
    if (endpoint.read_only && accepts.readonly) url += "&readonly=2";
    // With "break" the server ends the result early instead of failing. It checks the cap block by
    // block, so more than max_rows rows can arrive.
    if (max_rows != 0 && accepts.result_rows)
        url += fmt::format("&max_result_rows={}&result_overflow_mode=break", max_rows);
    return url;
}

std::string clickhouse_body(std::string_view sql, bool format_rows) {
    if (!format_rows) return std::string(sql);
    std::string_view tail = support::trim_white_space_end(sql);
    while (!tail.empty() && tail.back() == ';')
        tail.remove_suffix(1);
    // Compared in upper case, so "SELECT 1 format CSV;" is also sent as it stands.
    if (support::to_upper_unicode(support::last_scalars(tail, 64)).find("FORMAT ") != std::string::npos)
        return std::string(sql);
    // The clause goes before any closing semicolon: after it, ClickHouse
    // would read a second statement and refuse the request.
    std::string_view statement = support::trim_white_space_end(sql);
    bool had_semicolon = false;
    while (!statement.empty() && statement.back() == ';') {
        had_semicolon = true;
        statement = support::trim_white_space_end(statement.substr(0, statement.size() - 1));
    }
    if (!had_semicolon) statement = sql;
    // The line break also ends a trailing "--" comment, which would otherwise swallow the clause.
    // "SELECT 1; ;" becomes "SELECT 1" with the clause on the next line.
    return std::string(statement) + "\nFORMAT JSONCompact";
}

// No sentence here may hold a line break: the first one in a failure text marks where the server's
// words begin.
std::string clickhouse_status_text(long status) {
    switch (status) {
    case 401:
    case 403:
        return "ClickHouse rejected the credentials. Check the user and password.";
    case 404:
        return "ClickHouse rejected the statement \u2014 check the SQL, the table and the database.";
    case 408:
        return "The statement exceeded its timeout. Raise or clear 'Statement timeout' on the connection.";
    case 413:
        return "The statement is too large for ClickHouse to accept.";
    case 502:
    case 503:
    case 504:
        return "ClickHouse is not answering right now.";
    default:
        return fmt::format("ClickHouse returned HTTP {}.", status);
    }
}

std::string clickhouse_server_words(std::string_view body, std::string_view password) {
    std::string_view line = body.substr(0, body.find('\n'));
    // The client keeps a bounded start of the body, which may end inside a
    // character; a line cut that way is read up to the cut.
    if (line.size() == body.size()) {
        // A UTF-8 character has at most four bytes, so a cut leaves at most three of them; a line
        // still invalid after three drops is broken elsewhere.
        for (std::size_t dropped = 0; dropped < 3 && !line.empty() && !support::is_valid_utf8(line); ++dropped)
            line.remove_suffix(1);
    }
    if (!support::is_valid_utf8(line)) return {};
    // Masked before it is cut, so no part of an echo survives the cut.
    const std::string shown = http::shown_text(support::trim_white_space(line), {password});
    // Trimmed once more because the cut can fall just after a blank.
    return std::string(support::trim_white_space(support::first_scalars(shown, SERVER_WORDS_CHARACTERS)));
}

bool is_clickhouse_status_failure(std::string_view text, long status) {
    const std::string sentence = clickhouse_status_text(status);
    // The sentence must end the text or be followed by a line break. Statuses that share a
    // sentence cannot be told apart: the text for 401 also matches 403.
    return text.starts_with(sentence) && (text.size() == sentence.size() || text[sentence.size()] == '\n');
}

std::optional<int> clickhouse_server_code(std::string_view text) {
    constexpr std::string_view CODE = "\nCode: ";
    const auto at = text.find(CODE);
    // The marker must sit at the first line break, where the server's words start. A text going on
    // with "\nCode: 60. DB::Exception" gives 60.
    if (at == std::string_view::npos || text.find('\n') != at) return std::nullopt;
    const std::string_view digits = text.substr(at + CODE.size());
    int code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    // A number too large for an int is an error as well, and gives no code.
    if (error != std::errc{} || end == digits.data()) return std::nullopt;
    return code;
}

std::string clickhouse_failure_text(const http::HttpFailure& failure, std::string_view password) {
    switch (failure.stage) {
    case http::FailureStage::Status: {
        std::string text = clickhouse_status_text(failure.status);
        const std::string words = clickhouse_server_words(failure.body, password);
        if (!words.empty()) text += "\n" + words;
        return text;
    }
    case http::FailureStage::NoAnswer:
        return "Could not reach ClickHouse: " + failure.description;
    case http::FailureStage::Read:
        break;
    }
    return "Could not read the ClickHouse response: " + failure.description;
}

std::expected<http::HttpRequest, std::string> clickhouse_request(const ClickHouseEndpoint& endpoint, std::string body,
                                                                 const std::optional<std::string>& query_id,
                                                                 std::uint64_t max_rows) {
    if (!header_value_ok(endpoint.user) || !header_value_ok(endpoint.password))
        return std::unexpected("Could not reach ClickHouse: a user or password holds a line break, which HTTP "
                               "headers cannot carry.");
    http::HttpRequest request;
    request.method = "POST";
    request.url = clickhouse_url(endpoint, query_id, max_rows);
    request.headers = {{"X-ClickHouse-User", endpoint.user},
                       {"X-ClickHouse-Key", endpoint.password},
                       {"content-type", "text/plain; charset=utf-8"}};
    request.body = std::move(body);
    request.connect_timeout = CONNECT_TIMEOUT;
    return request;
}

} // namespace zeradeza_client::db::clickhouse
