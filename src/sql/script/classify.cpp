// Statement classification by keyword scanning.
#include "sql/script/classify.hpp"

#include "model/conn_config.hpp"
#include "sql/script/text_scan.hpp"
#include "support/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

// A word is a run of the characters that continue an unquoted name in
// SQLite, MariaDB and MySQL: ASCII letters and digits, "_", "$" and every
// character outside ASCII, whatever Unicode says of it, so that a verb glued
// to U+00A0, U+00B7 or U+20AC is the start of a longer name here as it is to
// the engine. An ill-formed byte (INVALID_CHAR) and a character above U+FFFF
// count as well: SQLite reads every byte above 0x7F as part of a name, and
// MariaDB refuses a statement that holds either outside quotes.
bool is_word_char(char32_t c) {
    if (c >= 0x80) return true;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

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

bool ends_following_word(std::string_view text, std::size_t pos, char32_t c, const Quoting& quoting) {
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
        return is_white_space(c) || quoting.comment_end(text, pos) != pos;
    }
}

// The first position at or after `pos` that is neither White_Space nor in a
// comment.
std::size_t skip_blanks(std::string_view text, std::size_t pos, const Quoting& quoting) {
    while (pos < text.size()) {
        if (auto after = quoting.comment_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        auto c = decode_char(text, pos);
        if (!is_white_space(c.value)) break;
        pos += c.size;
    }
    return pos;
}

// The word after position `pos`, with White_Space and comments between, as
// the server's lexer reads it: "SET /* x */ GLOBAL" and "SET PASSWORD='x'"
// name the same words as their plainly spaced forms.
Word following_word(std::string_view text, std::size_t pos, const Quoting& quoting) {
    auto start = skip_blanks(text, pos, quoting);
    pos = scan_until(text, start, [text, &quoting](char32_t c, std::size_t at) {
        return ends_following_word(text, at, c, quoting);
    });
    Word word{{}, pos};
    append_ascii_upper(word.text, text.substr(start, pos - start));
    return word;
}

bool is_server_target(std::string_view word) {
    return is_one_of(word, SET_SERVER_SCOPES) ||
           std::any_of(SET_SERVER_PREFIXES.begin(), SET_SERVER_PREFIXES.end(),
                       [word](std::string_view prefix) { return word.starts_with(prefix); });
}

// A SET names one assignment after another, and any of them may be the one
// that matters ("SET @a = 1, GLOBAL max_connections = 10"). Whether `check`
// accepts the start of any assignment after the first of the list that goes
// on from `pos`: each begins after a comma outside quotes, comments and
// parentheses ("SET @a = IF(1, 2, 3), @b = 4" names two).
template <class Check>
bool any_later_assignment(std::string_view text, std::size_t pos, const Quoting& quoting, Check check) {
    long depth = 0;
    while (pos < text.size()) {
        if (auto after = quoting.quoted_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        if (auto after = quoting.comment_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        const char c = text[pos];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth <= 0 && check(pos + 1)) {
            return true;
        }
        ++pos;
    }
    return false;
}

StatementKind classify_set_assignments(std::string_view text, std::size_t pos, const Quoting& quoting) {
    bool server = any_later_assignment(text, pos, quoting, [text, &quoting](std::size_t start) {
        return is_server_target(following_word(text, start, quoting).text);
    });
    return server ? StatementKind::Ddl : StatementKind::Session;
}

StatementKind classify_set(std::string_view text, std::size_t after_set, const Quoting& quoting) {
    auto target = following_word(text, after_set, quoting);
    const auto& word = target.text;
    if (is_server_target(word) || word == "PASSWORD" || word == "ROLE") return StatementKind::Ddl;
    if (word == "DEFAULT" || word == "RESOURCE") {
        auto next = following_word(text, target.end, quoting);
        if ((word == "DEFAULT" && next.text == "ROLE") || (word == "RESOURCE" && next.text == "GROUP")) {
            return StatementKind::Ddl;
        }
    }
    return classify_set_assignments(text, target.end, quoting);
}

// The words of `text` from `pos` on, outside quotes and comments, each given
// in ASCII upper case to `on_word(word, end, depth)` with the position just
// after it and the parenthesis depth it stands at. The scan ends at the first
// answer `on_word` gives (a filled std::optional) and returns it; at the end
// of the text it returns nothing.
template <class OnWord>
std::invoke_result_t<OnWord&, const std::string&, std::size_t, long>
scan_words(std::string_view text, std::size_t pos, const Quoting& quoting, OnWord on_word) {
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
        if (auto after = quoting.quoted_end(text, pos); after != pos) {
            pos = after;
        } else if (auto after_comment = quoting.comment_end(text, pos); after_comment != pos) {
            pos = after_comment;
        } else {
            if (text[pos] == '(') ++depth;
            if (text[pos] == ')') --depth;
            pos += c.size;
        }
    }
    return {};
}

// MariaDB's "SET STATEMENT var = value [, ...] FOR statement" runs the
// statement after FOR with the assignments before it.
struct SetStatement {
    // The text up to the FOR, so that positions in it are those of the whole.
    std::string_view before_for;
    // The statement after the FOR, which is the one that runs.
    std::string_view wrapped;
};

// The two parts around the top-level FOR of `text`, whose assignments begin
// at `pos`, or nothing when there is no FOR to find.
std::optional<SetStatement> split_set_statement(std::string_view text, std::size_t pos, const Quoting& quoting) {
    return scan_words(text, pos, quoting,
                      [text](const std::string& word, std::size_t end, long depth) -> std::optional<SetStatement> {
                          if (depth == 0 && word == "FOR")
                              return SetStatement{text.substr(0, end - word.size()), text.substr(end)};
                          return std::nullopt;
                      });
}

// Whether a read-looking statement also writes a file on the server: MySQL
// and MariaDB accept INTO OUTFILE and INTO DUMPFILE at the end of any query,
// after WITH, UNION or inside parentheses, so the whole text is searched at
// every depth. INTO @variable only sets a session variable and stays a read.
bool writes_a_file(std::string_view text, const Quoting& quoting) {
    auto found = scan_words(text, 0, quoting,
                            [text, &quoting](const std::string& word, std::size_t end, long) -> std::optional<bool> {
                                if (word != "INTO") return std::nullopt;
                                auto target = following_word(text, end, quoting);
                                if (target.text == "OUTFILE" || target.text == "DUMPFILE") return true;
                                return std::nullopt;
                            });
    return found.value_or(false);
}

// A read stays a read unless it writes a file.
StatementKind unless_it_writes_a_file(StatementKind kind, std::string_view text, const Quoting& quoting) {
    if (kind != StatementKind::Read) return kind;
    return writes_a_file(text, quoting) ? StatementKind::Write : StatementKind::Read;
}

StatementKind classify_with_plain(std::string_view text, const Quoting& quoting) {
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
        if (auto after = quoting.quoted_end(text, pos); after != pos) {
            word.clear();
            pos = after;
            continue;
        }
        const char b = text[pos];
        if (b == '(' || b == ')') {
            word.clear();
            depth += b == '(' ? 1 : -1;
            ++pos;
            continue;
        }
        // A verb inside a comment is not run, so it must not decide the kind.
        if (auto after = quoting.comment_end(text, pos); after != pos) {
            judge();
            pos = after;
            continue;
        }
        auto c = decode_char(text, pos);
        if (is_word_char(c.value)) {
            append_ascii_upper(word, text.substr(pos, c.size));
        } else {
            judge();
        }
        pos += c.size;
    }
    if (!verdict) judge();
    return verdict.value_or(StatementKind::Unknown);
}

