// The release key's secret half is kept by the maker, outside the source
// tree; only the public half is built in.
#include "update/update_source.hpp"

#include "support/app_version.hpp"
#include "support/unicode_text.hpp"
#include "update/file_name.hpp"

namespace zeradeza_client::update {

namespace {

constexpr std::string_view UPDATE_SERVER = "https://zeradeza.com";
constexpr std::string_view RELEASE_PUBLIC_KEY = "Mnd3o0w751BOeJIY4dX3ARzwmnIYcFMYPa0fPIN3exk=";
constexpr std::string_view DOWNLOAD_PATH = "/downloads/sql-client/";

} // namespace

std::string_view current_version() {
    return support::APP_VERSION;
}

const UpdateSource& official_update_source() {
    static const UpdateSource source{std::string(UPDATE_SERVER), std::string(RELEASE_PUBLIC_KEY)};
    return source;
}

std::string manifest_url(const UpdateSource& source) {
    return source.base_url + std::string(DOWNLOAD_PATH) + "manifest.json";
}

std::string download_url(const UpdateSource& source, std::string_view file_name) {
    return source.base_url + std::string(DOWNLOAD_PATH) + percent_encode(file_name);
}

bool has_public_key(const UpdateSource& source) {
    return !support::trim_white_space(source.public_key).empty();
}

} // namespace zeradeza_client::update
