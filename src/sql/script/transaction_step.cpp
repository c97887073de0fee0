// Reading the fixed transaction forms word by word.
#include "sql/script/transaction_step.hpp"

#include "sql/script/text_scan.hpp"
#include "support/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::sql::script {

namespace {

// The longest fixed form ("XA END 'g','b',1 SUSPEND FOR MIGRATE", "COMMIT
// WORK AND NO CHAIN NO RELEASE") is far shorter; a statement with more
// tokens is none of them, and a long one is not read to its end.
constexpr std::size_t MOST_TOKENS = 24;

struct Token {
    // A word in ASCII upper case, or the one sign; empty for quoted text.
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool is_name_char(char32_t c) {
    return is_letter_or_digit(c) || c == '_' || c == '$';
}

// What next_token found.
enum class Found : std::uint8_t { Token, End, ExecutableCode };

// The token at or after `pos`, past White_Space and plain comments, into
// `token`, with `pos` moved past it; the end of `text`, or an executable
// comment holding code where a token would begin.
Found next_token(std::string_view text, std::size_t& pos, const Quoting& quoting, Token& token) {
    while (pos < text.size()) {
        const auto c = decode_char(text, pos);
        if (is_white_space(c.value)) {
            pos += c.size;
            continue;
        }
        if (quoting.executable_code(text, pos) != pos) return Found::ExecutableCode;
        if (auto after = quoting.comment_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        token = Token{{}, pos, pos};
        if (auto after = quoting.quoted_end(text, pos); after != pos) {
            token.end = after;
        } else if (is_name_char(c.value)) {
            token.end = pos;
            while (token.end < text.size()) {
                const auto next = decode_char(text, token.end);
                if (!is_name_char(next.value)) break;
                token.end += next.size;
            }
            for (char b : text.substr(pos, token.end - pos))
                token.text.push_back(support::ascii_upper(b));
        } else {
            token.end = pos + c.size;
            token.text = std::string(text.substr(pos, c.size));
        }
        pos = token.end;
        return Found::Token;
    }
    return Found::End;
}

// The tokens of `text` with White_Space and plain comments left out;
// nothing when an executable comment holds code, or when there are too many
// for a fixed form.
std::optional<std::vector<Token>> tokens_of(std::string_view text, const Quoting& quoting) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    Token token;
    for (;;) {
        switch (next_token(text, pos, quoting, token)) {
        case Found::End:
            return tokens;
        case Found::ExecutableCode:
            return std::nullopt;
        case Found::Token:
            break;
        }
        if (tokens.size() == MOST_TOKENS) return std::nullopt;
        tokens.push_back(std::move(token));
    }
}

// The words a fixed form begins with: a statement whose first token is
// another is none, whatever follows, and is not read further.
constexpr std::array<std::string_view, 8> FIRST_WORDS = {"BEGIN",    "START",     "COMMIT",  "END",
                                                         "ROLLBACK", "SAVEPOINT", "RELEASE", "XA"};

// The first token stands where the leading White_Space and comments end,
// unless an executable comment among them holds code, which no fixed form
// has.
bool may_be_fixed_form(const StatementOpening& opening, const Quoting& quoting) {
    if (opening.code_before_body) return false;
    // A first token that is a word begins the first keyword too, so a
    // keyword that begins with none of them spares reading the token.
    if (std::none_of(FIRST_WORDS.begin(), FIRST_WORDS.end(),
                     [&opening](std::string_view word) { return opening.keyword.starts_with(word); }))
        return false;
    std::size_t pos = 0;
    Token first;
    if (next_token(opening.body, pos, quoting, first) != Found::Token) return false;
    return std::find(FIRST_WORDS.begin(), FIRST_WORDS.end(), first.text) != FIRST_WORDS.end();
}

// Walks the tokens of one statement from the start.
class Reader {
public:
    explicit Reader(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    bool at_end() const { return m_next == m_tokens.size(); }
    std::size_t position() const { return m_next; }

    // Takes the next token when it is `word`.
    bool take(std::string_view word) {
        if (at_end() || m_tokens[m_next].text != word) return false;
        ++m_next;
        return true;
    }
    // Takes the next token when it is one of `words`.
    bool take_any(std::initializer_list<std::string_view> words) {
        for (auto word : words)
            if (take(word)) return true;
        return false;
    }
    // Takes a name: one word or one quoted text.
    bool take_name() {
        if (at_end()) return false;
        const auto& token = m_tokens[m_next];
        if (!token.text.empty() && !is_name_char(static_cast<unsigned char>(token.text.front()))) return false;
        ++m_next;
        return true;
    }
    // Goes on at token `next`.
    void skip_to(std::size_t next) { m_next = next; }

private:
    const std::vector<Token>& m_tokens;
    std::size_t m_next = 0;
};

TransactionStep read_begin(Reader& words) {
    if (words.take("WORK")) return words.at_end() ? TransactionStep::Begin : TransactionStep::None;
    words.take_any({"DEFERRED", "IMMEDIATE", "EXCLUSIVE"});
    words.take("TRANSACTION");
    return words.at_end() ? TransactionStep::Begin : TransactionStep::None;
}

// START TRANSACTION [characteristic [, characteristic] ...].
TransactionStep read_start(Reader& words) {
    if (!words.take("TRANSACTION")) return TransactionStep::None;
    if (words.at_end()) return TransactionStep::Begin;
    do {
        if (words.take("READ")) {
            if (!words.take_any({"ONLY", "WRITE"})) return TransactionStep::None;
        } else if (!(words.take("WITH") && words.take("CONSISTENT") && words.take("SNAPSHOT"))) {
            return TransactionStep::None;
        }
    } while (words.take(","));
    return words.at_end() ? TransactionStep::Begin : TransactionStep::None;
}

// COMMIT, ROLLBACK or END after its first word: [WORK | TRANSACTION], a
// ROLLBACK TO a savepoint, [AND [NO] CHAIN] [[NO] RELEASE].
TransactionStep read_end(Reader& words, bool commits) {
    words.take_any({"WORK", "TRANSACTION"});
    if (!commits && words.take("TO")) {
        words.take("SAVEPOINT");
        return words.take_name() && words.at_end() ? TransactionStep::Savepoint : TransactionStep::None;
    }
    bool chains = false;
    if (words.take("AND")) {
        chains = !words.take("NO");
        if (!words.take("CHAIN")) return TransactionStep::None;
    }
    if (words.take("NO")) {
        if (!words.take("RELEASE")) return TransactionStep::None;
    } else {
        words.take("RELEASE");
    }
    if (!words.at_end()) return TransactionStep::None;
    if (chains) return commits ? TransactionStep::CommitAndChain : TransactionStep::RollbackAndChain;
    return commits ? TransactionStep::Commit : TransactionStep::Rollback;
}

// The words that may follow an XA transaction's identifier, by step.
bool ends_xid(TransactionStep step, const Token& token) {
    switch (step) {
    case TransactionStep::XaStart:
        return token.text == "JOIN" || token.text == "RESUME";
    case TransactionStep::XaEnd:
        return token.text == "SUSPEND";
    case TransactionStep::XaCommit:
        return token.text == "ONE";
    default:
        return false;
    }
}

// XA after its first word: the step, the identifier and the options that
// may follow it.
TransactionStatement read_xa(Reader& words, const std::vector<Token>& tokens, std::string_view statement) {
    TransactionStatement read;
    if (words.take_any({"START", "BEGIN"})) {
        read.step = TransactionStep::XaStart;
    } else if (words.take("END")) {
        read.step = TransactionStep::XaEnd;
    } else if (words.take("PREPARE")) {
        read.step = TransactionStep::XaPrepare;
    } else if (words.take("COMMIT")) {
        read.step = TransactionStep::XaCommit;
    } else if (words.take("ROLLBACK")) {
        read.step = TransactionStep::XaRollback;
    } else if (words.take("RECOVER")) {
        // Its options (FORMAT = 'SQL') only shape the list it returns.
        return {TransactionStep::XaRecover, {}};
    } else {
        return {};
    }
    const auto first = words.position();
    auto last = first;
    while (last < tokens.size() && !ends_xid(read.step, tokens[last]))
        ++last;
    if (last == first) return {};
    read.xid = statement.substr(tokens[first].begin, tokens[last - 1].end - tokens[first].begin);
    words.skip_to(last);
    bool options_read = true;
    if (read.step == TransactionStep::XaStart) {
        words.take_any({"JOIN", "RESUME"});
    } else if (read.step == TransactionStep::XaEnd && words.take("SUSPEND")) {
        if (words.take("FOR")) options_read = words.take("MIGRATE");
    } else if (read.step == TransactionStep::XaCommit && words.take("ONE")) {
        options_read = words.take("PHASE");
    }
    return options_read && words.at_end() ? read : TransactionStatement{};
}

} // namespace

TransactionStatement read_transaction_step(std::string_view statement, const Quoting& quoting) {
    return read_transaction_step(read_opening(statement, quoting), quoting);
}

TransactionStatement read_transaction_step(const StatementOpening& opening, const Quoting& quoting) {
    if (!may_be_fixed_form(opening, quoting)) return {};
    const auto statement = opening.text;
    const auto tokens = tokens_of(statement, quoting);
    if (!tokens) return {};
    Reader words(*tokens);
    if (words.take("BEGIN")) return {read_begin(words), {}};
    if (words.take("START")) return {read_start(words), {}};
    if (words.take("COMMIT")) return {read_end(words, true), {}};
    if (words.take("END")) return {read_end(words, true), {}};
    if (words.take("ROLLBACK")) return {read_end(words, false), {}};
    if (words.take("SAVEPOINT")) {
        return {words.take_name() && words.at_end() ? TransactionStep::Savepoint : TransactionStep::None, {}};
    }
    if (words.take("RELEASE")) {
        words.take("SAVEPOINT");
        return {words.take_name() && words.at_end() ? TransactionStep::Savepoint : TransactionStep::None, {}};
    }
    if (words.take("XA")) return read_xa(words, *tokens, statement);
    return {};
}

bool changes_no_data(TransactionStep step) {
    return step != TransactionStep::None;
}

bool starts_new_transaction(TransactionStep step) {
    switch (step) {
    case TransactionStep::Begin:
    case TransactionStep::CommitAndChain:
    case TransactionStep::RollbackAndChain:
    case TransactionStep::XaStart:
        return true;
    case TransactionStep::None:
    case TransactionStep::Commit:
    case TransactionStep::Rollback:
    case TransactionStep::Savepoint:
    case TransactionStep::XaEnd:
    case TransactionStep::XaPrepare:
    case TransactionStep::XaCommit:
    case TransactionStep::XaRollback:
    case TransactionStep::XaRecover:
        return false;
    }
    return false;
}

} // namespace zeradeza_client::sql::script
