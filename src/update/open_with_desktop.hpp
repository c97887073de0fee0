// Handing a downloaded update or a web address to the desktop's default
// application through "xdg-open".
#pragma once

#include <expected>
#include <string>

namespace zeradeza_client::update {

// Starts "xdg-open" (found through PATH) with `target` as its only argument
// and succeeds once it runs; it is not waited for. Failure: "could not open
// the file: {}" with the system's text.
[[nodiscard]] std::expected<void, std::string> xdg_open(const std::string& target);

// Opens `path` only when it is this platform's package and a file that this
// process downloaded and that is still the same file; otherwise "that file is
// not an update this app downloaded".
[[nodiscard]] std::expected<void, std::string> open_update(const std::string& path);

// Opens `url` only when it begins with "https://" or "http://" exactly;
// otherwise "only http(s) URLs can be opened".
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url);

} // namespace zeradeza_client::update
