// Racing two waits, timeouts and sleeping.
//
// `race` runs two operations concurrently and finishes when either does; the
// other is cancelled. When both turn out to have finished, the first one is the
// winner: results are examined in a fixed order, first then second, so a caller
// puts the wait whose result must not be dropped (a signal) first.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace tirlo::runtime {

namespace detail {
template <class T> struct Unvoid { using type = T; };
template <> struct Unvoid<void> { using type = std::monostate; };

// Wrapped in an optional because the spawning machinery default-constructs the
// value of an operation that threw.
template <class T> asio::awaitable<std::optional<typename Unvoid<T>::type>> unvoid(asio::awaitable<T> operation) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(operation);
        co_return std::monostate{};
    } else {
        co_return co_await std::move(operation);
    }
}
} // namespace detail

// Void operations report `std::monostate`.
template <class A> using RaceValue = typename detail::Unvoid<A>::type;

namespace detail {
// The race itself, run on `strand` with both operations: the group is
// launched there too, so the cancellation it sends the other operation when
// one has already finished by the end of the launch never runs on another
// thread than that operation, which may be tearing down its own wait.
template <class A, class B, class Strand>
asio::awaitable<std::variant<RaceValue<A>, RaceValue<B>>> race_on(Strand strand, asio::awaitable<A> first,
                                                                  asio::awaitable<B> second) {
    // Every piece is a named local: temporaries with destructors inside a
    // co_await expression are not handled reliably by this compiler.
    auto first_spawn = asio::co_spawn(strand, detail::unvoid(std::move(first)), asio::experimental::deferred);
    auto second_spawn = asio::co_spawn(strand, detail::unvoid(std::move(second)), asio::experimental::deferred);
    auto group = asio::experimental::make_parallel_group(std::move(first_spawn), std::move(second_spawn));
    auto joined = group.async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    auto [order, first_error, first_value, second_error, second_value] = co_await std::move(joined);
    if (!first_error)
        co_return std::variant<RaceValue<A>, RaceValue<B>>(std::in_place_index<0>, std::move(*first_value));
    if (!second_error) {
        co_return std::variant<RaceValue<A>, RaceValue<B>>(std::in_place_index<1>, std::move(*second_value));
    }
    // Neither finished normally: report the error of the one that finished first.
    std::rethrow_exception(order[0] == 0 ? first_error : second_error);
}
} // namespace detail

// Runs `first` and `second` at once; the variant's index tells the winner.
// An exception of the winner propagates; the loser's cancellation is swallowed.
// Both run on one strand, with the race that joins them, so their
// cancellation never crosses threads.
template <class A, class B>
asio::awaitable<std::variant<RaceValue<A>, RaceValue<B>>> race(asio::awaitable<A> first, asio::awaitable<B> second) {
    auto executor = co_await asio::this_coro::executor;
    auto strand = asio::make_strand(executor);
    auto joined =
        asio::co_spawn(strand, detail::race_on(strand, std::move(first), std::move(second)), asio::use_awaitable);
    co_return co_await std::move(joined);
}

// Waits for `duration` on the current executor.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration);

// Runs `operation` for at most `duration`: its value, or nothing when the time
// ran out first (the operation is then cancelled).
template <class T>
asio::awaitable<std::optional<RaceValue<T>>> timeout(std::chrono::steady_clock::duration duration,
                                                     asio::awaitable<T> operation) {
    auto timer = sleep_for(duration);
    auto raced = race(std::move(operation), std::move(timer));
    auto outcome = co_await std::move(raced);
    if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
    co_return std::nullopt;
}

} // namespace tirlo::runtime
