// How a run of user SQL ended when it gave no results. Callers branch on the
// kind; the text a user reads, with the marker the interface recognises at
// its start, is made in one place, run_error_text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

enum class RunErrorKind : std::uint8_t {
    // The engine or the program refused or failed; the detail is the whole text.
    Failed,
    // The user cancelled the run.
    Cancelled,
    // The connection's statement timeout stopped the run.
    Timeout,
    // A write on a production connection waits for the user's confirmation.
    ProductionConfirmRequired,
};

struct RunError {
    RunErrorKind kind = RunErrorKind::Failed;
    // What the user reads after the marker.
    std::string detail;
    // The engine refused a statement as a write because the session may not
    // write (a READ ONLY MySQL-protocol session or transaction, SQLite's
    // query_only or a file opened read-only): statements were sent, where
    // every other refusal of a write comes before anything is.
    bool refused_by_engine = false;

    bool operator==(const RunError&) const = default;
};

RunError run_failed(std::string text);
RunError run_cancelled();
// The timeout of `seconds` that stopped the run.
RunError run_timed_out(std::uint32_t seconds);
// The confirmation a write on the production connection `connection_name` needs.
RunError production_confirm_required(std::string_view connection_name);

// The user's text: "QUERY_CANCELLED: ...", "QUERY_TIMEOUT: ...",
// "PRODUCTION_CONFIRM_REQUIRED: ..." or a failure's own text.
std::string run_error_text(const RunError& error);

} // namespace zeradeza_client::db