StatementKind classify_plain(const StatementOpening& statement, const Quoting& quoting) {
    // SET STATEMENT ... FOR hands over to the statement it wraps; a loop
    // rather than recursion keeps a long chain of them off the stack.
    std::optional<StatementOpening> wrapped;
    for (;;) {
        const auto& opening = wrapped ? *wrapped : statement;
        const auto body = opening.body;
        const auto& word = opening.keyword;
        if (is_one_of(word, READ_KEYWORDS)) {
            // EXPLAIN ANALYZE (and its DESCRIBE spellings) runs the statement
            // it explains, writes included.
            if (word == "EXPLAIN" || word == "DESC" || word == "DESCRIBE") {
                if (following_word(body, opening.keyword_end, quoting).text == "ANALYZE") return StatementKind::Unknown;
            }
            // SHOW, DESCRIBE and EXPLAIN run no query, so only the query
            // forms can write a file.
            if (word == "SELECT" || word == "TABLE" || word == "VALUES") {
                return unless_it_writes_a_file(StatementKind::Read, body, quoting);
            }
            return StatementKind::Read;
        }
        if (is_one_of(word, WRITE_KEYWORDS)) return StatementKind::Write;
        if (is_one_of(word, DDL_KEYWORDS)) return StatementKind::Ddl;
        if (word == "SET") {
            auto target = following_word(body, opening.keyword_end, quoting);
            if (target.text == "STATEMENT") {
                auto parts = split_set_statement(body, target.end, quoting);
                if (!parts) return StatementKind::Unknown;
                wrapped = read_opening(parts->wrapped, quoting);
                continue;
            }
            return classify_set(body, opening.keyword_end, quoting);
        }
        // START TRANSACTION opens a transaction; every other START (a
        // replica, group replication) acts on the server.
        if (word == "START") {
            return following_word(body, opening.keyword_end, quoting).text == "TRANSACTION" ? StatementKind::Session
                                                                                            : StatementKind::Unknown;
        }
        if (is_one_of(word, SESSION_KEYWORDS)) return StatementKind::Session;
        if (word == "WITH") return unless_it_writes_a_file(classify_with_plain(body, quoting), body, quoting);
        return StatementKind::Unknown;
    }
}

