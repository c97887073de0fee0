// A hand-written scanner: one pass over the bytes, no backtracking beyond a
// few characters of look-ahead. Non-ASCII bytes are taken as identifier
// characters so that names in any script survive unchanged.
#include "sql/tokenizer.hpp"

#include "sql/quoting.hpp"

#include "support/ascii_case.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace zeradeza_client::sql {

// Walks the token and the keyword in step, so neither length is measured. The test for the
// terminating zero keeps "selects" from running past the end of SELECT, and the final test rejects
// "sel", which stops while the keyword still has letters.
bool Token::is_keyword(const char* keyword) const {
    if (kind != TokenKind::Word || quote != 0) return false;
    for (char c : text) {
        c = support::ascii_upper(c);
        if (*keyword == 0 || c != *keyword) return false;
        ++keyword;
    }
    return *keyword == 0;
}

// Only the token's side is folded to upper case, so a keyword passed in lower case matches
// nothing. Comparing lengths first settles most calls before a letter is read, and a quoted word
// fails whatever its spelling, which leaves `select` in quotes a plain name.
bool Token::is_keyword(std::string_view keyword) const {
    if (kind != TokenKind::Word || quote != 0 || text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = support::ascii_upper(text[i]);
        if (c != keyword[i]) return false;
    }
    return true;
}

// The source is copied to the heap behind a pointer, so views into it stay good when the list
// itself is moved.
TokenList::TokenList(std::string_view source) : m_source(std::make_unique<const std::string>(source)) {}

// A deque leaves its elements where they are when it grows at the end, so views returned earlier
// stay valid. A vector would relocate the strings, and short ones carry their characters inside
// the object.
std::string_view TokenList::keep(std::string text) {
    return m_kept.emplace_back(std::move(text));
}

SourcePlace TokenList::place(std::size_t offset) const {
    std::string_view text = *m_source;
    if (m_line_starts.empty()) {
        // The leading 0 marks the cache as filled even for a text without line breaks, and it
        // guarantees that the search below finds a start at or before the offset, so stepping back
        // by one is valid.
        m_line_starts.push_back(0);
        for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
            m_line_starts.push_back(i + 1);
    }
    // An offset past the end is read as the end of the text.
    offset = std::min(offset, text.size());
    // The upper bound is the first start beyond the offset, so an offset exactly on a line start
    // belongs to that line and not to the one before.
    auto line = std::upper_bound(m_line_starts.begin(), m_line_starts.end(), offset) - 1;
    SourcePlace at{static_cast<std::size_t>(line - m_line_starts.begin()) + 1, 1};
    for (std::size_t i = *line; i < offset; ++i) {
        // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte letter
        // such as é adds one column.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++at.column;
    }
    return at;
}

// Gives the same answer as TokenList::place without a cache, by scanning from the beginning of the
// text on each call. That suits a single lookup, such as the one made for an error message.
SourcePlace place_in(std::string_view text, std::size_t offset) {
    SourcePlace at;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++at.column;
        }
    }
    return at;
}

