// Statement classification by keyword scanning.
#include "sql/script/classify.hpp"

#include "sql/script/text_scan.hpp"
#include "support/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <type_traits>

namespace zeradeza_client::sql::script {

namespace {

constexpr std::array<std::string_view, 7> READ_KEYWORDS = {"SELECT",  "SHOW",  "DESC",  "DESCRIBE",
                                                           "EXPLAIN", "TABLE", "VALUES"};
constexpr std::array<std::string_view, 7> WRITE_KEYWORDS = {"INSERT", "UPDATE", "DELETE", "REPLACE",
                                                            "MERGE",  "LOAD",   "CALL"};
constexpr std::array<std::string_view, 7> DDL_KEYWORDS = {"CREATE", "ALTER",  "DROP",    "RENAME",
                                                          "GRANT",  "REVOKE", "TRUNCATE"};
constexpr std::array<std::string_view, 6> SESSION_KEYWORDS = {"USE",      "BEGIN",     "COMMIT",
                                                              "ROLLBACK", "SAVEPOINT", "RELEASE"};

// SET targets that change the server for everyone, not this session.
constexpr std::array<std::string_view, 3> SET_SERVER_SCOPES = {"GLOBAL", "PERSIST", "PERSIST_ONLY"};
constexpr std::array<std::string_view, 3> SET_SERVER_PREFIXES = {"@@GLOBAL.", "@@PERSIST.", "@@PERSIST_ONLY."};

template <std::size_t N> bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

void append_ascii_upper(std::string& out, std::string_view text) {
    for (char c : text)
        out.push_back(support::ascii_upper(c));
}

// A word and the position just after it.
struct Word {
    std::string text;
    std::size_t end = 0;
};

bool ends_keyword(char32_t c) {
    return is_white_space(c) || c == '(' || c == ';';
}

// The position of the first character at or after `pos` that `stop`
// accepts (given the character and its position), or the end of `text`.
template <class Stop> std::size_t scan_until(std::string_view text, std::size_t pos, Stop stop) {
    while (pos < text.size()) {
        auto c = decode_char(text, pos);
        if (stop(c.value, pos)) break;
        pos += c.size;
    }
    return pos;
}

Word read_first_keyword(std::string_view text) {
    auto start = scan_until(text, 0, [](char32_t c, std::size_t) { return !ends_keyword(c); });
    auto pos = scan_until(text, start, [](char32_t c, std::size_t) { return ends_keyword(c); });
    Word word{{}, pos};
    append_ascii_upper(word.text, text.substr(start, pos - start));
    return word;
}

bool ends_following_word(std::string_view text, std::size_t pos, char32_t c) {
    switch (c) {
    case '(':
    case ')':
    case ';':
    case '=':
    case ',':
    case '\'':
    case '"':
    case '`':
        return true;
    default:
        return is_white_space(c) || comment_end(text, pos) != pos;
    }
}

// The word after position `pos`, with White_Space and comments between, as
// the server's lexer reads it: "SET /* x */ GLOBAL" and "SET PASSWORD='x'"
// name the same words as their plainly spaced forms. Nothing when an
// executable comment comes first, since its content is code that a text scan
// cannot place.
std::optional<Word> following_word(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (executable_comment_code(text, pos) != pos) return std::nullopt;
        if (auto after = comment_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        auto c = decode_char(text, pos);
        if (!is_white_space(c.value)) break;
        pos += c.size;
    }
    auto start = pos;
    pos = scan_until(text, start, [text](char32_t c, std::size_t at) { return ends_following_word(text, at, c); });
    Word word{{}, pos};
    append_ascii_upper(word.text, text.substr(start, pos - start));
    return word;
}

bool is_server_target(std::string_view word) {
    return is_one_of(word, SET_SERVER_SCOPES) ||
           std::any_of(SET_SERVER_PREFIXES.begin(), SET_SERVER_PREFIXES.end(),
                       [word](std::string_view prefix) { return word.starts_with(prefix); });
}

// A SET names one assignment after another; any of them may reach the server
// scope ("SET @a = 1, GLOBAL max_connections = 10"), so each target after a
// top-level comma is looked at, not only the first.
StatementKind classify_set_assignments(std::string_view text, std::size_t pos) {
    long depth = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '\'' || c == '"' || c == '`') {
            pos = quoted_end(text, pos);
            continue;
        }
        if (executable_comment_code(text, pos) != pos) return StatementKind::Unknown;
        if (auto after = comment_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth <= 0) {
            auto target = following_word(text, pos + 1);
            if (!target) return StatementKind::Unknown;
            if (is_server_target(target->text)) return StatementKind::Ddl;
            pos = target->end;
            continue;
        }
        ++pos;
    }
    return StatementKind::Session;
}

