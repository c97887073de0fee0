// The parser thread is a raw pthread because std::thread cannot choose its
// stack size; it is always joined before the call returns.
#include "db/parse/parse_one_statement.hpp"

#include "sql/parser.hpp"

#include <fmt/format.h>

#include <cstring>
#include <optional>
#include <pthread.h>

namespace zeradeza_client::db::parse {

namespace {

// Shared by the calling and the parsing thread without a lock: the caller fills it before the
// thread starts and reads `result` only after the join. An empty `result` means that the parse
// threw.
struct ThreadJob {
    sql::Dialect dialect;
    std::string sql;
    std::optional<std::expected<std::vector<sql::Statement>, std::string>> result;
};

void* run_job(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    pthread_setname_np(pthread_self(), "sql-parse");
    // An exception that escaped a thread's start routine would end the whole process, so
    // everything is caught here.
    try {
        job->result = sql_parse_thread_body(job->dialect, job->sql);
    } catch (...) {
        // An internal fault of the parser (for example memory exhaustion)
        // ends the parse; the caller sees that no result was produced.
        job->result.reset();
    }
    return nullptr;
}

std::string system_error_text(int code) {
    char buf[256];
    // The GNU strerror_r returns the text, possibly not in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    // The text is copied into the returned string before `buf` goes out of scope.
    return text;
}

} // namespace

// Parses on whichever thread calls it and adds no stack of its own; parse_on_thread is what
// supplies the larger one. A syntax error comes back as text, while an exception passes through to
// the caller.
std::expected<std::vector<sql::Statement>, std::string> sql_parse_thread_body(const sql::Dialect& dialect,
                                                                              const std::string& sql) {
    auto parsed = sql::parse_sql(dialect, sql);
    if (!parsed) return std::unexpected(fmt::format("sql parser error: {}", parsed.error().message));
    return std::move(*parsed);
}

std::expected<std::vector<sql::Statement>, std::string> parse_on_thread(const sql::Dialect& dialect,
                                                                        std::string_view sql) {
    // The job lives on this stack frame, which is sound only because every path that starts the
    // thread also joins it.
    ThreadJob job{dialect, std::string(sql), std::nullopt};
    pthread_attr_t attr;
    // The pthread calls return their error code instead of setting errno, so `rc` is what gets
    // translated.
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_error_text(rc));
    int rc = pthread_attr_setstacksize(&attr, SQL_PARSE_STACK_BYTES);
    pthread_t thread{};
    // A refused stack size skips the creation, so no parse runs on a default stack. The attributes
    // are destroyed on both paths before `rc` is checked.
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(system_error_text(rc));
    pthread_join(thread, nullptr);
    if (!job.result) return std::unexpected(std::string("Parsing that SQL failed unexpectedly."));
    return std::move(*job.result);
}

// Succeeds for exactly one statement: an empty list is an error, and two statements give "Expected
// one statement, found 2."
std::expected<sql::Statement, std::string> parse_one_statement(const sql::Dialect& dialect, std::string_view sql) {
    auto statements = parse_on_thread(dialect, sql);
    if (!statements) return std::unexpected(std::move(statements.error()));
    if (statements->empty()) return std::unexpected(std::string("There is no statement here."));
    if (statements->size() > 1)
        return std::unexpected(fmt::format("Expected one statement, found {}.", statements->size()));
    return std::move(statements->front());
}

// The MySQL-protocol engines share the final return, which also serves as the fallback for a value
// outside the enum.
const sql::Dialect& dialect_for_engine(config::Engine engine) {
    switch (engine) {
    case config::Engine::Sqlite:
        return sql::dialect_of(sql::DialectKind::Sqlite);
    case config::Engine::ClickHouse:
        return sql::dialect_of(sql::DialectKind::ClickHouse);
    case config::Engine::ZeradEza:
    case config::Engine::MySql:
    case config::Engine::MariaDb:
        break;
    }
    return sql::dialect_of(sql::DialectKind::MySql);
}

std::expected<std::vector<sql::Statement>, std::string> sql_parse_thread_body(config::Engine engine,
                                                                              const std::string& sql) {
    return sql_parse_thread_body(dialect_for_engine(engine), sql);
}

std::expected<std::vector<sql::Statement>, std::string> parse_on_thread(config::Engine engine, std::string_view sql) {
    return parse_on_thread(dialect_for_engine(engine), sql);
}

std::expected<sql::Statement, std::string> parse_one_statement(config::Engine engine, std::string_view sql) {
    return parse_one_statement(dialect_for_engine(engine), sql);
}

} // namespace zeradeza_client::db::parse
