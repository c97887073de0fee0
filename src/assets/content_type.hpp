// The content type the scheme handler announces for an asset path, chosen by
// the text after the last "." (compared exactly, case-sensitive).
#pragma once

#include <string_view>

namespace zeradeza_client::assets {

std::string_view content_type_for(std::string_view path);

} // namespace zeradeza_client::assets
