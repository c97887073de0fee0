// The checks the tests of echoing services share: whether a text the
// interface receives gives away a secret, in whole or in part, or holds a
// control character.
#pragma once

#include <string>

namespace zc_test {

// True when `text` holds `secret`, or six bytes in a row of it beyond the
// four characters a mask may show.
inline bool holds_secret_bytes(const std::string& text, const std::string& secret) {
    if (text.find(secret) != std::string::npos) return true;
    const std::string hidden = secret.size() > 4 ? secret.substr(4) : std::string();
    for (std::size_t at = 0; at + 6 <= hidden.size(); ++at) {
        if (text.find(hidden.substr(at, 6)) != std::string::npos) return true;
    }
    return false;
}

// True when `text` holds a C0 control, DEL or a C1 control in UTF-8.
inline bool holds_control_character(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
    }
    return false;
}

} // namespace zc_test
