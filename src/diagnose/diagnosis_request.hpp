// The explanation of a failed statement by the outside Nimbrel service: the
// engine's name and the server's message go out as a fixed questionnaire (one
// choice among ten categories, one probability of a retry succeeding), the
// answers come back as a `Diagnosis`. The statement itself is never sent.
#pragma once

#include "diagnose/diagnosis.hpp"
#include "http/api_endpoints.hpp"
#include "store/meta_store.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace zeradeza_client::diagnose {

// The request document, its keys in byte order at every level.
nlohmann::json diagnosis_request_body(const std::string& engine, const std::string& message);

// The diagnosis the reply gives, or "Nimbrel returned no category".
[[nodiscard]] std::expected<Diagnosis, std::string> read_diagnosis_reply(const nlohmann::json& reply);

// One exchange with the service at `nimbrel_base`; blocks. The diagnosis or
// the failure text.
[[nodiscard]] std::expected<Diagnosis, std::string> request_diagnosis(const std::string& key, const std::string& engine,
                                                                      const std::string& message,
                                                                      const std::string& nimbrel_base);

// Nothing when the feature is off, no key is stored, or the key or the
// message is blank; otherwise the service's diagnosis, asked on the blocking
// pool.
asio::awaitable<std::expected<std::optional<Diagnosis>, std::string>>
diagnose_error(store::MetaStore& store, http::ApiEndpoints endpoints, std::string engine, std::string message);

} // namespace zeradeza_client::diagnose
