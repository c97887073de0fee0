// Wire description of the assistant's requests and settings.
#pragma once

#include "ai/ai_request.hpp"
#include "ai/ai_settings.hpp"
#include "ai/chat_stream.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// The variants carry both a wire name and a text for people: "Gemini" is the name, "Google
// Gemini." the description. Only the description can be reworded without changing the name.
template <> struct EnumTable<ai::AiProvider> {
    using E = ai::AiProvider;
    static constexpr std::string_view name = "AiProvider";
    // A string, so the compiler does not check it against the alias above; it has to be changed by
    // hand when the type moves.
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiProvider";
    // Adjacent literals are joined into one string. Line breaks come only from the written \n, so
    // the places where the source wraps have no meaning.
    static constexpr std::string_view doc =
        "Which service answers the questions.\n\nThree wire formats, not three flavours of one: the request body, the\n"
        "authentication header, the streamed event shape and the name of the\nassistant role all differ. They are kept "
        "behind this enum rather than behind\na compatibility shim, because a shim that pretends they are the same is\n"
        "where the bugs live.";
    static constexpr std::array variants = {
        variant(E::Anthropic, "Anthropic", "Anthropic."),
        variant(E::OpenAi, "OpenAi", "OpenAI."),
        variant(E::Gemini, "Gemini", "Google Gemini."),
    };
};

// A separate choice from AiProvider: the mode says what kind of help is wanted, the provider says
// who gives it.
template <> struct EnumTable<ai::AiMode> {
    using E = ai::AiMode;
    static constexpr std::string_view name = "AiMode";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiMode";
    static constexpr std::string_view doc =
        "How the assistant is being asked to help. The mode shapes the instructions,\nnot the model — one request "
        "either way.";
    // A new mode needs an entry here with its own wire name, besides the enumerator itself.
    static constexpr std::array variants = {
        variant(E::Generate, "Generate", "Write SQL from a description."),
        variant(E::Explain, "Explain", "Explain SQL."),
        variant(E::Optimize, "Optimize", "Optimise SQL."),
        variant(E::Migrate, "Migrate", "Write schema-change DDL."),
        variant(E::Ask, "Ask", "Answer a question."),
    };
};

// The role is described as one of two words but is not an EnumTable here, so this table does not
// itself list the permitted values.
template <> struct RecordTable<ai::AiTurn> {
    using R = ai::AiTurn;
    static constexpr std::string_view name = "AiTurn";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiTurn";
    static constexpr std::string_view doc = "One turn of the conversation as the panel holds it.";
    static constexpr auto fields = std::tuple{
        field(&R::role, "role", REQUIRED, "\"user\" or \"assistant\"."),
        field(&R::text, "text", REQUIRED, "What was said."),
    };
};

// Describes the situation of one question, while AiSettings below holds the user's lasting
// choices.
template <> struct RecordTable<ai::AiContext> {
    using R = ai::AiContext;
    static constexpr std::string_view name = "AiContext";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiContext";
    static constexpr std::string_view doc = "The context the panel has about where the user is standing.";
    // Each field is marked DEFAULTED, unlike in the other records here, because a panel may have
    // no table, database or schema to report.
    static constexpr auto fields = std::tuple{
        field(&R::engine, "engine", DEFAULTED,
              "Engine name as the UI shows it (\"ZeradEZA\", \"MySQL\", \"MariaDB\", \"SQLite\")."),
        field(&R::database, "database", DEFAULTED, "The current database."),
        field(&R::table, "table", DEFAULTED, "Table in focus, when the panel was opened from one."),
        field(
            &R::schema, "schema", DEFAULTED,
            "`table -> columns`, already narrowed by the caller. Empty when the user\nhas turned schema sharing off."),
        field(&R::read_only, "read_only", DEFAULTED,
              "Whether the connection refuses writes. Shown to the model so it stops\nproposing statements that cannot "
              "run."),
    };
};

