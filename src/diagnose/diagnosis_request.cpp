/*
 * Asks an outside service to classify a database error message and turns its JSON answer into a
 * Diagnosis. diagnose_error is the asynchronous entry: it checks the settings, the key and the
 * message, then hands a RequestJob to the blocking pool. There request_diagnosis builds the body,
 * posts it, maps a failed exchange to a text, and passes the parsed reply to read_diagnosis_reply.
 * The ids in criteria() and in CATEGORIES must agree, since the service picks from the first and
 * its answer is looked up in the second.
 */
#include "diagnose/diagnosis_request.hpp"

#include "diagnose/diagnose_settings_store.hpp"
#include "http/http_client.hpp"
#include "http/json_body.hpp"
#include "http/reply_text.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

namespace zeradeza_client::diagnose {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds EXCHANGE_TIME_LIMIT{12};
// 1u << 20 is 1,048,576 bytes, the reply limit handed to http_fetch.
constexpr std::size_t MAX_REPLY_BYTES = 1u << 20;
// A float like the probability it is compared with: a reply of 0.6 narrows to exactly this value
// and so counts as retryable, while 0.59 does not.
constexpr float RETRY_THRESHOLD = 0.6f;

struct Category {
    std::string_view id;
    ErrorKind kind;
};

// The service's ids; "other" and any id not listed read as Other.
constexpr std::array<Category, 9> CATEGORIES = {{
    {"unknown_column", ErrorKind::UnknownColumn},
    {"unknown_table", ErrorKind::UnknownTable},
    {"syntax", ErrorKind::Syntax},
    {"permission", ErrorKind::Permission},
    {"timeout", ErrorKind::Timeout},
    {"connection", ErrorKind::Connection},
    {"constraint", ErrorKind::Constraint},
    {"resource", ErrorKind::Resource},
    {"unsupported", ErrorKind::Unsupported},
}};

// Describes one category for the questionnaire. Empty parts are left out altogether instead of
// being sent as an empty list or text: with neither examples nor not_for the result holds just
// "what".
json criterion(std::string_view what, std::initializer_list<std::string_view> examples, std::string_view not_for = {}) {
    json out = {{"what", what}};
    if (examples.size() > 0) {
        json list = json::array();
        for (auto example : examples)
            list.push_back(example);
        out["examples"] = std::move(list);
    }
    if (!not_for.empty()) out["not_for"] = not_for;
    return out;
}

// One entry for each answer the service is offered. The object keys are the ids that come back, so
// a new one here also needs a row in CATEGORIES, or it reads as Other. The not_for texts separate
// neighbours, such as a missing column from a missing table.
json criteria() {
    json out = json::object();
    out["connection"] = criterion(
        "The connection to the server was lost, refused, or never established.",
        {"Lost connection to server during query", "Connection refused (os error 61)", "Could not reach ClickHouse"},
        "The server answering with a complaint about the statement — that is a different category.");
    out["constraint"] = criterion("The data was rejected: a duplicate key, a foreign key, a NOT NULL column, or a "
                                  "value that does not fit its type.",
                                  {"Duplicate entry 'ana@example.com' for key 'users.email'",
                                   "Cannot add or update a child row: a foreign key constraint fails",
                                   "Data too long for column 'name' at row 1"});
    out["other"] = criterion("None of the above fits the message.", {});
    out["permission"] =
        criterion("The account is not allowed to do this — a missing privilege, or access denied.",
                  {"SELECT command denied to user 'app'@'%' for table 'salaries'",
                   "Not enough privileges. To execute this query, it's necessary to have the grant SELECT"});
    out["resource"] =
        criterion("The server ran out of something — memory, disk, connections, or an internal limit on rows or size.",
                  {"Memory limit (total) exceeded", "Too many connections", "The table is full"});
    out["syntax"] =
        criterion("The SQL could not be parsed — a typo, a missing keyword, unbalanced quotes or parentheses.",
                  {"You have an error in your SQL syntax near 'FRM orders'", "Syntax error: failed at position 14"},
                  "SQL that parses but names something missing, or uses a feature the engine lacks.");
    out["timeout"] = criterion("The statement ran longer than a time limit and was stopped.",
                               {"Query execution was interrupted, maximum statement execution time exceeded",
                                "Timeout exceeded: elapsed 1.002 seconds, maximum: 1"});
    out["unknown_column"] = criterion("The statement referred to a column that does not exist on the table.",
                                      {"Unknown column 'total' in 'field list'", "no such column: total",
                                       "Missing columns: 'total' while processing query"},
                                      "A table or database that does not exist — that is unknown_table.");
    out["unknown_table"] = criterion(
        "A table, view, database or schema named in the statement does not exist.",
        {"Table 'shop.orderz' doesn't exist", "Unknown database 'shp'", "Table inside2_db.ordrs does not exist"});
    out["unsupported"] =
        criterion("The statement is valid SQL elsewhere, but this engine does not implement the feature it used.",
                  {"statement not yet implemented", "GROUPING SETS are not supported",
                   "Transactions are not supported by this engine"},
                  "A misspelling — that is syntax. A missing column — that is unknown_column.");
    return out;
}

// The member at `keys` when every step is an object that has the next key.
template <class... Keys> const json* at(const json& value, Keys... keys) {
    // Holds the member reached so far and becomes null at the first step that fails; later steps
    // then keep it null. The pointer refers into value, so it is usable only while that document
    // lives unchanged.
    const json* here = &value;
    // The fold below runs the steps from left to right, so at(reply, "answers", "kind", "choice")
    // goes through answers, then kind, to choice.
    auto step = [&here](const char* key) {
        if (here == nullptr || !here->is_object()) {
            here = nullptr;
            return;
        }
        auto found = here->find(key);
        here = found == here->end() ? nullptr : &*found;
    };
    (step(keys), ...);
    return here;
}

// Reads an optional number: a missing member, or one of another type such as a quoted "0.9",
// counts as 0 and not as an error.
float number_or_zero(const json* value) {
    if (value == nullptr || !value->is_number()) return 0.0f;
    // A double beyond a float's range has no float to become (the plain cast
    // is undefined there); it is passed on as the infinity of its sign.
    const double number = value->get<double>();
    // A float ends near 3.4e38, so 1e39 becomes infinity and -1e39 negative infinity.
    if (std::abs(number) > std::numeric_limits<float>::max()) {
        const float infinity = std::numeric_limits<float>::infinity();
        return number > 0 ? infinity : -infinity;
    }
    return static_cast<float>(number);
}

std::string status_text(long status) {
    // Both codes point to the key, so the text tells the user where to check it; a 500 gets the
    // general text, "Nimbrel returned HTTP 500."
    if (status == 401 || status == 403) return "Nimbrel rejected the API key. Check it in Settings → Error help.";
    if (status == 429) return "Rate limited by Nimbrel.";
    return fmt::format("Nimbrel returned HTTP {}.", status);
}

// The work of one exchange, run on the blocking pool. It shares ownership of its strings, so they
// do not depend on the coroutine's locals, and copying the job copies only pointers.
struct RequestJob {
    std::shared_ptr<const std::string> key;
    std::shared_ptr<const std::string> engine;
    std::shared_ptr<const std::string> message;
    std::shared_ptr<const std::string> base;

