// Wire description of the assistant's requests and settings.
#pragma once

#include "ai/ai_request.hpp"
#include "ai/ai_settings.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

template <> struct EnumTable<ai::AiProvider> {
    using E = ai::AiProvider;
    static constexpr std::string_view name = "AiProvider";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiProvider";
    static constexpr std::string_view doc = "The AI provider.";
    static constexpr std::array variants = {
        variant(E::Anthropic, "Anthropic", "Anthropic."),
        variant(E::OpenAi, "OpenAi", "OpenAI."),
        variant(E::Gemini, "Gemini", "Google Gemini."),
    };
};

template <> struct EnumTable<ai::AiMode> {
    using E = ai::AiMode;
    static constexpr std::string_view name = "AiMode";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiMode";
    static constexpr std::string_view doc = "The assistant's task.";
    static constexpr std::array variants = {
        variant(E::Generate, "Generate", "Write SQL from a description."),
        variant(E::Explain, "Explain", "Explain SQL."),
        variant(E::Optimize, "Optimize", "Optimise SQL."),
        variant(E::Migrate, "Migrate", "Translate SQL to another dialect."),
        variant(E::Ask, "Ask", "Answer a question."),
    };
};

template <> struct RecordTable<ai::AiTurn> {
    using R = ai::AiTurn;
    static constexpr std::string_view name = "AiTurn";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiTurn";
    static constexpr std::string_view doc = "One turn of the conversation.";
    static constexpr auto fields = std::tuple{
        field(&R::role, "role", REQUIRED, "user or assistant."),
        field(&R::text, "text", REQUIRED, "What was said."),
    };
};

template <> struct RecordTable<ai::AiContext> {
    using R = ai::AiContext;
    static constexpr std::string_view name = "AiContext";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiContext";
    static constexpr std::string_view doc = "The user's place in the schema.";
    static constexpr auto fields = std::tuple{
        field(&R::engine, "engine", DEFAULTED, "The engine's display name."),
        field(&R::database, "database", DEFAULTED, "The current database."),
        field(&R::table, "table", DEFAULTED, "The current table."),
        field(&R::schema, "schema", DEFAULTED, "Column names by table name."),
        field(&R::read_only, "read_only", DEFAULTED, "Whether the connection is read-only."),
    };
};

template <> struct RecordTable<ai::AiSettings> {
    using R = ai::AiSettings;
    static constexpr std::string_view name = "AiSettings";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiSettings";
    static constexpr std::string_view doc = "The assistant settings.";
    static constexpr auto fields = std::tuple{
        field(&R::provider, "provider", REQUIRED, "The chosen provider."),
        field(&R::model, "model", REQUIRED, "The chosen model; empty for the provider's default."),
        field(&R::effort, "effort", REQUIRED, "The reasoning effort."),
        field(&R::send_schema, "send_schema", REQUIRED, "Send table and column names with requests."),
        field(&R::read_only, "read_only", REQUIRED, "Ask for read-only SQL only."),
        field(&R::max_tokens, "max_tokens", REQUIRED, "Answer length limit in tokens."),
        field(&R::key_set, "key_set", REQUIRED, "Whether the chosen provider has a key."),
        field(&R::keyed_providers, "keyed_providers", REQUIRED, "Every provider that has a key."),
    };
};

} // namespace zeradeza_client::wire