// Named rather than anonymous: the token stream's state holds the scanner,
// which a file compiled in one batch with others may only do for a type with
// linkage.
namespace tokenizer_detail {

// These tests compare ASCII ranges directly, so they do not depend on the locale and accept
// negative char values.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The cast matters where char is signed: there a byte from 0x80 up is negative and the plain
// comparison would fail.
bool is_high(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Holds the position in the text and cuts one token per call. The reader methods below are entered
// with m_pos on the first byte of their token and leave it just past the last one on success;
// next_token() then derives the raw text from the distance covered. They report trouble by
// returning a message, with an empty string meaning success.
class Scanner {
public:
    // The scanned view is the list's own copy of the text, not the caller's, so tokens can outlive
    // the string passed in. Both references are kept, so the dialect and the list must outlive the
    // scanner and stay in place.
    Scanner(const Dialect& dialect, TokenList& list, Whitespace whitespace)
        : m_dialect(dialect), m_list(list), m_sql(list.source()), m_whitespace(whitespace) {}

    // The next token, Eof at the end and from then on. A text that cannot
    // be read ends in an Eof at the fault, and fault() describes it.
    Token next_token() {
        // Loops only to pass over dropped white space; any other token leaves on the first round.
        while (m_pos < m_sql.size()) {
            Token tok;
            tok.offset = m_pos;
            // Once inline data has been marked, the gap before it and the data itself are handed
            // out by position, and next() is not asked until the data is behind. Otherwise the
            // rows would be cut up as SQL.
            if (m_data_end > m_pos && m_pos < m_data_start) {
                tok.kind = TokenKind::Whitespace;
                m_pos = m_data_start;
            } else if (m_data_end > m_pos) {
                tok.kind = TokenKind::Data;
                m_pos = m_data_end;
                // Clearing the end returns the scanner to SQL for what follows the data, such as a
                // final semicolon.
                m_data_end = 0;
            } else if (auto err = next(tok); !err.empty()) {
                m_failure = std::move(err);
                m_failure_offset = tok.offset;
                // Jumping to the end makes later calls skip the loop and return the same Eof at
                // the fault.
                m_pos = m_sql.size();
                return eof(tok.offset);
            }
            bool blank = tok.kind == TokenKind::Whitespace;
            if (blank && m_whitespace == Whitespace::Drop) {
                // The dropped blank is remembered here, so the next token still reports
                // space_before.
                m_space = true;
                continue;
            }
            tok.space_before = m_space;
            m_space = blank;
            tok.raw = m_sql.substr(tok.offset, m_pos - tok.offset);
            // Readers that leave the text unset get the source text. Words and strings are
            // excluded because an empty text is a real value for them: '' must stay empty and not
            // turn into its two quotes.
            if (tok.kind != TokenKind::Word && tok.kind != TokenKind::String && tok.text.empty()) tok.text = tok.raw;
            // Checked after the token is complete, since the tracker looks at its text and m_pos
            // must already be past the format name when the data range is worked out.
            if (m_dialect.kind == DialectKind::ClickHouse && m_insert.see(tok)) start_inline_data();
            return tok;
        }
        return eof(m_failure.empty() ? m_pos : m_failure_offset);
    }

    const std::string& failure() const { return m_failure; }

private:
    Token eof(std::size_t offset) {
        Token tok;
        tok.space_before = m_space;
        tok.kind = TokenKind::Eof;
        tok.offset = offset;
        // An empty view that still points into the source, at the place where scanning ended.
        tok.raw = m_sql.substr(std::min(offset, m_sql.size()), 0);
        tok.text = tok.raw;
        return tok;
    }

    // Follows the significant tokens of the current statement to spot the
    // name after FORMAT in a ClickHouse INSERT: what comes after it is data
    // in that format, not SQL (except for Values, whose rows are SQL).
    class InsertTracker {
    public:
        // True when `tok` is the format name whose data follows.
        bool see(const Token& tok) {
            // White space is ignored before anything is counted, so a comment ahead of INSERT does
            // not stop it from being the first token.
            if (tok.kind == TokenKind::Whitespace) return false;
            // A semicolon outside parentheses starts a new statement with fresh state. The test is
            // <= 0 so that a surplus closing parenthesis does not block the reset.
            if (tok.is_symbol(";") && m_depth <= 0) {
                *this = InsertTracker{};
                return false;
            }
            if (tok.is_symbol("(")) ++m_depth;
            if (tok.is_symbol(")")) --m_depth;
            bool data_follows = false;
            // Only the first token of a statement decides whether it is an INSERT.
            if (m_count == 0) m_insert = tok.is_keyword("INSERT");
            // In "INSERT INTO t FORMAT CSV", the word FORMAT sets the flag and CSV, the word right
            // after it, returns true. The depth test ignores a FORMAT inside parentheses. Only the
            // bare word VALUES is exempt; a quoted one counts as a format name.
            if (m_insert && m_depth == 0 && m_after_format && tok.kind == TokenKind::Word)
                data_follows = !(tok.quote == 0 && tok.is_keyword("VALUES"));
            // Set after the test above, so that FORMAT affects the token after it and not itself.
            // Being reassigned each time, the flag lasts for one token.
            m_after_format = m_depth == 0 && tok.is_keyword("FORMAT");
            ++m_count;
            return data_follows;
        }

    private:
        std::size_t m_count = 0;
        int m_depth = 0;
        bool m_insert = false;
        bool m_after_format = false;
    };

    // The data starts after the blanks that follow the format's name, on
    // the next line when the rest of this one is blank; it runs to the end
    // of the text, without trailing white space and a final semicolon, which
    // stay tokens of their own.
    void start_inline_data() {
        // For "CSV\n1,2\n;" the start moves over the line break to the 1, and the end moves back
        // over the semicolon and the break before it, leaving "1,2" as the data.
        std::size_t start = m_pos;
        while (start < m_sql.size() && (m_sql[start] == ' ' || m_sql[start] == '\t' || m_sql[start] == '\r'))
            ++start;
        // At most one line break is skipped, so further blank lines or an indent on the next line
        // remain part of the data.
        if (start < m_sql.size() && m_sql[start] == '\n') ++start;
        std::size_t end = m_sql.size();
        auto trim = [&] {
            while (end > start && std::isspace(static_cast<unsigned char>(m_sql[end - 1])))
                --end;
        };
        trim();
        if (end > start && m_sql[end - 1] == ';') {
            --end;
            // Trims again for the blanks between the data and the semicolon just removed.
            trim();
        }
        // With nothing left between the bounds no range is set, and scanning goes on as SQL.
        if (end > start) {
            m_data_start = start;
            m_data_end = end;
        }
    }

    // Returns a zero byte past the end, so look-ahead needs no bounds checks. A zero byte in the
    // text looks the same, which is why loops ask at_end() as well.
    char peek(std::size_t ahead = 0) const { return m_pos + ahead < m_sql.size() ? m_sql[m_pos + ahead] : '\0'; }
    bool at_end(std::size_t ahead = 0) const { return m_pos + ahead >= m_sql.size(); }

    // Clamped to the end of the text, so a reader may step over several bytes without checking
    // that they exist.
    void advance(std::size_t n = 1) { m_pos = std::min(m_pos + n, m_sql.size()); }

    // The place is where the token began, so an unterminated string is reported at its start and
    // not at the end of the text.
    std::string fault(std::string_view what, const Token& tok) const {
        SourcePlace at = place_in(m_sql, tok.offset);
        return fmt::format("{} at Line: {}, Column: {}", what, at.line, at.column);
    }

    bool ident_start(char c) const {
        return is_alpha(c) || c == '_' || is_high(c) || (m_dialect.hash_in_identifiers && c == '#');
    }
    bool ident_part(char c) const {
        return is_alpha(c) || is_digit(c) || c == '_' || is_high(c) || (m_dialect.dollar_in_identifiers && c == '$') ||
               (m_dialect.hash_in_identifiers && c == '#');
    }

    // Returns an error text, empty on success.
    std::string next(Token& tok) {
        // The order of the tests below decides what a character means: the active delimiter and
        // the whole-line commands come before comments, strings and operators, which may begin
        // with the same characters. What no test claims falls through to symbol().
        char c = peek();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            tok.kind = TokenKind::Whitespace;
            while (!at_end()) {
                char w = peek();
                if (w != ' ' && w != '\t' && w != '\n' && w != '\r' && w != '\f' && w != '\v') break;
                advance();
            }
            return {};
        }
        // Tested before the rest so that a delimiter such as // or $$ wins over the operator or
        // dollar string it resembles. The text becomes ";" while raw keeps the delimiter as
        // written.
        if (!m_delimiter.empty() && m_sql.substr(m_pos).starts_with(m_delimiter)) {
            tok.kind = TokenKind::Symbol;
            tok.text = ";";
            advance(m_delimiter.size());
            return {};
        }
        // Setting bit 0x20 folds ASCII letters to lower case. This is a cheap filter on the first
        // letter; the full comparison is made in the called method, which leaves m_pos alone when
        // it returns false.
        if (m_dialect.delimiter_command && (c | 0x20) == 'd' && delimiter_line(tok)) return {};
        if (!m_dialect.batch_separator.empty() && (c | 0x20) == (m_dialect.batch_separator[0] | 0x20) &&
            batch_separator(tok))
            return {};
        if (c == '-' && peek(1) == '-' && line_comment_dashes()) return line_comment(tok);
        if (c == '#' && m_dialect.hash_comments) return line_comment(tok);
        if (c == '/' && peek(1) == '*') return block_comment(tok);

        if (c == '\'') return quoted_string(tok, '\'');
        if (c == '"') {
            if (m_dialect.double_quote_strings) return quoted_string(tok, '"');
            if (m_dialect.double_quote_identifiers) return quoted_ident(tok, '"', '"');
        }
        if (c == '`' && m_dialect.backtick_identifiers) return quoted_ident(tok, '`', '`');
        if (c == '[' && m_dialect.bracket_identifiers) return quoted_ident(tok, '[', ']');

        // Prefixed strings: N'..', X'..', B'..', E'..' and BigQuery's r/b forms.
        if (is_alpha(c) && peek(1) == '\'') {
            char u = static_cast<char>(c & ~0x20);
            if (u == 'N' || u == 'X' || u == 'B' || (u == 'E' && m_dialect.postgres_operators) ||
                (u == 'R' && m_dialect.prefixed_and_triple_strings)) {
                advance();
                // An E prefix turns backslash escapes on whatever the dialect says, and an R
                // prefix turns them off; N, X and B follow the dialect.
                return quoted_string(tok, '\'', u == 'E' ? Escapes::On : u == 'R' ? Escapes::Off : Escapes::Dialect);
            }
        }

        // A dot counts as a number only when a digit follows, so .5 is one token while the dot in
        // t.id is left to symbol().
        if (is_digit(c) || (c == '.' && is_digit(peek(1)))) return number(tok);
        if (ident_start(c)) {
            tok.kind = TokenKind::Word;
            std::size_t start = m_pos;
            while (m_pos < m_sql.size() && ident_part(m_sql[m_pos]))
                ++m_pos;
            tok.text = m_sql.substr(start, m_pos - start);
            return {};
        }
        if (c == '$') {
            if (m_dialect.dollar_quoting) {
                // Measures a possible tag after the first dollar. For $fn$ the loop stops at index
                // 3 on the second dollar, giving a length of 4; for $$ it stops at once, giving 2.
                // A digit cannot open a tag, so $1 goes on to the placeholder test.
                std::size_t tag_end = 1;
                while (!at_end(tag_end) &&
                       (is_alpha(peek(tag_end)) || peek(tag_end) == '_' || (tag_end > 1 && is_digit(peek(tag_end)))))
                    ++tag_end;
                if (peek(tag_end) == '$') return dollar_string(tok, tag_end + 1);
            }
            if (m_dialect.dollar_placeholders && (is_digit(peek(1)) || ident_start(peek(1)))) {
                tok.kind = TokenKind::Placeholder;
                advance();
                while (!at_end() && ident_part(peek()))
                    advance();
                return {};
            }
        }
        if (c == '?') {
            tok.kind = TokenKind::Placeholder;
            advance();
            while (!at_end() && is_digit(peek()))
                advance();
            return {};
        }
        // A cast such as a::int is not caught here, because the first colon is followed by
        // another; symbol() then takes both colons together.
        if (c == ':' && m_dialect.colon_placeholders && ident_start(peek(1))) {
            tok.kind = TokenKind::Placeholder;
            advance();
            while (!at_end() && ident_part(peek()))
                advance();
            return {};
        }
        if (c == '@' && m_dialect.at_variables &&
            (ident_start(peek(1)) || (peek(1) == '@' && ident_start(peek(2))) || peek(1) == '`' || peek(1) == '\'' ||
             peek(1) == '"')) {
            return variable(tok);
        }
        return symbol(tok);
    }

    // Only blanks come before the current place on its line.
    bool at_line_start() const {
        // Looks back through the source itself and not at earlier tokens, so it works even when
        // the line break was swallowed by a comment.
        for (std::size_t i = m_pos; i > 0 && m_sql[i - 1] != '\n'; --i) {
            if (m_sql[i - 1] != ' ' && m_sql[i - 1] != '\t') return false;
        }
        return true;
    }

    // "DELIMITER xx" at the start of a line: from here on xx ends
    // statements ("DELIMITER ;" restores the semicolon). The line reads as a
    // ";" token, since the client ends what came before it.
    bool delimiter_line(Token& tok) {
        constexpr std::string_view WORD = "DELIMITER";
        // Requires at least one character after the word, which makes the read at `start` below
        // valid.
        if (m_sql.size() - m_pos <= WORD.size()) return false;
        for (std::size_t i = 0; i < WORD.size(); ++i) {
            char ch = m_sql[m_pos + i];
            if (is_alpha(ch)) ch = static_cast<char>(ch & ~0x20);
            if (ch != WORD[i]) return false;
        }
        std::size_t start = m_pos + WORD.size();
        if (m_sql[start] != ' ' && m_sql[start] != '\t') return false;
        while (start < m_sql.size() && (m_sql[start] == ' ' || m_sql[start] == '\t'))
            ++start;
        std::size_t end = start;
        while (end < m_sql.size() && !std::isspace(static_cast<unsigned char>(m_sql[end])))
            ++end;
        // The walk back to the line start comes last, so it is made only once the word and its
        // argument have matched.
        if (end == start || !at_line_start()) return false;
        std::string_view delimiter = m_sql.substr(start, end - start);
        // The delimiter is a view into the source, which outlives the scanner's use of it. A
        // semicolon is stored as empty, since symbol() already yields ";" for it.
        m_delimiter = delimiter == ";" ? std::string_view() : delimiter;
        tok.kind = TokenKind::Symbol;
        tok.text = ";";
        // The token ends with the new delimiter itself, so the line naming it is not read as a use
        // of it.
        advance(end - m_pos);
        return true;
    }

    // A batch separator line ("GO", "GO 3", "/") ends a statement: it reads
    // as a ";" token whose source text is the separator.
    bool batch_separator(Token& tok) {
        std::string_view word = m_dialect.batch_separator;
        if (m_sql.size() - m_pos < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char ch = m_sql[m_pos + i];
            // Only the source is folded to upper case, so the dialect's separator must be given in
            // upper case to match.
            if (is_alpha(ch)) ch = static_cast<char>(ch & ~0x20);
            if (ch != word[i]) return false;
        }
        if (!at_line_start()) return false;
        std::size_t end = m_pos + word.size();
        // A word must not run on into a name, so GOTO is not GO, and it may carry a repeat count.
        // For "GO 3" the end is first 2, the digits run from 3 to 4, and the end becomes 4. In "GO
        // x" no digits are found and the end stays at 2.
        if (is_alpha(word[0])) {
            if (end < m_sql.size() && ident_part(m_sql[end])) return false;
            std::size_t count = end;
            while (count < m_sql.size() && (m_sql[count] == ' ' || m_sql[count] == '\t'))
                ++count;
            std::size_t digits = count;
            while (digits < m_sql.size() && is_digit(m_sql[digits]))
                ++digits;
            if (digits > count) end = digits;
        }
        std::size_t rest = end;
        while (rest < m_sql.size() && (m_sql[rest] == ' ' || m_sql[rest] == '\t'))
            ++rest;
        // Anything else left on the line makes it ordinary SQL: "GO x" is read as two words, and a
        // / before an operand as an operator.
        bool line_ends =
            rest == m_sql.size() || m_sql[rest] == '\n' || m_sql[rest] == '\r' || m_sql.substr(rest).starts_with("--");
        if (!line_ends) return false;
        tok.kind = TokenKind::Symbol;
        tok.text = ";";
        advance(end - m_pos);
        return true;
    }

    bool line_comment_dashes() const {
        // MySQL only reads "--" as a comment when a blank or control
        // character follows, so "a--1" stays an expression there.
        if (m_dialect.kind != DialectKind::MySql) return true;
        return mysql_dashes_open_comment(m_sql, m_pos);
    }

    std::string line_comment(Token& tok) {
        tok.kind = TokenKind::Whitespace;
        tok.comment = true;
        while (!at_end() && peek() != '\n')
            advance();
        // The line break belongs to the comment token.
        if (!at_end()) advance();
        return {};
    }

    std::string block_comment(Token& tok) {
        tok.kind = TokenKind::Whitespace;
        tok.comment = true;
        advance(2);
        int depth = 1;
        while (!at_end()) {
            if (peek() == '*' && peek(1) == '/') {
                advance(2);
                if (--depth == 0) return {};
            } else if (m_dialect.nested_block_comments && peek() == '/' && peek(1) == '*') {
                advance(2);
                ++depth;
            } else {
                advance();
            }
        }
        return fault("Unterminated multi-line comment", tok);
    }

    // Dialect follows the dialect's backslash_escapes setting; On and Off override it for prefixed
    // strings.
    enum class Escapes { Dialect, On, Off };

    // The text of a quoted token: a view of the source while it matches it,
    // a copy kept by the list once an escape or a doubled quote differs.
    class QuotedText {
    public:
        // `start` is the first byte after the opening quote. The reader must then report each
        // piece of the content in order through same() or differs(), or the copy will miss
        // characters.
        QuotedText(std::string_view sql, std::size_t start) : m_sql(sql), m_start(start) {}
        // The source character at `pos` stands for itself.
        void same(char c) {
            if (m_copied) m_copy.push_back(c);
        }
        // The source from `pos` on stands for `c`.
        void differs(std::size_t pos, char c) {
            // The first difference copies everything before it. For 'it''s' the copy starts as
            // "it", gains one quote, and same() then adds the s, giving "it's".
            if (!m_copied) {
                m_copy.assign(m_sql.substr(m_start, pos - m_start));
                m_copied = true;
            }
            m_copy.push_back(c);
        }
        // Call it once, at the closing quote: the copy is moved into the list. `end` matters only
        // while the text is still a view of the source.
        std::string_view finish(std::size_t end, TokenList& list) {
            return m_copied ? list.keep(std::move(m_copy)) : m_sql.substr(m_start, end - m_start);
        }

    private:
        std::string_view m_sql;
        std::size_t m_start;
        bool m_copied = false;
        std::string m_copy;
    };

    std::string quoted_string(Token& tok, char quote, Escapes escapes = Escapes::Dialect) {
        tok.kind = TokenKind::String;
        tok.quote = quote;
        bool backslash = escapes == Escapes::On || (escapes == Escapes::Dialect && m_dialect.backslash_escapes);
        // Three quotes in a row open a triple-quoted string here before the doubled-quote rule is
        // tried. Inside it, one or two quotes stand for themselves.
        if (m_dialect.prefixed_and_triple_strings && peek() == quote && peek(1) == quote && peek(2) == quote) {
            advance(3);
            QuotedText text(m_sql, m_pos);
            while (!at_end()) {
                if (peek() == quote && peek(1) == quote && peek(2) == quote) {
                    tok.text = text.finish(m_pos, m_list);
                    advance(3);
                    return {};
                }
                // A backslash takes the next character with it, so an escaped quote is not seen as
                // part of the closing mark. A backslash that is the last byte of the text stands
                // for itself, and the string is then reported as unterminated.
                if (backslash && peek() == '\\' && !at_end(1)) {
                    text.differs(m_pos, unescape(peek(1)));
                    advance(2);
                    continue;
                }
                text.same(peek());
                advance();
            }
            return fault("Unterminated string literal", tok);
        }
        advance();
        QuotedText text(m_sql, m_pos);
        while (!at_end()) {
            char c = m_sql[m_pos];
            if (c == quote) {
                // A quote directly followed by another is one quote of content, so the string ends
                // only at a quote that stands alone.
                if (peek(1) == quote) {
                    text.differs(m_pos, quote);
                    advance(2);
                    continue;
                }
                tok.text = text.finish(m_pos, m_list);
                advance();
                return {};
            }
            if (backslash && c == '\\' && !at_end(1)) {
                text.differs(m_pos, unescape(peek(1)));
                advance(2);
                continue;
            }
            text.same(c);
            ++m_pos;
        }
        return fault("Unterminated string literal", tok);
    }

    static char unescape(char c) {
        switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case '0':
            return '\0';
        case 'b':
            return '\b';
        case 'Z':
            return '\x1a';
        // An unlisted character stands for itself, which is also how an escaped backslash or quote
        // loses its backslash.
        default:
            return c;
        }
    }

