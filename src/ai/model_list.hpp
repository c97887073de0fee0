// The models a stored key can use, asked of the provider on every call and
// kept nowhere: one page of the provider's model list, narrowed to the models
// that suit the assistant, sorted and without duplicates.
#pragma once

#include "ai/ai_settings.hpp"
#include "http/api_endpoints.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::ai {

// The ids of the usable elements of a Gemini model list, in list order.
std::vector<std::string> gemini_model_ids(const nlohmann::json& models);

// One exchange with the provider; blocks. The ids, or the failure text.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
list_models(AiProvider provider, const std::string& key, const http::ApiEndpoints& endpoints);

// Reads the provider's key and runs list_models on the blocking pool; fails
// without asking when no key is stored.
asio::awaitable<std::expected<std::vector<std::string>, std::string>> ai_models(AiProvider provider,
                                                                                http::ApiEndpoints endpoints);

} // namespace zeradeza_client::ai