    [[nodiscard]] std::expected<Diagnosis, std::string> operator()() const {
        return request_diagnosis(*key, *engine, *message, *base);
    }
};

} // namespace

json diagnosis_request_body(const std::string& engine, const std::string& message) {
    json kind = {
        {"criteria", criteria()},
        {"instructions", "A SQL statement sent to `database_engine` failed, and `error_message` is what the server "
                         "said. Which of these describes the cause? Judge from the message itself; the statement is "
                         "not provided."},
        {"type", "choice"},
    };
    // The type, noul, is also the member of the answer that read_diagnosis_reply reads as the
    // retry probability.
    json retryable = {
        {"instructions",
         "Running the identical statement again, unchanged and within the next minute, could plausibly succeed. True "
         "for failures caused by timing, load, locking or a dropped connection. False when the statement itself is "
         "wrong, or names something that does not exist, or the account lacks the privilege — repeating those fails "
         "the same way."},
        {"type", "noul"},
    };
    return {
        {"model", "zelmo-latest"},
        {"questions", {{"kind", std::move(kind)}, {"retryable", std::move(retryable)}}},
        {"state", {{"database_engine", engine}, {"error_message", message}}},
    };
}

std::expected<Diagnosis, std::string> read_diagnosis_reply(const json& reply) {
    const json* choice = at(reply, "answers", "kind", "choice");
    // The category is the one required part of the reply; without it there is no diagnosis, while
    // absent numbers below become 0.
    if (choice == nullptr || !choice->is_string()) return std::unexpected(std::string("Nimbrel returned no category"));
    Diagnosis diagnosis;
    const auto& id = choice->get_ref<const std::string&>();
    for (const auto& category : CATEGORIES) {
        if (id == category.id) diagnosis.kind = category.kind;
    }
    diagnosis.confidence = number_or_zero(at(reply, "answers", "kind", "confidence"));
    diagnosis.retry_probability = number_or_zero(at(reply, "answers", "retryable", "noul"));
    // A missing probability has become 0 by now, so an incomplete answer gives false and does not
    // suggest a retry.
    diagnosis.retryable = diagnosis.retry_probability >= RETRY_THRESHOLD;
    return diagnosis;
}