    // `tag_len` counts both dollars. For $a$x$$y$a$ the tag is $a$, the search from offset 3 finds
    // it again at 7, and the text is x$$y. Nothing inside is an escape, so the text can stay a
    // view of the source.
    std::string dollar_string(Token& tok, std::size_t tag_len) {
        tok.kind = TokenKind::String;
        tok.quote = '$';
        std::string_view tag = m_sql.substr(m_pos, tag_len);
        advance(tag_len);
        std::size_t found = m_sql.find(tag, m_pos);
        if (found == std::string_view::npos) {
            advance(m_sql.size() - m_pos);
            return fault("Unterminated dollar-quoted string", tok);
        }
        tok.text = m_sql.substr(m_pos, found - m_pos);
        advance(found - m_pos + tag_len);
        return {};
    }

    std::string quoted_ident(Token& tok, char open, char close) {
        tok.kind = TokenKind::Word;
        tok.quote = open;
        advance();
        QuotedText text(m_sql, m_pos);
        // Bracketed names take a backslash literally in every dialect; only a doubled closing
        // bracket is special, so [a]]b] gives a]b.
        const bool backslash = m_dialect.backslash_escapes_in_names && open != '[';
        while (!at_end()) {
            char c = m_sql[m_pos];
            if (backslash && c == '\\' && !at_end(1)) {
                text.differs(m_pos, unescape(peek(1)));
                advance(2);
                continue;
            }
            if (c == close) {
                if (peek(1) == close) {
                    text.differs(m_pos, close);
                    advance(2);
                    continue;
                }
                tok.text = text.finish(m_pos, m_list);
                advance();
                return {};
            }
            text.same(c);
            ++m_pos;
        }
        return fault("Unterminated quoted identifier", tok);
    }

