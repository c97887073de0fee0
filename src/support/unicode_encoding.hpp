// The encodings a SQLite file stores its text in (PRAGMA encoding), and the
// conversions between them that carry a text exactly where it can be carried.
//
// A file of UTF-16 text holds code units, and SQLite keeps whatever code
// units it is given, a lone surrogate (half of a pair) among them. Such a
// text has no UTF-8 form, so it travels inside the program as generalized
// UTF-8, as WTF-8 writes it: UTF-8, with each lone surrogate as the three
// bytes UTF-8 would give its code point (ED A0 80 to ED BF BF), which no
// UTF-8 text holds. A text that is not UTF-8 from a file of UTF-8 text is
// its bytes as they are. Which of the two a text that is not UTF-8 is, only
// the file it came from tells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::support {

enum class UnicodeEncoding : std::uint8_t { Utf8, Utf16le, Utf16be };

// "UTF-8", "UTF-16le" or "UTF-16be", as PRAGMA encoding names them.
std::string_view encoding_name(UnicodeEncoding encoding);

// The encoding PRAGMA encoding names `name` (its three answers, in any
// case); none for any other text.
std::optional<UnicodeEncoding> encoding_named(std::string_view name);

bool is_utf16(UnicodeEncoding encoding);

// The code units of `utf16`, bytes in `order` (UTF-16le or UTF-16be), as
// generalized UTF-8: a pair of surrogates as its code point, a lone one as
// its own three bytes. A last odd byte, which no code unit holds, is left
// out, as SQLite's own conversions leave it out.
std::string generalized_utf8(std::string_view utf16, UnicodeEncoding order);

// The same, with U+FFFD in place of each lone surrogate: what a reader is
// shown.
std::string utf8_lossy_from_utf16(std::string_view utf16, UnicodeEncoding order);

// True when `text` is generalized UTF-8: well-formed UTF-8 but for lone
// surrogates, each of which is not half of a pair written as two.
bool is_generalized_utf8(std::string_view text);

// The code units of generalized UTF-8 `text` as bytes in `order` (UTF-16le
// or UTF-16be); none when `text` is not generalized UTF-8.
std::optional<std::string> utf16_bytes(std::string_view text, UnicodeEncoding order);

// The bytes a file of `to` holds a text in, the text as it came from a file
// of `from` (UTF-8 where the text is valid there, else as described above),
// or none where no text of `to` is that text: a text of UTF-8 goes into
// every encoding; one that is not goes only where its kind of text is held,
// bytes that are not UTF-8 into a file of UTF-8 text, code units that are
// not UTF-16 into a file of UTF-16 text of either byte order.
std::optional<std::string> text_bytes_in(std::string_view text, UnicodeEncoding from, UnicodeEncoding to);

} // namespace zeradeza_client::support