// More executable comments than this in one statement are not weighed one
// by one: the statement cannot be read.
constexpr std::size_t MOST_EXECUTABLE_COMMENTS = 32;

// One executable comment of a statement.
struct ExecutableComment {
    std::size_t open = 0;
    std::size_t code = 0;
    std::size_t end = 0;
    // "/*M!": only MariaDB runs it.
    bool mariadb_only = false;
    // The server version from which on it runs; 0 for every version.
    unsigned long long version = 0;
};

// The executable comments of `text`, or nothing when one of them ends
// elsewhere for a server that skips it as a plain comment than for one that
// runs it (a quote or comment in it holds a "*/"), so that what follows it
// depends on the server.
std::optional<std::vector<ExecutableComment>> executable_comments(std::string_view text, const Quoting& quoting) {
    std::vector<ExecutableComment> found;
    // Only a MySQL-protocol server runs code in a comment.
    if (!model::is_mysql_wire(quoting.engine())) return found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (auto after = quoting.quoted_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        auto code = quoting.executable_code(text, pos);
        auto after = quoting.comment_end(text, pos);
        if (code != pos) {
            auto plain_close = text.find("*/", pos + 2);
            auto plain_end = plain_close == std::string_view::npos ? text.size() : plain_close + 2;
            if (plain_end != after) return std::nullopt;
            ExecutableComment comment{pos, code, after, text[pos + 2] == 'M', 0};
            for (std::size_t i = pos + (comment.mariadb_only ? 4 : 3); i < code; ++i)
                comment.version = std::min<unsigned long long>(comment.version * 10 + (text[i] - '0'), 1'000'000'000);
            found.push_back(comment);
        }
        pos = after != pos ? after : pos + 1;
    }
    return found;
}

// `text` with each executable comment either run (its opener and closing
// pair blanked, its content left as code) or skipped (blanked whole), as
// `runs` says of it. Blanks keep every byte position.
std::string with_comments_resolved(std::string_view text, const std::vector<ExecutableComment>& comments,
                                   const std::vector<bool>& runs) {
    std::string out(text);
    for (std::size_t i = 0; i < comments.size(); ++i) {
        const auto& comment = comments[i];
        if (!runs[i]) {
            out.replace(comment.open, comment.end - comment.open, comment.end - comment.open, ' ');
            continue;
        }
        out.replace(comment.open, comment.code - comment.open, comment.code - comment.open, ' ');
        if (comment.end - comment.code >= 2 && text.substr(comment.end - 2, 2) == "*/")
            out.replace(comment.end - 2, 2, 2, ' ');
    }
    return out;
}

// Calls `on_reading` with `text` as each MySQL or MariaDB server may read
// it: the server runs an executable comment's content or skips it by its
// version and make ("/*M!" is MariaDB's), so each make is taken once per
// version step, and every distinct reading once. A text without executable
// comments is its one reading, and the only one given with `as_written`
// true, so what was read of `text` before serves it. Answers false, having called nothing, when
// the readings cannot be told: a comment that ends elsewhere as run than as
// skipped, or more than MOST_EXECUTABLE_COMMENTS of them.
template <class OnReading>
bool for_each_server_reading(std::string_view text, const Quoting& quoting, OnReading on_reading) {
    auto comments = executable_comments(text, quoting);
    if (!comments || comments->size() > MOST_EXECUTABLE_COMMENTS) return false;
    if (comments->empty()) {
        on_reading(text, true);
        return true;
    }

    std::vector<unsigned long long> steps{0};
    for (const auto& comment : *comments)
        steps.push_back(comment.version);
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());

    std::vector<std::vector<bool>> readings;
    for (bool mariadb : {true, false}) {
        for (auto step : steps) {
            std::vector<bool> runs;
            for (const auto& comment : *comments)
                runs.push_back((mariadb || !comment.mariadb_only) && comment.version <= step);
            if (std::find(readings.begin(), readings.end(), runs) == readings.end()) readings.push_back(runs);
        }
    }
    for (const auto& runs : readings)
        on_reading(std::string_view(with_comments_resolved(text, *comments, runs)), false);
    return true;
}

