// The assistant's provider and settings as the web interface reads and writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeradeza_client::ai {

enum class AiProvider : std::uint8_t { Anthropic, OpenAi, Gemini };

struct AiSettings {
    AiProvider provider = AiProvider::Anthropic;
    std::string model;
    std::string effort;
    bool send_schema = false;
    bool read_only = false;
    std::uint32_t max_tokens = 0;
    // Whether the chosen provider has a key in the keychain.
    bool key_set = false;
    // Every provider that has a key.
    std::vector<AiProvider> keyed_providers;

    bool operator==(const AiSettings&) const = default;
};

} // namespace zeradeza_client::ai
