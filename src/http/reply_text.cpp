#include "http/reply_text.hpp"

#include "support/unicode_text.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace zeradeza_client::http {
namespace {

using nlohmann::json;

constexpr std::size_t SHOWN_CHARACTERS = 4;
constexpr std::size_t HIDDEN_AT_LEAST = 12;
constexpr std::string_view ELLIPSIS = "…";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the `count` hex digits at `at`, or nothing.
std::optional<unsigned> hex_at(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = hex_digit(text[at + i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// How many bytes of `text` from `at` spell the byte `b` in one of the forms
// an echo may give it: the byte itself, %XX, or a JSON escape (\uXXXX for an
// ASCII byte, \/ \" \\). Zero when none does.
std::size_t spelling_length(std::string_view text, std::size_t at, unsigned char b) {
    if (at >= text.size()) return 0;
    const char c = text[at];
    if (static_cast<unsigned char>(c) == b) return 1;
    if (c == '%') {
        auto value = hex_at(text, at + 1, 2);
        return value && *value == b ? 3 : 0;
    }
    if (c == '\\' && at + 1 < text.size()) {
        const char escaped = text[at + 1];
        if ((escaped == '/' || escaped == '"' || escaped == '\\') && static_cast<unsigned char>(escaped) == b) return 2;
        if (escaped == 'u' && b < 0x80) {
            auto value = hex_at(text, at + 2, 4);
            return value && *value == b ? 6 : 0;
        }
    }
    return 0;
}

// The length of the spelling of `secret` that starts at `at`; zero when
// none does.
std::size_t echo_length(std::string_view text, std::size_t at, std::string_view secret) {
    std::size_t pos = at;
    for (char b : secret) {
        const std::size_t length = spelling_length(text, pos, static_cast<unsigned char>(b));
        if (length == 0) return 0;
        pos += length;
    }
    return pos - at;
}

// The length of the control character at `at`: a C0 byte, DEL, or a C1
// character in UTF-8 (C2 80 to C2 9F); zero when there is none.
std::size_t control_length(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7f) return 1;
    if (c == 0xc2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9f) return 2;
    }
    return 0;
}

// Finds the reader's fault without building anything, for its description.
class FaultCatcher : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }

    bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& error) override {
        m_description = without_bytes(error.what(), last_token);
        return false;
    }

    const std::string& description() const { return m_description; }

private:
    // The reader's message without its tag and without the token it last
    // read, which is the reply's own bytes: what stays is the position, the
    // fault and what was expected, all in the reader's fixed words.
    static std::string without_bytes(std::string_view message, const std::string& last_token) {
        if (message.starts_with("[json.exception.")) {
            const auto tag_end = message.find("] ");
            if (tag_end != std::string_view::npos) message.remove_prefix(tag_end + 2);
        }
        std::string text(message);
        constexpr std::string_view LAST_READ = "; last read: '";
        const auto quoted = std::string(LAST_READ) + last_token + "'";
        if (auto at = text.find(quoted); at != std::string::npos) {
            text.erase(at, quoted.size());
        } else if (auto start = text.find(LAST_READ); start != std::string::npos) {
            // Never expected: the token could not be found as it was given,
            // so nothing after the marker can be trusted to be the reader's.
            text.erase(start);
        }
        return text;
    }

    std::string m_description = "parse error";
};

} // namespace

std::string secret_mask(std::string_view secret) {
    const std::string_view shown = support::first_scalars(secret, SHOWN_CHARACTERS);
    const bool long_enough =
        support::first_scalars(secret, SHOWN_CHARACTERS + HIDDEN_AT_LEAST - 1).size() < secret.size();
    if (!long_enough) return std::string(ELLIPSIS);
    return std::string(shown) + std::string(ELLIPSIS);
}

std::string shown_text(std::string_view text, std::initializer_list<std::string_view> secrets) {
    std::vector<std::string_view> held;
    for (auto secret : secrets) {
        secret = support::trim_white_space(secret);
        if (!secret.empty()) held.push_back(secret);
    }
    // A secret that holds another is masked whole rather than around it.
    std::ranges::sort(held, [](auto a, auto b) { return a.size() > b.size(); });

    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        bool masked = false;
        for (auto secret : held) {
            if (const std::size_t length = echo_length(text, at, secret)) {
                out += secret_mask(secret);
                at += length;
                masked = true;
                break;
            }
        }
        if (masked) continue;
        if (control_length(text, at) > 0) {
            while (at < text.size()) {
                const std::size_t length = control_length(text, at);
                if (length == 0) break;
                at += length;
            }
            out += ' ';
            continue;
        }
        out += text[at];
        ++at;
    }
    return out;
}

std::expected<json, std::string> read_json_reply(std::string_view body) {
    json value = json::parse(body, nullptr, false);
    if (!value.is_discarded()) return value;
    FaultCatcher catcher;
    json::sax_parse(body, &catcher);
    return std::unexpected(catcher.description());
}

} // namespace zeradeza_client::http
