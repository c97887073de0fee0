// What of an outside service's reply may reach the user. Services echo what
// they were sent (a message about a revoked key quotes the key), and their
// replies may hold any byte, so a text taken from a reply is shown only
// after every secret the request carried is masked and its control
// characters are gone; and a reply that is not JSON is described by where
// and why the reader stopped, never by its bytes. The secrets themselves
// still travel unchanged in the headers that carry them.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zeradeza_client::http {

// What stands in for `secret` on screen: its first four characters and "…"
// when at least twelve more stay hidden, else "…" alone, so a short secret
// shows nothing of itself.
std::string secret_mask(std::string_view secret);

// `text`, taken from an outside reply, as the user may see it: every
// appearance of one of `secrets` is replaced by its mask, whether it is
// written as sent, percent-encoded or JSON-escaped (in any mix, hex digits
// in either case), and every run of control characters (C0, DEL, C1) becomes
// one blank. Secrets are matched after trimming their white space; blank
// ones are ignored. Bytes that are not UTF-8 are copied.
std::string shown_text(std::string_view text, std::initializer_list<std::string_view> secrets);

// `body` read as one JSON document, or the reader's description of the
// fault: "parse error at line {}, column {}: " and why it stopped, with what
// it expected where it knows, without a byte of the body.
[[nodiscard]] std::expected<nlohmann::json, std::string> read_json_reply(std::string_view body);

} // namespace zeradeza_client::http
