// Handing a suspended coroutine's completion back to its own executor from
// whichever thread finishes the wait (a blocking pool thread, a signalling
// thread, the context itself).
//
// `Handback` owns the completion handler and the work that keeps the handler's
// context running. Both sit in a slot that the context's `HandbackService`
// lists, so that the context and the finishing thread never race over them:
//   - handing back posts the handler and lets go of every executor copy (work
//     counts and strands alike) while the slot's lock is held; the context
//     cannot finish ending, and free its strands, until that thread is done;
//   - a context that ends first drops the handlers still out, as it drops its
//     own queued ones, and a later hand-back finds the slot empty and does
//     nothing.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/execution/context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tirlo::runtime::detail {

class HandbackService;

// What the context sees of one handler that is out.
class HandbackSlot {
public:
    virtual ~HandbackSlot() = default;

private:
    friend class HandbackService;
    // Destroys what the slot still holds; the context is ending.
    virtual void drop_for_shutdown() = 0;

    // Guarded by the service's mutex.
    std::list<std::shared_ptr<HandbackSlot>>::iterator m_position;
};

// The slots of one execution context that are still out.
class HandbackService final : public asio::execution_context::service {
public:
    using key_type = HandbackService;
    static asio::execution_context::id id;

    explicit HandbackService(asio::execution_context& context);

    // Lists `slot`; false once the context is ending (nothing is listed then).
    bool enlist(const std::shared_ptr<HandbackSlot>& slot);
    // Unlists `slot`; does nothing once the context is ending.
    void withdraw(HandbackSlot& slot);

private:
    // Drops every slot still out, waiting for a hand-back in progress to finish.
    void shutdown() override;

    std::mutex m_mutex;
    bool m_ending = false;
    std::list<std::shared_ptr<HandbackSlot>> m_slots;
};

template <class Handler> class Handback {
public:
    // Called where the wait starts, on the handler's own context.
    explicit Handback(Handler handler) : m_state(std::make_shared<State>()) {
        auto executor = asio::get_associated_executor(handler);
        auto& context = asio::query(executor, asio::execution::context);
        m_state->service = &asio::use_service<HandbackService>(context);
        auto work = asio::prefer(executor, asio::execution::outstanding_work.tracked);
        m_state->parts.emplace(Parts{std::move(work), std::move(handler)});
        if (!m_state->service->enlist(m_state)) m_state->parts.reset();
    }
    Handback(Handback&&) noexcept = default;
    Handback& operator=(Handback&&) = delete;
    Handback(const Handback&) = delete;
    Handback& operator=(const Handback&) = delete;

    // A handback that never fired drops its handler, as destroying the handler
    // itself would.
    ~Handback() {
        if (m_state) m_state->release(nullptr);
    }

    // Posts `handler(args...)` to the handler's executor, or does nothing when
    // the context has ended. Any thread, at most once.
    template <class... Args> void operator()(Args... args) {
        auto state = std::exchange(m_state, nullptr);
        if (!state) return;
        state->release([&](Parts& parts) {
            asio::post(parts.work, [handler = std::move(parts.handler), ... args = std::move(args)]() mutable {
                std::move(handler)(std::move(args)...);
            });
        });
    }

private:
    using Work = std::decay_t<typename asio::prefer_result<asio::associated_executor_t<Handler>,
                                                           asio::execution::outstanding_work_t::tracked_t>::type>;
    // The handler goes first: dropping it posts its coroutine's end to the
    // executor, which the work must still keep running.
    struct Parts {
        Work work;
        Handler handler;
    };

    struct State final : HandbackSlot {
        std::mutex mutex;
        std::optional<Parts> parts;
        HandbackService* service = nullptr;

        // Runs `use` on the parts (when given), destroys them and unlists the
        // slot, all under the lock: a context that starts ending meanwhile
        // waits in `drop_for_shutdown` until this thread holds nothing of it.
        template <class Use> void release(Use use) {
            std::lock_guard lock(mutex);
            if (!parts) return;
            if constexpr (!std::is_same_v<Use, std::nullptr_t>) use(*parts);
            parts.reset();
            service->withdraw(*this);
        }

        void drop_for_shutdown() override {
            std::optional<Parts> dropped;
            {
                std::lock_guard lock(mutex);
                if (!parts) return;
                dropped.emplace(std::move(*parts));
                parts.reset();
            }
            // Destroyed here, outside the lock: the context is still whole.
        }
    };

    std::shared_ptr<State> m_state;
};

} // namespace tirlo::runtime::detail
