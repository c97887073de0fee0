// Secret redaction for the query history: what is blanked, what stays, and
// the literal forms that must come out as exactly one redacted literal.
#include "sql/script/redact.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using zeradeza_client::model::Engine;
using zeradeza_client::sql::Backslashes;
using zeradeza_client::sql::Quoting;
using zeradeza_client::sql::SessionReading;
using zeradeza_client::sql::script::redact_literal;
using zeradeza_client::sql::script::redact_secrets;

// The tables read as a MariaDB session in its default mode does.
const Quoting MARIADB_QUOTING = Quoting::default_mode(Engine::MariaDb);

struct RedactCase {
    const char* name;
    std::string script;
    std::string redacted;
};

const std::vector<RedactCase>& redact_cases() {
    static const std::vector<RedactCase> cases = {
        {"empty", "", ""},
        {"no_keyword_unchanged", "SELECT * FROM users WHERE name = 'bob' AND note = \"x\"",
         "SELECT * FROM users WHERE name = 'bob' AND note = \"x\""},
        {"create_user_identified_by", "CREATE USER 'app'@'%' IDENTIFIED BY 's3cret'",
         "CREATE USER 'app'@'%' IDENTIFIED BY '<redacted>'"},
        {"lower_case", "create user 'app'@'%' identified by 's3cret'",
         "create user 'app'@'%' identified by '<redacted>'"},
        {"double_quoted_password", "CREATE USER 'app' IDENTIFIED BY \"s3cret\"",
         "CREATE USER 'app' IDENTIFIED BY \"<redacted>\""},
        {"set_password", "SET PASSWORD FOR 'app'@'%' = 'n3w'",
         "SET PASSWORD FOR '<redacted>'@'<redacted>' = '<redacted>'"},
        {"alter_user_identified_with", "ALTER USER 'app' IDENTIFIED WITH mysql_native_password BY 'pw'",
         "ALTER USER 'app' IDENTIFIED WITH mysql_native_password BY '<redacted>'"},
        {"redaction_runs_into_later_statements", "SET PASSWORD = 'pw'; SELECT 'constant'",
         "SET PASSWORD = '<redacted>'; SELECT '<redacted>'"},
        {"keyword_inside_column_name", "UPDATE users SET name = 'bob', password_hash = 'abc' WHERE id = 1",
         "UPDATE users SET name = 'bob', password_hash = '<redacted>' WHERE id = 1"},
        {"backtick_names_untouched", "UPDATE `users` SET `password` = 'x', `it``s` = 'y'",
         "UPDATE `users` SET `password` = '<redacted>', `it``s` = '<redacted>'"},
        {"escaped_quote_inside", "ALTER USER u IDENTIFIED BY 'a\\'b' ; SELECT 1",
         "ALTER USER u IDENTIFIED BY '<redacted>' ; SELECT 1"},
        {"doubled_quote_inside", "ALTER USER u IDENTIFIED BY 'a''b' ; SELECT 1",
         "ALTER USER u IDENTIFIED BY '<redacted>' ; SELECT 1"},
        {"unclosed_literal_is_closed", "ALTER USER u IDENTIFIED BY 'never closed",
         "ALTER USER u IDENTIFIED BY '<redacted>'"},
        {"unclosed_after_backslash", "SET PASSWORD = 'x\\", "SET PASSWORD = '<redacted>'"},
        {"keyword_in_comment_starts_redaction", "-- reset the password\nSELECT 'a'",
         "-- reset the password\nSELECT '<redacted>'"},
        // Full upper-casing of ß gives SS: positions no longer line up, so
        // every literal goes, keyword or not.
        {"sharp_s_redacts_all", "SELECT 'a', \"b\" -- Grüße\n", "SELECT '<redacted>', \"<redacted>\" -- Grüße\n"},
        {"ligature_redacts_all", "SELECT 'ﬁne'", "SELECT '<redacted>'"},
        // Characters whose upper case is ASCII take part in the match.
        {"long_s_upper_cases_into_keyword", "SET paſſword = 'x'", "SET paſſword = '<redacted>'"},
        {"non_ascii_text_kept", "SELECT 'café' AS naïve", "SELECT 'café' AS naïve"},
        // The server accepts any white space or comment between the words.
        {"identified_by_across_lines", "CREATE USER u IDENTIFIED\n\tBY 'pw'",
         "CREATE USER u IDENTIFIED\n\tBY '<redacted>'"},
        {"identified_by_unicode_blank", "CREATE USER u IDENTIFIED\u00a0BY 'pw'",
         "CREATE USER u IDENTIFIED\u00a0BY '<redacted>'"},
        {"identified_by_across_comment", "CREATE USER u IDENTIFIED/* x */BY 'pw'",
         "CREATE USER u IDENTIFIED/* x */BY '<redacted>'"},
        {"identified_with_across_blanks", "CREATE USER u IDENTIFIED   WITH plaintext_password BY 'pw'",
         "CREATE USER u IDENTIFIED   WITH plaintext_password BY '<redacted>'"},
        {"identified_alone_is_no_keyword", "SELECT 'identified', 'by'", "SELECT 'identified', 'by'"},
        {"identified_via_is_no_keyword", "CREATE USER u IDENTIFIED VIA pam USING 'svc'",
         "CREATE USER u IDENTIFIED VIA pam USING 'svc'"},
        // A keyword inside a literal redacts that literal whole, so its
        // closing quote is not taken for an opening one.
        {"keyword_inside_literal", "UPDATE t SET note = 'new password', pw = 'hunter2'",
         "UPDATE t SET note = '<redacted>', pw = '<redacted>'"},
        {"keyword_inside_literal_after_comment_quote", "-- don't\nUPDATE t SET note = 'password', pw = 'x'",
         "-- don't\nUPDATE t SET note = '<redacted>', pw = '<redacted>'"},
        {"keyword_inside_executable_comment_literal", "/*!80000 SELECT 'password' */, 'x'",
         "/*!80000 SELECT '<redacted>' */, '<redacted>'"},
        // A quote inside a name or a comment opens no literal, so the
        // password after it is not taken for text between two literals.
        {"quote_in_name_after_keyword", "SET PASSWORD = 'a'; SELECT `it's`, 'hunter2'",
         "SET PASSWORD = '<redacted>'; SELECT `it's`, '<redacted>'"},
        {"quote_in_comment_after_keyword", "SET PASSWORD -- don't\n= 'hunter2'",
         "SET PASSWORD -- don'<redacted>'\n= '<redacted>'"},
        {"quoted_text_in_comment_after_keyword", "SET PASSWORD = 'a' /* was 'hunter2' */",
         "SET PASSWORD = '<redacted>' /* was '<redacted>' */"},
    };
    return cases;
}

