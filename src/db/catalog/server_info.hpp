// What a connection tells about the server behind it: its identity for the
// status bar, and its status counters and configuration variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// One name and value pair of the server's status counters or configuration variables.
struct KeyVal {
    std::string name;
    std::string value;

    bool operator==(const KeyVal&) const = default;
};

// The server's status counters and configuration variables.
struct ServerVars {
    std::vector<KeyVal> status;
    std::vector<KeyVal> variables;

    bool operator==(const ServerVars&) const = default;
};

// The server's identity, shown in the status bar and as the success answer of a connection test.
struct ServerInfo {
    std::string version;
    // Absent when no database is selected.
    std::optional<std::string> current_database;
    // Whether this connection's transport is really TLS-encrypted.
    bool encrypted = false;
    // No network transport to protect: a SQLite file or a loopback host.
    bool local = false;
    // Whether the connection's sessions read a backslash inside a quoted
    // string as an escape, so the interface cuts the editor's text into
    // statements where the server will.
    bool backslash_escapes = true;

    bool operator==(const ServerInfo&) const = default;
};

} // namespace zeradeza_client::db::catalog
