/*
 * Hands a blocking waitpid to a pool job that holds only the pid and drops the child's exit
 * status.
 */
#include "support/reap_process.hpp"

#include "support/blocking_job.hpp"

#include <sys/wait.h>

#include <cerrno>

namespace zeradeza_client::support {

namespace {

struct ReapJob {
    pid_t pid;
    void operator()() const {
        int status = 0;
        // Any error but EINTR, such as ECHILD for a child already reaped, ends the loop.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

} // namespace

void reap_in_background(pid_t pid) {
    start_blocking_job(ReapJob{pid});
}

} // namespace zeradeza_client::support