    std::string number(Token& tok) {
        tok.kind = TokenKind::Number;
        // A hex digit is required after the x; without one, 0x is read as the number 0 and then
        // the word x.
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && std::isxdigit(static_cast<unsigned char>(peek(2)))) {
            advance(2);
            while (!at_end() && std::isxdigit(static_cast<unsigned char>(peek())))
                advance();
            return {};
        }
        while (!at_end() && (is_digit(peek()) || peek() == '_'))
            advance();
        // A dot followed by another dot is left alone, so 1..5 ends the number at 1.
        if (peek() == '.' && peek(1) != '.') {
            advance();
            while (!at_end() && is_digit(peek()))
                advance();
        }
        // The exponent is taken only when digits are sure to follow, so in 1em the number stops at
        // 1. The step of two covers the e and either the sign or the first digit: in 2e-3 it
        // passes "e-" and the loop takes the 3.
        if ((peek() == 'e' || peek() == 'E') &&
            (is_digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && is_digit(peek(2))))) {
            advance(2);
            while (!at_end() && is_digit(peek()))
                advance();
        }
        return {};
    }

    std::string variable(Token& tok) {
        tok.kind = TokenKind::Variable;
        advance();
        if (peek() == '@') advance();
        if (peek() == '`' || peek() == '\'' || peek() == '"') {
            // The inner token serves only to move past the quoted name and to place an error at
            // its quote. The variable's own text is left unset, so it becomes the source text with
            // its @ signs and quotes.
            Token inner;
            inner.offset = m_pos;
            char q = peek();
            if (auto err = quoted_ident(inner, q, q); !err.empty()) return err;
            return {};
        }
        // A dot is included only when a name follows, so @@session.sql_mode is one token while a
        // trailing dot stays outside.
        while (!at_end() && (ident_part(peek()) || (peek() == '.' && ident_start(peek(1)))))
            advance();
        return {};
    }

    std::string symbol(Token& tok) {
        tok.kind = TokenKind::Symbol;
        char c = peek();
        // Look-ahead past the end yields zero bytes, which match no operator, so the chosen length
        // stays within the text.
        char d = peek(1);
        char e = peek(2);
        // The longest operator that starts here: <=> ->> #>> !~* ... and
        // the two-character ones.
        std::size_t length = 1;
        switch (c) {
        case '<':
            length = d == '=' && e == '>' ? 3 : d == '=' || d == '>' || d == '<' || d == '@' ? 2 : 1;
            break;
        case '-':
        case '#':
            length = d == '>' ? (e == '>' ? 3 : 2) : 1;
            break;
        case '!':
            length = d == '~' ? (e == '*' ? 3 : 2) : d == '=' ? 2 : 1;
            break;
        case '.':
            length = d == '.' && e == '.' ? 3 : 1;
            break;
        case '>':
            length = d == '=' || d == '>' ? 2 : 1;
            break;
        case '=':
            length = d == '=' || d == '>' ? 2 : 1;
            break;
        case '|':
        case '&':
        case '*':
            length = d == c ? 2 : 1;
            break;
        case ':':
            length = d == ':' || d == '=' ? 2 : 1;
            break;
        case '@':
            length = d == '>' || d == '@' ? 2 : 1;
            break;
        case '~':
            length = d == '*' ? 2 : 1;
            break;
        default:
            break;
        }
        static constexpr std::string_view ONE = "().,;+-*/%^&|~!<>=?:@#$[]{}\\";
        // Longer operators were matched above, so only single characters need checking. A quote
        // character that the dialect does not use for quoting ends up here as an error; non-ASCII
        // bytes do not, since they start a name.
        if (length == 1 && ONE.find(c) == std::string_view::npos)
            return fault(fmt::format("Unexpected character '{}'", c), tok);
        advance(length);
        return {};
    }

    const Dialect& m_dialect;
    TokenList& m_list;
    std::string_view m_sql;
    std::size_t m_pos = 0;
    // The inline data of an INSERT ... FORMAT still ahead; none when the end is 0.
    std::size_t m_data_start = 0;
    std::size_t m_data_end = 0;
    // The statement terminator a DELIMITER line set; empty for ";".
    std::string_view m_delimiter;
    Whitespace m_whitespace;
    // Blanks or a comment came since the last token handed out.
    bool m_space = false;
    InsertTracker m_insert;
    std::string m_failure;
    std::size_t m_failure_offset = 0;
};

} // namespace tokenizer_detail

