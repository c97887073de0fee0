// The one form of error forwarding in coroutines that return std::expected:
//
//   ZC_CO_TRY(conn, broker.get(id));
//
// declares `conn`, the awaited std::expected, in the enclosing scope, and
// co_returns its error unchanged when it holds one; otherwise the coroutine
// goes on with `*conn`. It is a statement: never the body of an unbraced if.
// Where the error is changed, or work is undone before returning, the check
// is written out instead.
//
// Why the awaitable is a named local: GCC 12 destroys a temporary operand of
// co_await twice (and mishandles other temporaries with destructors in the
// same full-expression), so wherever a coroutine awaits a call's result, the
// call is first stored in a named local and that is awaited by std::move;
// the macro keeps that shape. Its hidden local `zc_co_try_<name>` lives to
// the end of the enclosing scope, as a hand-written one would.
#pragma once

#include <expected>
#include <utility>

#define ZC_CO_TRY(name, ...)                                                                                           \
    auto zc_co_try_##name = (__VA_ARGS__);                                                                             \
    auto name = co_await std::move(zc_co_try_##name);                                                                  \
    if (!name) co_return std::unexpected(std::move(name.error()))
