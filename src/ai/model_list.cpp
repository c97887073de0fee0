#include "ai/model_list.hpp"

#include "ai/ai_provider.hpp"
#include "ai/ai_settings_store.hpp"
#include "ai/provider_wire.hpp"
#include "http/reply_text.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace zeradeza_client::ai {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds LIST_TIME_LIMIT{20};
constexpr std::size_t MAX_LIST_BYTES = 16u << 20;

std::string list_url(AiProvider provider, const http::ApiEndpoints& endpoints) {
    switch (provider) {
    case AiProvider::OpenAi:
        return endpoints.openai + "/v1/models";
    case AiProvider::Gemini:
        return endpoints.gemini + "/v1beta/models?pageSize=200";
    case AiProvider::Anthropic:
        break;
    }
    return endpoints.anthropic + "/v1/models?limit=100";
}

// The array member `name` of an object answer; nothing otherwise.
const json* array_member(const json& answer, const char* name) {
    if (!answer.is_object()) return nullptr;
    auto found = answer.find(name);
    if (found == answer.end() || !found->is_array()) return nullptr;
    return &*found;
}

std::vector<std::string> data_ids(const json& answer) {
    std::vector<std::string> ids;
    const json* data = array_member(answer, "data");
    if (data == nullptr) return ids;
    for (const auto& element : *data) {
        if (!element.is_object()) continue;
        auto id = element.find("id");
        if (id != element.end() && id->is_string()) ids.push_back(id->get<std::string>());
    }
    return ids;
}

// The chat models of OpenAI's list; embeddings, images and speech go.
bool is_openai_chat_model(const std::string& id) {
    return id.starts_with("gpt-") || id.starts_with("o1") || id.starts_with("o3") || id.starts_with("o4");
}

struct ListJob {
    AiProvider provider;
    std::shared_ptr<const std::string> key;
    std::shared_ptr<const http::ApiEndpoints> endpoints;

    [[nodiscard]] std::expected<std::vector<std::string>, std::string> operator()() const {
        return list_models(provider, *key, *endpoints);
    }
};

} // namespace

std::vector<std::string> gemini_model_ids(const json& models) {
    std::vector<std::string> ids;
    if (!models.is_array()) return ids;
    for (const auto& element : models) {
        if (!element.is_object()) continue;
        auto methods = element.find("supportedGenerationMethods");
        if (methods != element.end() && methods->is_array() &&
            std::ranges::find(*methods, json("generateContent")) == methods->end())
            continue;
        auto name = element.find("name");
        if (name == element.end() || !name->is_string()) continue;
        std::string_view id = name->get_ref<const std::string&>();
        while (id.starts_with("models/"))
            id.remove_prefix(7);
        ids.emplace_back(id);
    }
    return ids;
}

std::expected<std::vector<std::string>, std::string> list_models(AiProvider provider, const std::string& key,
                                                                 const http::ApiEndpoints& endpoints) {
    http::HttpRequest request;
    request.url = list_url(provider, endpoints);
    request.headers = auth_headers(provider, key);
    request.total_timeout = LIST_TIME_LIMIT;
    auto body = http::http_fetch(request, MAX_LIST_BYTES);
    if (!body) {
        const std::string description = http::shown_text(body.error().description, {key});
        if (body.error().stage == http::FailureStage::Read)
            return std::unexpected("Could not read the model list: " + description);
        return std::unexpected("Could not list models: " + description);
    }
    auto answer = http::read_json_reply(*body);
    if (!answer) return std::unexpected("Could not read the model list: " + answer.error());

    std::vector<std::string> ids;
    if (provider == AiProvider::Gemini) {
        if (const json* models = array_member(*answer, "models")) ids = gemini_model_ids(*models);
    } else {
        ids = data_ids(*answer);
    }
    if (provider == AiProvider::OpenAi) std::erase_if(ids, [](const auto& id) { return !is_openai_chat_model(id); });
    // The ids are shown in the settings pane, and a provider may echo the
    // key into its list as into any other text.
    for (auto& id : ids)
        id = http::shown_text(id, {key});
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty())
        return std::unexpected(
            fmt::format("{} returned no usable models for this key.", provider_info(provider).display_name));
    return ids;
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>> ai_models(AiProvider provider,
                                                                                http::ApiEndpoints endpoints) {
    ZC_CO_TRY(key, read_ai_key_off_thread(provider));
    if (!*key) co_return std::unexpected(no_key_text(provider));

    auto listing = support::run_blocking_job(ListJob{provider, std::make_shared<const std::string>(std::move(**key)),
                                                     std::make_shared<const http::ApiEndpoints>(std::move(endpoints))});
    co_return co_await std::move(listing);
}

} // namespace zeradeza_client::ai
