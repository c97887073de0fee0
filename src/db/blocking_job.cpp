/*
 * Provides one thread pool of 16 threads, shared process-wide and built on first use.
 */
#include "db/blocking_job.hpp"

namespace zeradeza_client::db {

asio::thread_pool& blocking_pool() {
    static asio::thread_pool pool(16);
    return pool;
}

} // namespace zeradeza_client::db
