// Wire description of the error-explanation settings.
#pragma once

#include "diagnose/diagnose_settings.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

template <> struct RecordTable<diagnose::DiagnoseSettings> {
    using R = diagnose::DiagnoseSettings;
    static constexpr std::string_view name = "DiagnoseSettings";
    static constexpr std::string_view type_path = "zeradeza_client::diagnose::DiagnoseSettings";
    static constexpr std::string_view doc = "The error-explanation settings.";
    static constexpr auto fields = std::tuple{
        field(&R::enabled, "enabled", REQUIRED, "Explain failed statements."),
        field(&R::key_set, "key_set", REQUIRED, "Whether an explanation service key is stored."),
    };
};

} // namespace zeradeza_client::wire
