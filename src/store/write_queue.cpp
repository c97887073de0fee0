// The write queue: one drainer at a time on the blocking pool, started by
// the push that finds the queue idle.
#include "store/write_queue.hpp"

#include "support/blocking_job.hpp"

#include <utility>

namespace zeradeza_client::store {

std::shared_ptr<WriteQueue> WriteQueue::create() {
    return std::shared_ptr<WriteQueue>(new WriteQueue());
}

std::shared_ptr<WriteQueue::Entry> WriteQueue::push(Job job) {
    auto entry = std::make_shared<Entry>();
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        entry->ticket = ++m_queued;
        m_jobs.emplace_back(entry, std::move(job));
        start = !std::exchange(m_draining, true);
    }
    // The drainer owns a share of the queue, so it may outlive its store.
    if (start) support::start_blocking_job([self = shared_from_this()] { self->drain(); });
    return entry;
}

void WriteQueue::drain() {
    for (;;) {
        std::pair<std::shared_ptr<Entry>, Job> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty()) {
                m_draining = false;
                return;
            }
            next = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        auto& [entry, job] = next;
        try {
            entry->outcome = job();
        } catch (const std::exception& error) {
            entry->outcome = std::unexpected(std::string(error.what()));
        }
        // Published after the outcome is stored: whoever sees the ticket
        // reads a final outcome.
        m_done.send(entry->ticket);
    }
}

asio::awaitable<void> WriteQueue::settled(std::uint64_t ticket) {
    auto done = m_done.subscribe();
    for (;;) {
        if (done.borrow_and_update() >= ticket) co_return;
        auto change = done.changed();
        if (!co_await std::move(change)) co_return;
    }
}

asio::awaitable<void> WriteQueue::settled() {
    std::uint64_t last = 0;
    {
        std::lock_guard lock(m_mutex);
        last = m_queued;
    }
    co_await settled(last);
}

} // namespace zeradeza_client::store
