// What one request to the assistant carries: its task, the conversation so
// far and the user's place in the schema.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zeradeza_client::ai {

enum class AiMode : std::uint8_t { Generate, Explain, Optimize, Migrate, Ask };

struct AiTurn {
    // user or assistant.
    std::string role;
    std::string text;

    bool operator==(const AiTurn&) const = default;
};

struct AiContext {
    // The engine's display name.
    std::string engine;
    std::string database;
    std::string table;
    // Column names by table name.
    std::map<std::string, std::vector<std::string>> schema;
    bool read_only = false;

    bool operator==(const AiContext&) const = default;
};

} // namespace zeradeza_client::ai
