// The parser threads: parsing runs on a short-lived thread of its own with a
// large stack, which the caller joins, so deep nesting in hostile input can
// never take down the calling thread, and an internal fault of the parser
// ends only that thread.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace zeradeza_client::sql {

// Runs `body` on a new thread named `name` (at most 15 characters) with a
// stack of `stack_bytes`, and waits for it to end. Fails with the system's
// error text when the thread cannot be started. The result says whether
// `body` ran to its end (false when it threw).
[[nodiscard]] std::expected<bool, std::string> run_joined_thread(const char* name, std::size_t stack_bytes,
                                                                 std::move_only_function<void()> body);

// `work`'s answer, computed on a joined thread as above; a `work` that ends
// abnormally gives "Parsing that SQL failed unexpectedly.".
template <class T>
[[nodiscard]] std::expected<T, std::string>
run_parser_thread(const char* name, std::size_t stack_bytes,
                  std::move_only_function<std::expected<T, std::string>()> work) {
    std::optional<std::expected<T, std::string>> result;
    auto ran = run_joined_thread(name, stack_bytes, [&result, &work] { result.emplace(work()); });
    if (!ran) return std::unexpected(std::move(ran.error()));
    if (!*ran || !result) return std::unexpected(std::string("Parsing that SQL failed unexpectedly."));
    return std::move(*result);
}

} // namespace zeradeza_client::sql