// Test lists and failures name the case instead of dumping raw bytes.
void PrintTo(const RedactCase& c, std::ostream* os) {
    *os << c.name;
}

class RedactSecrets : public testing::TestWithParam<RedactCase> {};

TEST_P(RedactSecrets, BlanksLiteralsFromTheFirstKeyword) {
    const auto& c = GetParam();
    EXPECT_EQ(redact_secrets(c.script, MARIADB_QUOTING), c.redacted);
}

INSTANTIATE_TEST_SUITE_P(Cases, RedactSecrets, testing::ValuesIn(redact_cases()),
                         [](const testing::TestParamInfo<RedactCase>& info) { return std::string(info.param.name); });

TEST(RedactLiteral, AppendsOneRedactedLiteralAndSkipsIt) {
    struct Case {
        std::string script;
        std::size_t pos;
        std::string appended;
        std::size_t next;
    };
    const std::vector<Case> cases = {
        {"x = 'abc' y", 4, "'<redacted>'", 9}, {"\"a\"\"b\"!", 0, "\"<redacted>\"", 6},
        {"'a\\'b'", 0, "'<redacted>'", 6},     {"'open", 0, "'<redacted>'", 5},
        {"'", 0, "'<redacted>'", 1},           {"'ab\\", 0, "'<redacted>'", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::string out = "prefix:";
        EXPECT_EQ(redact_literal(c.script, c.pos, out, MARIADB_QUOTING), c.next);
        EXPECT_EQ(out, "prefix:" + c.appended);
    }
}

TEST(RedactSecretsBytes, IllFormedUtf8IsCopiedAndStillRedacted) {
    std::string script = "\xff SET PASSWORD = '\xfe' \xc3";
    EXPECT_EQ(redact_secrets(script, MARIADB_QUOTING), "\xff SET PASSWORD = '<redacted>' \xc3");
}

} // namespace

