// JSON request bodies as the outside services receive them: compact, and,
// since nlohmann's object is an ordered map, every object's keys in
// ascending byte order at every level.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeradeza_client::http {

// `value` as compact JSON text, non-ASCII characters as UTF-8. Invalid UTF-8
// inside a string becomes U+FFFD rather than failing the request.
inline std::string json_body(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace zeradeza_client::http
