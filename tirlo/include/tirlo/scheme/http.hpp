// The request and response of the custom scheme, independent of the web view
// toolkit so the handler can be exercised without a window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tirlo::scheme {

struct Request {
    std::string method;
    // The full address, for example "tirlo://localhost/__cmd/app_info?x=1".
    std::string uri;
    std::vector<std::uint8_t> body;
};

struct Response {
    int status = 200;
    // Names in lower case, in insertion order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    // Sets `name` to `value`, replacing a header of the same name.
    void set_header(std::string_view name, std::string value);
    // The value of `name`, or null.
    const std::string* header(std::string_view name) const;
};

// The path of `uri`: what follows the authority, cut at the first "?"; an
// empty path reads as "/". No decoding or normalisation.
std::string request_path(std::string_view uri);

} // namespace tirlo::scheme