// Members are built in the order they are declared, and the scanner refers to the two before it,
// so it must stay last. Those references also mean that a State must not be copied or moved.
struct TokenStream::State {
    State(const Dialect& given, std::string_view sql, Whitespace whitespace)
        : dialect(given), list(sql), scanner(dialect, list, whitespace) {}
    // A copy: the stream may outlive the profile it was given.
    Dialect dialect;
    // Owns the text that handed-out tokens point into, so they are valid as long as the stream, or
    // the list once tokenize() has taken it.
    TokenList list;
    tokenizer_detail::Scanner scanner;
};

TokenStream::TokenStream(const Dialect& dialect, std::string_view sql, Whitespace whitespace)
    : m_state(std::make_unique<State>(dialect, sql, whitespace)) {}
// Defined here, where State is complete, because deleting it requires the full type.
TokenStream::~TokenStream() = default;
// A move passes on the pointer and leaves the State where it is, so the scanner's references hold.
// The stream moved from has no State and must not be asked for tokens.
TokenStream::TokenStream(TokenStream&&) noexcept = default;
TokenStream& TokenStream::operator=(TokenStream&&) noexcept = default;

Token TokenStream::next() {
    return m_state->scanner.next_token();
}

// Empty until next() has met the fault, so it tells a real end from a failed one only after an
// Eof.
const std::string& TokenStream::fault() const {
    return m_state->scanner.failure();
}

SourcePlace TokenStream::place(const Token& token) const {
    return m_state->list.place(token);
}

// Collects the whole stream at once. Unlike the stream, which hands out the tokens before a fault,
// this returns either the complete list or just the error text.
std::expected<TokenList, std::string> tokenize(const Dialect& dialect, std::string_view sql, Whitespace whitespace) {
    TokenStream stream(dialect, sql, whitespace);
    std::vector<Token> tokens;
    while (true) {
        tokens.push_back(stream.next());
        if (tokens.back().kind == TokenKind::Eof) break;
    }
    // Both a normal end and a fault finish with an Eof, so the fault has to be asked for
    // separately.
    if (!stream.fault().empty()) return std::unexpected(stream.fault());
    // The tokens already collected stay valid across this move, because the source copy and the
    // kept strings change owner without changing address. The scanner is not used again
    // afterwards.
    TokenList list = std::move(stream.m_state->list);
    list.tokens = std::move(tokens);
    return list;
}

} // namespace zeradeza_client::sql
