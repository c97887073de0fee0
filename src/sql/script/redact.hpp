// Blanking the quoted literals that may hold a password before a script is
// written to the query history. The rule is textual and errs towards hiding
// too much: from the first place where IDENTIFIED BY, IDENTIFIED WITH or
// PASSWORD appears (in any letter case, even inside a longer word, a literal
// or a comment), every single- or double-quoted literal to the end of the
// script becomes its quote, "<redacted>" and the same quote. Names in
// backticks or brackets are never touched; a double-quoted run is blanked
// also where the session reads it as a name. Where literals end is the
// session's rule (sql/quoting.hpp):
// read by another rule, a password that ends in a backslash, or holds an
// escaped quote, would be cut in two and half of it kept.
#pragma once

#include "sql/quoting.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace zeradeza_client::sql::script {

// `script` with its secret-bearing literals redacted as `quoting` reads
// them, or an unchanged copy. When full Unicode upper-casing changes the
// number of characters (a German sharp s becomes "SS"), keyword positions can
// no longer be trusted and every quoted literal is redacted. Quoted runs
// inside comments after the keyword are blanked too, each within its comment.
// Never fails; bytes that are not UTF-8 are copied.
std::string redact_secrets(std::string_view script, const Quoting& quoting);

// `script` redacted for the history of a session read as `reading`: every
// literal that any reading the session may give the script would blank is
// blanked, and once the script may change the session's sql_mode, any
// reading at all.
std::string redact_secrets(std::string_view script, const SessionReading& reading);

// `text` (a server's error about `script`, say) redacted as by
// redact_secrets, with every literal that redact_secrets blanks in `script`
// also blanked wherever `text` repeats it: an error quotes the statement
// inside quotes of its own, where the literal's quotes no longer pair up.
std::string redact_secrets_quoted(std::string_view text, std::string_view script, const SessionReading& reading);

// Appends the redacted form of the literal whose opening quote (' or ") is at
// byte `pos` of `script`, and returns the position just after its closing
// quote, as `quoting` reads it: a doubled quote stands for itself, and a
// backslash escapes the next character where the session reads it so; a
// literal left open runs to the end of the script and is closed in the output.
std::size_t redact_literal(std::string_view script, std::size_t pos, std::string& out, const Quoting& quoting);

} // namespace zeradeza_client::sql::script