bool needs_writing(StatementKind kind) {
    return kind == StatementKind::Write || kind == StatementKind::Ddl || kind == StatementKind::Unknown;
}

// The kind of `text` whatever server runs it, `classify` giving the kind of
// each reading (see for_each_server_reading). Where the readings agree, that
// is the kind; where they differ, the one reading that needs writing
// decides, and "unknown" when none or several do, or when the readings
// cannot be told.
template <class Classify>
StatementKind over_executable_comments(std::string_view text, const Quoting& quoting, Classify classify) {
    // The kinds the readings gave, one bit each.
    unsigned kinds = 0;
    const auto bit = [](StatementKind kind) { return 1U << static_cast<unsigned>(kind); };
    bool told = for_each_server_reading(
        text, quoting, [&](std::string_view reading, bool as_written) { kinds |= bit(classify(reading, as_written)); });
    if (!told) return StatementKind::Unknown;
    const auto lowest = [](unsigned set) { return static_cast<StatementKind>(std::countr_zero(set)); };
    if (std::popcount(kinds) == 1) return lowest(kinds);
    std::optional<StatementKind> writing;
    for (unsigned rest = kinds; rest != 0; rest &= rest - 1) {
        const auto kind = lowest(rest);
        if (!needs_writing(kind)) continue;
        if (writing) return StatementKind::Unknown;
        writing = kind;
    }
    return writing.value_or(StatementKind::Unknown);
}

// The names of the setting behind a READ ONLY session: MariaDB 10.11 knows
// it as tx_read_only, MySQL 8 as transaction_read_only, and MySQL 5.7 and
// newer MariaDB releases by both.
constexpr std::array<std::string_view, 2> READ_ONLY_VARIABLES = {"TX_READ_ONLY", "TRANSACTION_READ_ONLY"};

