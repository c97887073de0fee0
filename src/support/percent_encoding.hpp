// Percent-encoding of one value placed in a URL (a query parameter, a path
// segment), so that no character of the value can change what the URL names.
#pragma once

#include <string>
#include <string_view>

namespace zeradeza_client::support {

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case
// hex); a space becomes %20.
std::string percent_encode(std::string_view text);

} // namespace zeradeza_client::support