// Contains only facts about keys, never a key. A new field has to keep to that, since this record
// is what reaches the interface.
template <> struct RecordTable<ai::AiSettings> {
    using R = ai::AiSettings;
    static constexpr std::string_view name = "AiSettings";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiSettings";
    static constexpr std::string_view doc =
        "Settings the user can change. The key is deliberately absent — it is a\ncredential, it lives in the keychain, "
        "and it never rides in a struct that\ngets serialized to the frontend.";
    // key_set speaks of the active provider, keyed_providers of them all. With a key for Anthropic
    // alone and Gemini active, key_set is false while keyed_providers still names Anthropic. The
    // read_only here is the user's wish and can be true on a connection that allows writes; the
    // one in AiContext reports the connection.
    static constexpr auto fields = std::tuple{
        field(&R::provider, "provider", REQUIRED, "The chosen provider."),
        field(&R::model, "model", REQUIRED,
              "The model for the **active** provider. Each provider's choice is stored\nseparately, so switching back "
              "does not land on a foreign model id."),
        field(&R::effort, "effort", REQUIRED,
              "`low` | `medium` | `high` | `xhigh` | `max` — thinking depth and spend.\nApplies where the provider "
              "defines it; see [`AiProvider::supports_effort`]."),
        field(&R::send_schema, "send_schema", REQUIRED, "Send table and column names for the database in scope."),
        field(&R::read_only, "read_only", REQUIRED, "Ask for read-only SQL regardless of what the connection allows."),
        field(&R::max_tokens, "max_tokens", REQUIRED, "Answer length limit in tokens."),
        field(&R::key_set, "key_set", REQUIRED,
              "True when the active provider has a key in the keychain. Never the key."),
        field(&R::keyed_providers, "keyed_providers", REQUIRED,
              "Which providers have a key stored, so the picker can show it without a\nround trip per provider."),
    };
};

// The first of three event records for a streamed answer. The pieces carry the answer's id, so the
// receiver can assign them to the right answer when several are open.
template <> struct RecordTable<ai::AiDeltaEvent> {
    using R = ai::AiDeltaEvent;
    static constexpr std::string_view name = "AiDeltaEvent";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiDeltaEvent";
    static constexpr std::string_view doc = "One piece of an answer, as it streams.";
    // There is no sequence number, so the pieces have to be joined in the order in which they
    // arrive.
    static constexpr auto fields = std::tuple{
        field(&R::id, "id", REQUIRED, "The answer's id, chosen by the interface."),
        field(&R::text, "text", REQUIRED, "The piece."),
    };
};

// Closes an answer that went well and adds the token counts; it has no text field, so the full
// answer is the sum of the delta pieces.
template <> struct RecordTable<ai::AiDoneEvent> {
    using R = ai::AiDoneEvent;
    static constexpr std::string_view name = "AiDoneEvent";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiDoneEvent";
    static constexpr std::string_view doc = "The normal end of an answer.";
    // stop_reason is REQUIRED although it may be empty: a silent provider is shown by an empty
    // string, not by a missing field.
    static constexpr auto fields = std::tuple{
        field(&R::id, "id", REQUIRED, "The answer's id."),
        field(&R::input_tokens, "input_tokens", REQUIRED, "Tokens of the request."),
        field(&R::output_tokens, "output_tokens", REQUIRED, "Tokens of the answer."),
        field(&R::stop_reason, "stop_reason", REQUIRED, "Why the provider stopped; empty when it said nothing."),
    };
};

// The other way an answer can end, in place of AiDoneEvent. It carries no token counts, so usage
// is not reported for a failed answer.
template <> struct RecordTable<ai::AiErrorEvent> {
    using R = ai::AiErrorEvent;
    static constexpr std::string_view name = "AiErrorEvent";
    static constexpr std::string_view type_path = "zeradeza_client::ai::AiErrorEvent";
    static constexpr std::string_view doc = "The failed end of an answer.";
    // The id matches that of the delta events, so a failure in mid-stream can be attached to the
    // text already received.
    static constexpr auto fields = std::tuple{
        field(&R::id, "id", REQUIRED, "The answer's id."),
        field(&R::message, "message", REQUIRED, "The failure, worded for the user."),
    };
};

} // namespace zeradeza_client::wire