StatementKind classify_set(std::string_view text, std::size_t after_set) {
    auto target = following_word(text, after_set);
    if (!target) return StatementKind::Unknown;
    const auto& word = target->text;
    if (is_server_target(word) || word == "PASSWORD" || word == "ROLE") return StatementKind::Ddl;
    if (word == "DEFAULT" || word == "RESOURCE") {
        auto next = following_word(text, target->end);
        if (!next) return StatementKind::Unknown;
        if ((word == "DEFAULT" && next->text == "ROLE") || (word == "RESOURCE" && next->text == "GROUP")) {
            return StatementKind::Ddl;
        }
    }
    return classify_set_assignments(text, target->end);
}

// What a word scan does at an executable comment ("/*!...*/"), whose content
// MySQL and MariaDB run.
enum class ExecutableComments {
    // The content is read as code.
    ReadAsCode,
    // The scan ends with nothing, for a caller that cannot place that code.
    EndScan,
};

// A word is a run of letters, digits, "_" and "$", as in MySQL's unquoted
// names.
bool is_word_char(char32_t c) {
    return is_letter_or_digit(c) || c == '_' || c == '$';
}

// The words of `text` from `pos` on, outside quotes and comments, each given
// in ASCII upper case to `on_word(word, end, depth)` with the position just
// after it and the parenthesis depth it stands at. The scan ends at the first
// answer `on_word` gives (a filled std::optional) and returns it; at the end
// of the text it returns nothing.
template <class OnWord>
std::invoke_result_t<OnWord&, const std::string&, std::size_t, long>
scan_words(std::string_view text, std::size_t pos, ExecutableComments comments, OnWord on_word) {
    long depth = 0;
    std::size_t word_start = std::string_view::npos;
    while (pos <= text.size()) {
        auto c = pos < text.size() ? decode_char(text, pos) : DecodedChar{U' ', 0};
        if (pos < text.size() && is_word_char(c.value)) {
            if (word_start == std::string_view::npos) word_start = pos;
            pos += c.size;
            continue;
        }
        if (word_start != std::string_view::npos) {
            std::string word;
            append_ascii_upper(word, text.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
            if (auto answer = on_word(word, pos, depth)) return answer;
        }
        if (pos == text.size()) break;
        char b = text[pos];
        if (b == '\'' || b == '"' || b == '`') {
            pos = quoted_end(text, pos);
        } else if (auto code = executable_comment_code(text, pos); code != pos) {
            if (comments == ExecutableComments::EndScan) return {};
            pos = code;
        } else if (auto after = comment_end(text, pos); after != pos) {
            pos = after;
        } else {
            if (b == '(') ++depth;
            if (b == ')') --depth;
            pos += c.size;
        }
    }
    return {};
}

// MariaDB's "SET STATEMENT var = value [, ...] FOR statement" runs the
// statement after FOR, so that statement's kind is the one that counts. The
// text after the top-level FOR, or nothing when there is none to find.
std::optional<std::string_view> statement_after_for(std::string_view text, std::size_t pos) {
    return scan_words(text, pos, ExecutableComments::EndScan,
                      [text](const std::string& word, std::size_t end, long depth) -> std::optional<std::string_view> {
                          if (depth == 0 && word == "FOR") return text.substr(end);
                          return std::nullopt;
                      });
}

// Whether a read-looking statement also writes a file on the server: MySQL
// and MariaDB accept INTO OUTFILE and INTO DUMPFILE at the end of any query,
// after WITH, UNION or inside parentheses, so the whole text is searched at
// every depth, executable comments included. INTO @variable only sets a
// session variable and stays a read. Unknown when an executable comment
// follows INTO, since its code cannot be placed by a text scan.
std::optional<StatementKind> file_write_kind(std::string_view text) {
    return scan_words(text, 0, ExecutableComments::ReadAsCode,
                      [text](const std::string& word, std::size_t end, long) -> std::optional<StatementKind> {
                          if (word != "INTO") return std::nullopt;
                          auto target = following_word(text, end);
                          if (!target) return StatementKind::Unknown;
                          if (target->text == "OUTFILE" || target->text == "DUMPFILE") return StatementKind::Write;
                          return std::nullopt;
                      });
}

// A read stays a read unless it writes a file.
StatementKind unless_it_writes_a_file(StatementKind kind, std::string_view text) {
    if (kind != StatementKind::Read) return kind;
    return file_write_kind(text).value_or(StatementKind::Read);
}

} // namespace