std::expected<Diagnosis, std::string> request_diagnosis(const std::string& key, const std::string& engine,
                                                        const std::string& message, const std::string& nimbrel_base) {
    http::HttpRequest request;
    request.method = "POST";
    request.url = nimbrel_base + "/v1/vantrel";
    request.headers = {{"authorization", "Bearer " + key}, {"content-type", "application/json"}};
    request.body = http::json_body(diagnosis_request_body(engine, message));
    request.total_timeout = EXCHANGE_TIME_LIMIT;
    auto body = http::http_fetch(request, MAX_REPLY_BYTES);
    if (!body) {
        const auto& failure = body.error();
        // The stage picks the wording: a status code goes to status_text, while no answer and a
        // failed read show the description, passed through shown_text together with the key.
        switch (failure.stage) {
        case http::FailureStage::Status:
            return std::unexpected(status_text(failure.status));
        case http::FailureStage::NoAnswer:
            return std::unexpected("Could not reach Nimbrel: " + http::shown_text(failure.description, {key}));
        case http::FailureStage::Read:
            return std::unexpected("Could not read the Nimbrel response: " +
                                   http::shown_text(failure.description, {key}));
        }
    }
    auto reply = http::read_json_reply(*body);
    if (!reply) return std::unexpected("Could not read the Nimbrel response: " + reply.error());
    return read_diagnosis_reply(*reply);
}

asio::awaitable<std::expected<std::optional<Diagnosis>, std::string>>
diagnose_error(store::MetaStore& store, http::ApiEndpoints endpoints, std::string engine, std::string message) {
    ZC_CO_TRY(settings, load_diagnose_settings(store));
    if (!settings->enabled || !settings->key_set) co_return std::optional<Diagnosis>();
    // load_diagnose_settings reports only whether a key exists, so the key itself is read again.
    // It can have been removed or blanked in between, which is why it is checked once more below.
    ZC_CO_TRY(key, read_diagnose_key_off_thread());
    if (!*key || support::trim_white_space(**key).empty() || support::trim_white_space(message).empty())
        co_return std::optional<Diagnosis>();

    // The strings are moved into the job, so the key and the message must be checked before this
    // point and not used after it.
    ZC_CO_TRY(diagnosis,
              support::run_blocking_job(RequestJob{std::make_shared<const std::string>(std::move(**key)),
                                                   std::make_shared<const std::string>(std::move(engine)),
                                                   std::make_shared<const std::string>(std::move(message)),
                                                   std::make_shared<const std::string>(std::move(endpoints.nimbrel))}));
    co_return std::optional<Diagnosis>(*diagnosis);
}

} // namespace zeradeza_client::diagnose
