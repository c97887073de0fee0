// Wire description of the error-explanation settings and its judgment.
#pragma once

#include "diagnose/diagnose_settings.hpp"
#include "diagnose/diagnosis.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Gives the error-explanation feature its wire form, both the settings the user sees and the
// judgment on a failed statement. The judgment refers to a closed set of error kinds, so the table
// of kinds stands between the settings and the judgment. These are constant descriptions; the
// judging itself happens elsewhere.
template <> struct RecordTable<diagnose::DiagnoseSettings> {
    using R = diagnose::DiagnoseSettings;
    static constexpr std::string_view name = "DiagnoseSettings";
    static constexpr std::string_view type_path = "zeradeza_client::diagnose::DiagnoseSettings";
    static constexpr std::string_view doc =
        "Settings for the feature. The key is absent by design; it is a credential.";
    // key_set tells the interface whether a key exists without carrying it. An entry for the key
    // itself would put the credential on the wire, so keep this table to flags.
    static constexpr auto fields = std::tuple{
        field(&R::enabled, "enabled", REQUIRED, "Explain failed statements."),
        field(&R::key_set, "key_set", REQUIRED, "True when a key is present in the keychain. Never the key."),
    };
};

template <> struct EnumTable<diagnose::ErrorKind> {
    using E = diagnose::ErrorKind;
    static constexpr std::string_view name = "ErrorKind";
    static constexpr std::string_view type_path = "zeradeza_client::diagnose::ErrorKind";
    static constexpr std::string_view doc = "What went wrong, in terms the UI can act on.";
    // Kinds are divided by what the user can do next, not by server error codes: Timeout and
    // Connection both cut a statement short, but one leads to raising a limit and the other to
    // reconnecting. Other has to stay last, because its text refers to the entries above it.
    static constexpr std::array variants = {
        variant(E::UnknownColumn, "UnknownColumn", "A column that does not exist — show the table's columns."),
        variant(E::UnknownTable, "UnknownTable", "A table, view or database that does not exist — show the navigator."),
        variant(E::Syntax, "Syntax", "Malformed SQL — the editor is where this is fixed."),
        variant(E::Permission, "Permission", "The account lacks a privilege — user administration."),
        variant(E::Timeout, "Timeout", "Exceeded the statement timeout — offer to raise it."),
        variant(E::Connection, "Connection", "The link dropped or the server is unreachable — offer to reconnect."),
        variant(E::Constraint, "Constraint", "A key, uniqueness, nullability or type constraint rejected the write."),
        variant(E::Resource, "Resource", "The server ran out of memory, disk or another limit."),
        variant(E::Unsupported, "Unsupported", "The engine does not implement what the statement used."),
        variant(E::Other, "Other", "Nothing above fits."),
    };
};

template <> struct RecordTable<diagnose::Diagnosis> {
    using R = diagnose::Diagnosis;
    static constexpr std::string_view name = "Diagnosis";
    static constexpr std::string_view type_path = "zeradeza_client::diagnose::Diagnosis";
    static constexpr std::string_view doc = "The judgment, as the frontend consumes it.";
    // confidence belongs to kind and retry_probability to retryable, so they can differ widely:
    // 0.9 and 0.1 together mean a clear category with little hope in a second try. The range of
    // confidence is only nominal, so a reader should tolerate values slightly outside it.
    static constexpr auto fields = std::tuple{
        field(&R::kind, "kind", REQUIRED, "The category the service chose."),
        field(&R::confidence, "confidence", REQUIRED,
              "How concentrated the service's distribution was, nominally 0 to 1."),
        field(&R::retryable, "retryable", REQUIRED, "Whether running the same statement again could succeed."),
        field(&R::retry_probability, "retry_probability", REQUIRED, "The probability behind `retryable`."),
    };
};

} // namespace zeradeza_client::wire