namespace zeradeza_client::sql::script {
namespace {

TEST(RedactSecretsQuoted, BlanksTheScriptsSecretsWhereAnErrorRepeatsThem) {
    struct Case {
        std::string script;
        std::string error;
        std::string stored;
    };
    const std::vector<Case> cases = {
        // The server quotes the statement inside quotes of its own.
        {"SELECT 1 FROM WHERE password = 'hunter2'", "syntax error near 'WHERE password = 'hunter2'' at line 1",
         "syntax error near '<redacted>'<redacted>'<redacted>' at line 1"},
        {"CREATE USER 'u'@'%' IDENTIFIED BY \"s3cret\"", "Operation failed for s3cret and s3cret",
         "Operation failed for <redacted> and <redacted>"},
        // Literals before the keyword are no secrets.
        {"CREATE USER 'admin' IDENTIFIED BY 'pw1'", "user admin exists", "user admin exists"},
        // No keyword in the script: the error keeps its literals.
        {"SELECT 'hunter2' FROM t", "Table 't' doesn't exist near 'hunter2'", "Table 't' doesn't exist near 'hunter2'"},
        // The error's own keywords still redact what follows them.
        {"SELECT 1", "Access denied (using password: 'YES')", "Access denied (using password: '<redacted>')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(redact_secrets_quoted(c.error, c.script, SessionReading::known(MARIADB_QUOTING)), c.stored);
    }
}

// A literal ends where the session ends it, so a password that ends in a
// backslash, or holds an escaped quote, is blanked whole on its own session;
// where the session may read the script more than one way (its backslash
// rule not settled, double quotes as strings or names, a script that changes
// sql_mode), what any reading holds for a secret is blanked.
TEST(RedactSecretsReading, BlanksWhatTheSessionReadsAsTheLiteral) {
    const auto escape = Quoting::for_session(model::Engine::MariaDb, Backslashes::Escape);
    const auto plain = Quoting::for_session(model::Engine::MariaDb, Backslashes::Plain);
    struct Case {
        std::string script;
        SessionReading reading;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"SET PASSWORD = 'ab\\'cd'", SessionReading::known(escape), "SET PASSWORD = '<redacted>'"},
        {"SET PASSWORD = 'ab\\'cd'", SessionReading::known(plain), "SET PASSWORD = '<redacted>'cd'<redacted>'"},
        {"CREATE USER u IDENTIFIED BY 'p\\'; SELECT 1", SessionReading::known(plain),
         "CREATE USER u IDENTIFIED BY '<redacted>'; SELECT 1"},
        {"SET PASSWORD = 'x\\'; SELECT 'hunter2'", SessionReading::known(escape),
         "SET PASSWORD = '<redacted>'hunter2'<redacted>'"},
        {"SET PASSWORD = 'x\\'; SELECT 'hunter2'", SessionReading::unsettled(model::Engine::MariaDb),
         "SET PASSWORD = '<redacted>'<redacted>'<redacted>'"},
        {"SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SET PASSWORD = 'x\\'; SELECT 'hunter2'", SessionReading::known(escape),
         "SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SET PASSWORD = '<redacted>'<redacted>'<redacted>'"},
        {"ALTER USER u IDENTIFIED BY 'a\\'b'", SessionReading::known(Quoting::default_mode(model::Engine::Sqlite)),
         "ALTER USER u IDENTIFIED BY '<redacted>'b'<redacted>'"},
        // A user name in double quotes that ends in a backslash: as a string
        // it runs into the next literal, which leaves the password outside
        // any; a session with ANSI_QUOTES reads a name there.
        {"SET PASSWORD FOR \"x\\\"@'%' = 'a\"b'; SET PASSWORD = 'hunter2'", SessionReading::known(escape),
         "SET PASSWORD FOR \"<redacted>\"b'<redacted>'hunter2'<redacted>'"},
        {"SET PASSWORD FOR \"x\\\"@'%' = 'a\"b'; SET PASSWORD = 'hunter2'",
         SessionReading::with_backslashes(model::Engine::MariaDb, Backslashes::Escape),
         "SET PASSWORD FOR \"<redacted>\"b'<redacted>'<redacted>'<redacted>'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(redact_secrets(c.script, c.reading), c.stored);
    }
}

} // namespace
} // namespace zeradeza_client::sql::script
