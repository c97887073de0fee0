// Writes to the store that run one at a time on the blocking pool, in the
// order they were queued, so a caller can go on before its write reaches the
// disk while a later reader can still wait for every write queued before it.
#pragma once

#include <tirlo/runtime/watch.hpp>

#include <asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zeradeza_client::store {

class WriteQueue : public std::enable_shared_from_this<WriteQueue> {
public:
    using Job = std::move_only_function<std::expected<void, std::string>()>;

    // One queued write: its place in the queue, and its outcome once it ran.
    struct Entry {
        std::uint64_t ticket = 0;
        std::expected<void, std::string> outcome;
    };

    static std::shared_ptr<WriteQueue> create();

    // Queues `job` behind every job queued before it and answers at once.
    std::shared_ptr<Entry> push(Job job);
    // Finishes once the job of `ticket` and every job before it have run;
    // the entry's outcome is then final.
    asio::awaitable<void> settled(std::uint64_t ticket);
    // Finishes once every job queued before this call has run.
    asio::awaitable<void> settled();

private:
    WriteQueue() = default;
    // Runs queued jobs until none is left; on the blocking pool.
    void drain();

    // Guards m_jobs, m_queued and m_draining.
    std::mutex m_mutex;
    std::deque<std::pair<std::shared_ptr<Entry>, Job>> m_jobs;
    std::uint64_t m_queued = 0;
    bool m_draining = false;
    // The ticket of the last job that has run.
    tirlo::runtime::watch::Sender<std::uint64_t> m_done{0};
};

} // namespace zeradeza_client::store
