// The fixed facts of each AI provider: its name in messages, where its model
// choice and key are kept, what its keys look like and where to get one.
#pragma once

#include "ai/ai_settings.hpp"

#include <array>
#include <string_view>

namespace zeradeza_client::ai {

struct ProviderInfo {
    AiProvider provider;
    // The variant name, as the settings store it.
    std::string_view stored_name;
    std::string_view display_name;
    std::string_view model_key;
    std::string_view default_model;
    std::string_view keychain_account;
    // Every key of the provider begins with it.
    std::string_view key_prefix;
    std::string_view key_page;
};

inline constexpr std::array<ProviderInfo, 3> PROVIDERS = {{
    {AiProvider::Anthropic, "Anthropic", "Anthropic", "ai.model.anthropic", "claude-opus-5", "ai.anthropic.api-key",
     "sk-ant-", "https://console.anthropic.com/settings/keys"},
    {AiProvider::OpenAi, "OpenAi", "OpenAI", "ai.model.openai", "gpt-5", "ai.openai.api-key", "sk-",
     "https://platform.openai.com/api-keys"},
    {AiProvider::Gemini, "Gemini", "Google Gemini", "ai.model.gemini", "gemini-3-pro", "ai.gemini.api-key", "AIza",
     "https://aistudio.google.com/app/apikey"},
}};

constexpr const ProviderInfo& provider_info(AiProvider provider) {
    return PROVIDERS[static_cast<std::size_t>(provider)];
}

// Whether the provider's requests carry the effort setting.
constexpr bool supports_effort(AiProvider provider) {
    return provider == AiProvider::Anthropic;
}

} // namespace zeradeza_client::ai
