// The worker pool of the asynchronous runtime.
#include "tirlo/runtime/runtime.hpp"

namespace tirlo::runtime {

namespace {
// Runs an asio context on a fixed set of threads: the requested number, or one per core for zero,
// with four when the core count is unknown. A work guard keeps idle threads inside run until stop,
// which the destructor calls too.
std::size_t default_workers() {
    auto cores = std::thread::hardware_concurrency();
    return cores == 0 ? 4 : cores;
}
} // namespace

Runtime::Runtime(std::size_t worker_threads)
    : m_context(static_cast<int>(worker_threads == 0 ? default_workers() : worker_threads)),
      m_keep_running(asio::make_work_guard(m_context)) {
    auto count = worker_threads == 0 ? default_workers() : worker_threads;
    m_workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_workers.emplace_back([this] { m_context.run(); });
}

Runtime::~Runtime() {
    stop();
}

void Runtime::stop() {
    m_keep_running.reset();
    // Makes run return without draining queued handlers; releasing the guard alone would let them
    // finish first.
    m_context.stop();
    for (auto& worker : m_workers) {
        // Threads joined by an earlier call are skipped, so stop can be repeated.
        if (worker.joinable()) worker.join();
    }
}

} // namespace tirlo::runtime
