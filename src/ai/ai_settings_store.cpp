#include "ai/ai_settings_store.hpp"

#include "ai/ai_provider.hpp"
#include "http/http_client.hpp"
#include "store/keychain.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace zeradeza_client::ai {
namespace {

constexpr std::uint32_t MIN_TOKENS = 256;
constexpr std::uint32_t MAX_TOKENS = 32000;
constexpr std::uint32_t DEFAULT_TOKENS = 4096;

std::optional<std::string_view> find(const store::Settings& settings, std::string_view key) {
    auto found = settings.find(std::string(key));
    if (found == settings.end()) return std::nullopt;
    return std::string_view(found->second);
}

// An optional "+" and one or more decimal digits that fit 32 bits unsigned,
// clamped to the answer-length range; anything else is the default.
std::uint32_t read_max_tokens(std::optional<std::string_view> stored) {
    if (!stored) return DEFAULT_TOKENS;
    std::string_view digits = *stored;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return DEFAULT_TOKENS;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return DEFAULT_TOKENS;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFF'FFFFull) return DEFAULT_TOKENS;
    }
    return std::clamp(static_cast<std::uint32_t>(value), MIN_TOKENS, MAX_TOKENS);
}

bool is_blank(std::string_view text) {
    return support::trim_white_space(text).empty();
}

// The three keychain reads in provider order; the first failure ends them.
struct KeyedProvidersJob {
    [[nodiscard]] std::expected<std::vector<AiProvider>, std::string> operator()() const {
        std::vector<AiProvider> keyed;
        for (const auto& info : PROVIDERS) {
            auto key = read_ai_key(info.provider);
            if (!key) return std::unexpected(std::move(key.error()));
            if (*key) keyed.push_back(info.provider);
        }
        return keyed;
    }
};

struct ReadKeyJob {
    AiProvider provider;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> operator()() const {
        return read_ai_key(provider);
    }
};

} // namespace

AiSettings ai_settings_from_map(const store::Settings& settings) {
    AiSettings out;
    // Only an exact variant name counts; anything else is the first provider.
    const auto provider = find(settings, "ai.provider");
    out.provider = AiProvider::Anthropic;
    for (const auto& info : PROVIDERS) {
        if (provider == info.stored_name) out.provider = info.provider;
    }
    const auto& info = provider_info(out.provider);
    const auto model = find(settings, info.model_key);
    out.model = std::string(model && !is_blank(*model) ? *model : info.default_model);
    out.effort = std::string(find(settings, "ai.effort").value_or("high"));
    const auto send_schema = find(settings, "ai.send_schema");
    out.send_schema = !send_schema || *send_schema == "1";
    out.read_only = find(settings, "ai.read_only") == "1";
    out.max_tokens = read_max_tokens(find(settings, "ai.max_tokens"));
    return out;
}

asio::awaitable<std::expected<AiSettings, std::string>> load_ai_settings(store::MetaStore& store) {
    ZC_CO_TRY(stored, store.settings());
    AiSettings settings = ai_settings_from_map(*stored);
    ZC_CO_TRY(keyed, support::run_blocking_job(KeyedProvidersJob{}));
    settings.keyed_providers = std::move(*keyed);
    settings.key_set = std::ranges::find(settings.keyed_providers, settings.provider) != settings.keyed_providers.end();
    co_return settings;
}

asio::awaitable<std::expected<AiSettings, std::string>> set_ai_settings(store::MetaStore& store, AiSettings settings) {
    const auto& info = provider_info(settings.provider);
    store::Settings pairs;
    pairs.emplace("ai.provider", std::string(info.stored_name));
    pairs.emplace(std::string(info.model_key), settings.model);
    pairs.emplace("ai.effort", settings.effort);
    pairs.emplace("ai.send_schema", settings.send_schema ? "1" : "0");
    pairs.emplace("ai.read_only", settings.read_only ? "1" : "0");
    pairs.emplace("ai.max_tokens", std::to_string(std::clamp(settings.max_tokens, MIN_TOKENS, MAX_TOKENS)));
    ZC_CO_TRY(written, store.set_setting(std::move(pairs)));
    co_return co_await load_ai_settings(store);
}

std::expected<bool, std::string> set_ai_key(AiProvider provider, std::string_view key) {
    const auto& info = provider_info(provider);
    const std::string_view trimmed = support::trim_white_space(key);
    if (trimmed.empty()) {
        auto removed = store::keychain_delete(info.keychain_account);
        if (!removed) return std::unexpected(std::move(removed.error()));
        return false;
    }
    if (!trimmed.starts_with(info.key_prefix)) {
        return std::unexpected(
            fmt::format("That does not look like an {} API key — they start with `{}`. Get one at {}.",
                        info.display_name, info.key_prefix, info.key_page));
    }
    // The key travels in a request header, where a control character could
    // start a header of its own.
    if (!http::is_header_safe(trimmed)) {
        return std::unexpected(
            fmt::format("That does not look like an {} API key — it holds a control character. Paste the key again.",
                        info.display_name));
    }
    auto stored = store::keychain_set(info.keychain_account, trimmed);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return true;
}

std::expected<std::optional<std::string>, std::string> read_ai_key(AiProvider provider) {
    auto key = store::keychain_get(provider_info(provider).keychain_account);
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key || is_blank(**key)) return std::optional<std::string>();
    return key;
}

asio::awaitable<std::expected<std::optional<std::string>, std::string>> read_ai_key_off_thread(AiProvider provider) {
    return support::run_blocking_job(ReadKeyJob{provider});
}

std::string no_key_text(AiProvider provider) {
    return fmt::format("No {} API key set. Add one in Settings (⌘,) → AI.", provider_info(provider).display_name);
}

} // namespace zeradeza_client::ai