// The scopes SET TRANSACTION takes.
constexpr std::array<std::string_view, 3> TRANSACTION_SCOPES = {"GLOBAL", "SESSION", "LOCAL"};

// Whether a name, as written between its quotes or bare, is one of the
// READ_ONLY_VARIABLES. The server looks system variables up without regard
// to ASCII case. After "@@session." it takes a string literal as the name,
// escapes and all ('tx_read_onl\y' names tx_read_only), so backslashes are
// left out before comparing: at worst that takes another name for one of
// them.
bool names_read_only_variable(std::string_view name) {
    std::string upper;
    for (char c : name)
        if (c != '\\') upper.push_back(support::ascii_upper(c));
    return is_one_of(upper, READ_ONLY_VARIABLES);
}

// Whether the assignment whose target begins at `pos` sets one of the
// READ_ONLY_VARIABLES. The target is the run of names, quoted or bare, of
// "@" and of "." (with blanks and comments between, as the server allows
// around the dot) before its "=" or ":=", so a scope keyword, "@@", a scope
// prefix and quotes of any kind around the name are all read alike. A user
// variable ("@tx_read_only", a lone "@" before the name) is not the
// session's setting.
bool target_names_read_only(std::string_view text, std::size_t pos, const Quoting& quoting) {
    pos = skip_blanks(text, pos, quoting);
    if (pos < text.size() && text[pos] == '@' && (pos + 1 == text.size() || text[pos + 1] != '@')) return false;
    while ((pos = skip_blanks(text, pos, quoting)) < text.size()) {
        if (auto after = quoting.quoted_end(text, pos); after != pos) {
            auto name = text.substr(pos + 1, after - pos - 1);
            if (!name.empty() && name.back() == text[pos]) name.remove_suffix(1);
            if (names_read_only_variable(name)) return true;
            pos = after;
            continue;
        }
        auto end = scan_until(text, pos, [](char32_t c, std::size_t) { return !is_word_char(c); });
        if (end != pos) {
            if (names_read_only_variable(text.substr(pos, end - pos))) return true;
            pos = end;
            continue;
        }
        if (text[pos] != '@' && text[pos] != '.') return false;
        ++pos;
    }
    return false;
}

// Whether any assignment of the SET list that begins at `pos` sets one of
// the READ_ONLY_VARIABLES.
bool assigns_read_only(std::string_view text, std::size_t pos, const Quoting& quoting) {
    return target_names_read_only(text, pos, quoting) ||
           any_later_assignment(text, pos, quoting, [text, &quoting](std::size_t start) {
               return target_names_read_only(text, start, quoting);
           });
}

// Whether the transaction characteristics from `pos` on hold READ WRITE,
// wherever it stands among the others ("ISOLATION LEVEL READ COMMITTED, READ
// WRITE").
bool names_read_write(std::string_view text, std::size_t pos, const Quoting& quoting) {
    std::string previous;
    auto found =
        scan_words(text, pos, quoting, [&previous](const std::string& word, std::size_t, long) -> std::optional<bool> {
            if (previous == "READ" && word == "WRITE") return true;
            previous = word;
            return std::nullopt;
        });
    return found.value_or(false);
}

// The first word of `text`, ended where the server ends a name, so that
// "SET@@tx_read_only=0" begins with SET as it does for the server.
Word read_first_name(std::string_view text) {
    auto end = scan_until(text, 0, [](char32_t c, std::size_t) { return !is_word_char(c); });
    Word word{{}, end};
    append_ascii_upper(word.text, text.substr(0, end));
    return word;
}

