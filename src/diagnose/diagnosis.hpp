// The judgment of a failed statement: what kind of failure it was, how sure
// the service was, and whether running the statement again could succeed.
#pragma once

#include <cstdint>

namespace zeradeza_client::diagnose {

// Every kind exists because the interface offers a different next step for it.
enum class ErrorKind : std::uint8_t {
    UnknownColumn,
    UnknownTable,
    Syntax,
    Permission,
    Timeout,
    Connection,
    Constraint,
    Resource,
    Unsupported,
    Other,
};

struct Diagnosis {
    ErrorKind kind = ErrorKind::Other;
    // As the service sent it, nominally 0 to 1; not clamped.
    float confidence = 0;
    // Exactly retry_probability >= 0.6.
    bool retryable = false;
    float retry_probability = 0;

    bool operator==(const Diagnosis&) const = default;
};

} // namespace zeradeza_client::diagnose
