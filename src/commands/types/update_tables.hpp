// Wire description of the update check shown by the interface.
#pragma once

#include "update/update_check.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Describes the result of an update check as a compile-time table that ties each listed member to
// its wire name and documentation.
template <> struct RecordTable<update::UpdateCheck> {
    using R = update::UpdateCheck;
    static constexpr std::string_view name = "UpdateCheck";
    static constexpr std::string_view type_path = "zeradeza_client::update::UpdateCheck";
    static constexpr std::string_view doc = "Result of an update check, surfaced to the UI.";
    // The member is_signed travels as "signed", because that word is a C++ keyword and cannot name
    // a member. The field available needs two things at once, so latest may be newer than current
    // while available is still false, when this platform has no artifact.
    static constexpr auto fields = std::tuple{
        field(&R::current, "current", REQUIRED, "The running version."),
        field(&R::latest, "latest", REQUIRED, "The latest published version."),
        field(&R::available, "available", REQUIRED,
              "A newer build exists *and* an artifact is available for this platform."),
        field(&R::filename, "filename", REQUIRED, ""),
        field(&R::url, "url", REQUIRED, ""),
        field(&R::size, "size", REQUIRED, ""),
        field(&R::sha256, "sha256", REQUIRED, ""),
        field(&R::is_signed, "signed", REQUIRED,
              "Whether this artifact will be checked against the bundled signing key.\n"
              "False means checksum-only — surfaced so the UI states what it verified\n"
              "rather than implying more."),
    };
};

} // namespace zeradeza_client::wire
