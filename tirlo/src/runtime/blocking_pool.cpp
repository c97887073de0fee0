// The elastic pool of blocking threads.
#include "tirlo/runtime/blocking_pool.hpp"

#include <thread>

namespace tirlo::runtime {

// Runs blocking jobs on threads that start on demand and leave after idling. Submitting queues a
// job, then wakes a worker or starts one, and workers take jobs in queue order. One mutex guards
// the queue, the counters and the stop flag.
BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::steady_clock::duration keep_alive)
    : m_max_threads(max_threads == 0 ? 1 : max_threads), m_keep_alive(keep_alive) {}

BlockingPool::~BlockingPool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    m_all_gone.wait(lock, [this] { return m_threads == 0; });
}

void BlockingPool::submit(std::move_only_function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // With one idle thread and two queued jobs, 1 >= 2 fails, so a thread is added unless the
    // limit is reached.
    if (m_idle >= m_jobs.size() || m_threads >= m_max_threads) {
        m_wake.notify_one();
        return;
    }
    // Counted before the thread starts, so the destructor cannot overlook it.
    ++m_threads;
    // Threads are detached: the destructor waits for them through the counter,
    // and the process-wide pool lets the process end while they still run.
    std::thread([this] { work(); }).detach();
}

std::size_t BlockingPool::thread_count() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
}

void BlockingPool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_jobs.empty()) {
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            // Destroys the job's captures while unlocked, so their destructors may call submit
            // without deadlock.
            job = nullptr;
            lock.lock();
            continue;
        }
        // Tested once the queue is empty, so jobs queued before the stop still run.
        if (m_stopping) break;
        ++m_idle;
        bool woken = m_wake.wait_for(lock, m_keep_alive, [this] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        if (!woken) break;
    }
    --m_threads;
    if (m_threads == 0) m_all_gone.notify_all();
}

BlockingPool& default_blocking_pool() {
    static auto* pool = new BlockingPool();
    return *pool;
}

} // namespace tirlo::runtime
