// Where a window loads its page from and where it may navigate.
#pragma once

#include <string>
#include <string_view>

namespace tirlo::shell {

// The base of every page URL: TIRLO_DEV_URL when it is set, valid UTF-8 and not
// empty, otherwise "tirlo://localhost".
std::string base_url();

// `base` without trailing "/", then "/", then `path` without leading "/".
std::string page_url(std::string_view base, std::string_view path);

// Any "tirlo://" address is allowed; with a development base URL, so is any
// address of exactly that origin (scheme, host and port). Everything else is refused.
bool allow_navigation(std::string_view url, std::string_view base);

} // namespace tirlo::shell
