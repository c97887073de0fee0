// A raw pthread, because std::thread cannot choose its stack size; it is
// always joined before the call returns, so `body` may borrow the caller's
// data.
#include "sql/parser_thread.hpp"

#include <cstring>
#include <pthread.h>

namespace zeradeza_client::sql {

namespace {

struct ThreadJob {
    const char* name;
    std::move_only_function<void()> body;
    bool finished = false;
};

void* run_job(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    pthread_setname_np(pthread_self(), job->name);
    try {
        job->body();
        job->finished = true;
    } catch (...) {
        // An internal fault (memory exhaustion, say) ends only this thread;
        // the caller learns that no answer was produced.
    }
    return nullptr;
}

std::string system_error_text(int code) {
    char buf[256];
    // The GNU strerror_r returns the text, possibly not in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text;
}

} // namespace

std::expected<bool, std::string> run_joined_thread(const char* name, std::size_t stack_bytes,
                                                   std::move_only_function<void()> body) {
    ThreadJob job{name, std::move(body)};
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_error_text(rc));
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(system_error_text(rc));
    pthread_join(thread, nullptr);
    return job.finished;
}

} // namespace zeradeza_client::sql