std::string_view skip_leading_comments(std::string_view text) {
    for (;;) {
        text = trim_leading_white_space(text);
        auto after = comment_end(text, 0);
        if (after == 0) return text;
        text.remove_prefix(after);
    }
}

std::string first_keyword(std::string_view text) {
    return read_first_keyword(skip_leading_comments(text)).text;
}

StatementKind classify_statement(std::string_view text) {
    // SET STATEMENT ... FOR hands over to the statement it wraps; a loop
    // rather than recursion keeps a long chain of them off the stack.
    for (;;) {
        auto body = skip_leading_comments(text);
        auto keyword = read_first_keyword(body);
        const auto& word = keyword.text;
        if (is_one_of(word, READ_KEYWORDS)) {
            // EXPLAIN ANALYZE (and its DESCRIBE spellings) runs the statement
            // it explains, writes included.
            if (word == "EXPLAIN" || word == "DESC" || word == "DESCRIBE") {
                auto next = following_word(body, keyword.end);
                if (!next || next->text == "ANALYZE") return StatementKind::Unknown;
            }
            // SHOW, DESCRIBE and EXPLAIN run no query, so only the query
            // forms can write a file.
            if (word == "SELECT" || word == "TABLE" || word == "VALUES") {
                return unless_it_writes_a_file(StatementKind::Read, body);
            }
            return StatementKind::Read;
        }
        if (is_one_of(word, WRITE_KEYWORDS)) return StatementKind::Write;
        if (is_one_of(word, DDL_KEYWORDS)) return StatementKind::Ddl;
        if (word == "SET") {
            auto target = following_word(body, keyword.end);
            if (target && target->text == "STATEMENT") {
                auto wrapped = statement_after_for(body, target->end);
                if (!wrapped) return StatementKind::Unknown;
                text = *wrapped;
                continue;
            }
            return classify_set(body, keyword.end);
        }
        // START TRANSACTION opens a transaction; every other START (a
        // replica, group replication) acts on the server.
        if (word == "START") {
            auto next = following_word(body, keyword.end);
            return next && next->text == "TRANSACTION" ? StatementKind::Session : StatementKind::Unknown;
        }
        if (is_one_of(word, SESSION_KEYWORDS)) return StatementKind::Session;
        if (word == "WITH") return unless_it_writes_a_file(classify_with(body), body);
        return StatementKind::Unknown;
    }
}

StatementKind classify_with(std::string_view text) {
    std::string word;
    long depth = 0;
    std::optional<StatementKind> verdict;
    // A word is judged when something other than a quote or a parenthesis
    // ends it at the top level; the CTE bodies sit inside parentheses and are
    // never looked at.
    auto judge = [&] {
        if (depth == 0) {
            if (word == "SELECT") {
                verdict = StatementKind::Read;
            } else if (word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE") {
                verdict = StatementKind::Write;
            }
        }
        word.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size() && !verdict) {
        char b = text[pos];
        if (b == '\'' || b == '"' || b == '`') {
            word.clear();
            pos = quoted_end(text, pos);
            continue;
        }
        if (b == '(' || b == ')') {
            word.clear();
            depth += b == '(' ? 1 : -1;
            ++pos;
            continue;
        }
        // A verb inside an ordinary comment is not run, so it must not decide
        // the kind; the content of an executable comment is run by MySQL and
        // MariaDB and is read as code.
        if (auto code = executable_comment_code(text, pos); code != pos) {
            judge();
            pos = code;
            continue;
        }
        if (auto after = comment_end(text, pos); after != pos) {
            judge();
            pos = after;
            continue;
        }
        auto c = decode_char(text, pos);
        if (is_letter_or_digit(c.value) || c.value == '_') {
            append_ascii_upper(word, text.substr(pos, c.size));
        } else {
            judge();
        }
        pos += c.size;
    }
    if (!verdict) judge();
    return verdict.value_or(StatementKind::Unknown);
}

} // namespace zeradeza_client::sql::script
