// The store's blocking threads, started on first use.
#include "store/blocking_call.hpp"

namespace zeradeza_client::store {

asio::thread_pool& blocking_threads() {
    // Leaked on purpose: a command may still be returning from the pool
    // while static objects are destroyed at exit.
    static auto* pool = new asio::thread_pool(4);
    return *pool;
}

} // namespace zeradeza_client::store
