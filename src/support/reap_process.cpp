#include "support/reap_process.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace zeradeza_client::support {

void reap_in_background(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace zeradeza_client::support
