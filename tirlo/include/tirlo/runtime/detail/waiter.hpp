// The one suspension point that the runtime's synchronisation primitives share.
//
// A primitive keeps a list of waiter nodes under its own mutex. `suspend`
// creates a node whose completion resumes the awaiting coroutine on its own
// executor, hands it to the primitive, and, when the awaiting operation is
// cancelled (a lost race, a timeout), asks the primitive to unlink it. A node is
// completed exactly once: whoever takes its completion out under the primitive's
// lock (a wake-up or a cancellation) is the one who calls it.
#pragma once

#include "tirlo/runtime/detail/handback.hpp"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

namespace tirlo::runtime::detail {

// What a woken waiter learns besides "not cancelled": primitives give it a meaning
// (for example a semaphore's "closed").
using WakeResult = int;
inline constexpr WakeResult WAKE_OK = 0;
inline constexpr WakeResult WAKE_CLOSED = 1;

using Completion = std::move_only_function<void(std::error_code, WakeResult)>;

struct Waiter {
    Completion complete;
    // How many permits a semaphore waiter asks for; unused elsewhere.
    std::size_t amount = 0;
};

using WaiterPtr = std::shared_ptr<Waiter>;

// Takes the node's completion out (leaving it empty) so it can be called after
// the primitive's lock is released.
inline Completion take_completion(Waiter& waiter) {
    return std::exchange(waiter.complete, Completion{});
}

// Suspends the calling coroutine. `enlist(WaiterPtr)` runs at once, on the calling
// thread, and must either store the node (under the primitive's lock) or complete
// it right away. `cancel(WaiterPtr)` runs when the wait is cancelled: it unlinks the
// node under the lock and returns its completion, or an empty one when the node
// was already woken. A cancelled wait throws `asio::error::operation_aborted`
// into the coroutine, which is how races and timeouts drop the loser.
template <class Enlist, class Cancel> auto suspend(Enlist enlist, Cancel cancel) {
    auto initiation = [enlist = std::move(enlist), cancel = std::move(cancel)](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto node = std::make_shared<Waiter>();
        // The completion is often called on another thread, and the context
        // may end right after the coroutine resumes: the handback leaves that
        // thread holding nothing of the context.
        node->complete = [handback = Handback<decltype(handler)>(std::move(handler))](
                             std::error_code error, WakeResult result) mutable { handback(error, result); };
        if (slot.is_connected()) {
            slot.assign([node, cancel](asio::cancellation_type) mutable {
                if (auto complete = cancel(node)) complete(asio::error::operation_aborted, WAKE_OK);
            });
        }
        enlist(node);
    };
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code, WakeResult)>(
        std::move(initiation), asio::use_awaitable);
}

} // namespace tirlo::runtime::detail
