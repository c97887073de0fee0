// Header handling and path extraction for scheme requests.
#include "tirlo/scheme/http.hpp"

namespace tirlo::scheme {

// Keeps response headers as an ordered list and cuts a request URI down to its path. Setting a
// name again replaces its value in place; names are compared byte for byte, so callers must keep
// to one spelling.
void Response::set_header(std::string_view name, std::string value) {
    for (auto& [key, existing] : headers) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(name), std::move(value));
}

// The pointer refers into the list, so adding a header may invalidate it.
const std::string* Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::string request_path(std::string_view uri) {
    // Skip "scheme://authority"; what follows up to "?" is the path.
    auto rest = uri;
    if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest = rest.substr(scheme_end + 3);
        auto path_start = rest.find_first_of("/?");
        rest = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
    }
    auto path = rest.substr(0, rest.find('?'));
    return path.empty() ? std::string("/") : std::string(path);
}

} // namespace tirlo::scheme
