// The marker texts of run failures, written once.
#include "db/connection/run_error.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

RunError run_failed(std::string text) {
    return RunError{RunErrorKind::Failed, std::move(text)};
}

// The detail carries no marker, because run_error_text puts it in front; writing it here too would
// show it twice.
RunError run_cancelled() {
    return RunError{RunErrorKind::Cancelled, "the query was cancelled."};
}

RunError run_timed_out(std::uint32_t seconds) {
    return RunError{RunErrorKind::Timeout,
                    fmt::format("stopped after {}s — this connection's statement timeout. Raise or clear it in the "
                                "connection settings if the query needs longer.",
                                seconds)};
}

RunError production_confirm_required(std::string_view connection_name) {
    return RunError{RunErrorKind::ProductionConfirmRequired,
                    fmt::format("this operation targets the production connection '{}'.", connection_name)};
}

// Adds the marker for the kind, so run_timed_out(30) reads "QUERY_TIMEOUT: stopped after 30s" and
// so on, while a plain failure's detail passes through unchanged.
std::string run_error_text(const RunError& error) {
    switch (error.kind) {
    case RunErrorKind::Failed:
        return error.detail;
    case RunErrorKind::Cancelled:
        return "QUERY_CANCELLED: " + error.detail;
    case RunErrorKind::Timeout:
        return "QUERY_TIMEOUT: " + error.detail;
    case RunErrorKind::ProductionConfirmRequired:
        return "PRODUCTION_CONFIRM_REQUIRED: " + error.detail;
    }
    // Reached only by a kind outside the listed enumerators, which gets its detail without a
    // marker.
    return error.detail;
}

} // namespace zeradeza_client::db