// `body` is what follows the statement's leading White_Space and comments.
bool lifts_read_only_plain(std::string_view body, const Quoting& quoting) {
    // SET STATEMENT ... FOR hands over to the statement it wraps, as in
    // classify_plain.
    for (;;) {
        auto keyword = read_first_name(body);
        if (keyword.text == "START") {
            auto next = following_word(body, keyword.end, quoting);
            return next.text == "TRANSACTION" && names_read_write(body, next.end, quoting);
        }
        if (keyword.text != "SET") return false;
        auto target = following_word(body, keyword.end, quoting);
        if (target.text == "STATEMENT") {
            // The server refuses a SET STATEMENT without a FOR; one whose FOR
            // this scan misses is not understood, which errs towards asking.
            auto parts = split_set_statement(body, target.end, quoting);
            if (!parts) return true;
            if (assigns_read_only(parts->before_for, target.end, quoting)) return true;
            body = skip_leading_comments(parts->wrapped, quoting);
            continue;
        }
        if (is_one_of(target.text, TRANSACTION_SCOPES)) {
            auto next = following_word(body, target.end, quoting);
            if (next.text == "TRANSACTION") return names_read_write(body, next.end, quoting);
        }
        if (target.text == "TRANSACTION") return names_read_write(body, target.end, quoting);
        return assigns_read_only(body, keyword.end, quoting);
    }
}

} // namespace

std::string_view skip_leading_comments(std::string_view text, const Quoting& quoting) {
    for (;;) {
        text = trim_leading_white_space(text);
        auto after = quoting.comment_end(text, 0);
        if (after == 0) return text;
        text.remove_prefix(after);
    }
}

bool holds_only_comments(std::string_view text, const Quoting& quoting) {
    return read_opening(text, quoting).holds_only_comments();
}

std::string first_keyword(std::string_view text, const Quoting& quoting) {
    return std::move(read_opening(text, quoting).keyword);
}

StatementOpening read_opening(std::string_view text, const Quoting& quoting) {
    StatementOpening opening{text, text, false, {}, 0};
    // The walk of skip_leading_comments, noting on the way what
    // holds_only_comments stops at.
    for (;;) {
        opening.body = trim_leading_white_space(opening.body);
        if (quoting.executable_code(opening.body, 0) != 0) opening.code_before_body = true;
        auto after = quoting.comment_end(opening.body, 0);
        if (after == 0) break;
        opening.body.remove_prefix(after);
    }
    auto keyword = read_first_keyword(opening.body);
    opening.keyword = std::move(keyword.text);
    opening.keyword_end = keyword.end;
    return opening;
}

StatementKind classify_statement(std::string_view text, const Quoting& quoting) {
    return classify_statement(read_opening(text, quoting), quoting);
}

StatementKind classify_statement(const StatementOpening& opening, const Quoting& quoting) {
    return over_executable_comments(opening.text, quoting,
                                    [&opening, &quoting](std::string_view plain, bool as_written) {
                                        return as_written ? classify_plain(opening, quoting)
                                                          : classify_plain(read_opening(plain, quoting), quoting);
                                    });
}

StatementKind classify_with(std::string_view text, const Quoting& quoting) {
    return over_executable_comments(
        text, quoting, [&quoting](std::string_view plain, bool) { return classify_with_plain(plain, quoting); });
}

bool lifts_read_only(std::string_view text, const Quoting& quoting) {
    if (!model::is_mysql_wire(quoting.engine())) return false;
    return lifts_read_only(read_opening(text, quoting), quoting);
}

bool lifts_read_only(const StatementOpening& opening, const Quoting& quoting) {
    if (!model::is_mysql_wire(quoting.engine())) return false;
    bool lifts = false;
    bool told = for_each_server_reading(opening.text, quoting, [&](std::string_view reading, bool as_written) {
        lifts = lifts ||
                lifts_read_only_plain(as_written ? opening.body : skip_leading_comments(reading, quoting), quoting);
    });
    // Executable comments that cannot be resolved may hide a lifting form.
    return lifts || !told;
}

bool names_no_function(std::string_view text, const Quoting& quoting) {
    for (std::size_t i = 0; i < text.size();) {
        if (auto after = quoting.quoted_end(text, i); after != i) {
            i = after;
            continue;
        }
        if (text[i] == '(') return false;
        ++i;
    }
    return true;
}

} // namespace zeradeza_client::sql::script
