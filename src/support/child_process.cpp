// A child tied to the program asks the kernel, from inside the child between
// fork and exec, to send it SIGKILL when its parent goes (PR_SET_PDEATHSIG).
// That is the one mechanism that also holds when the program is killed or
// crashes: no code of the program runs then, and ssh or tar cannot watch a
// pipe of their own accord; a supervising process would be one more process
// that had to end with the program.
//
// The kernel sends that signal when the *thread* that forked the child ends,
// not the process, and the runtime's worker and blocking-pool threads come
// and go. So every child is forked from one thread kept for the life of the
// process, which callers hand the fork to and wait for.
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

namespace zeradeza_client::support {

namespace {

struct Plan {
    // The paths to try in turn: the program itself when it names a path,
    // else the program in each folder of PATH.
    std::vector<std::string> candidates;
    bool searched;
    std::vector<char*> argv; // ends with a null pointer
    ChildStreams streams;
    ChildLife life;
    pid_t parent;
};

// Built before the fork, so the child allocates nothing. As the system's
// spawn does, an empty entry of PATH means the working directory, and no PATH
// at all means the system's default.
Plan plan_for(const std::string& program, ChildStreams streams, ChildLife life) {
    Plan plan{{}, false, {}, streams, life, ::getpid()};
    if (program.find('/') != std::string::npos) {
        plan.candidates.push_back(program);
    } else {
        plan.searched = true;
        const char* path = std::getenv("PATH");
        std::string_view folders = path ? path : "/bin:/usr/bin";
        for (;;) {
            const auto end = folders.find(':');
            const auto folder = folders.substr(0, end);
            plan.candidates.push_back(folder.empty() ? program : std::string(folder) + "/" + program);
            if (end == std::string_view::npos) break;
            folders.remove_prefix(end + 1);
        }
    }
    return plan;
}

// The thread children are forked from.
class Starter {
public:
    // Never destroyed: the thread runs until the process ends.
    static Starter& instance() {
        static Starter* starter = new Starter();
        return *starter;
    }

    // Runs `job` on the thread and waits for its answer.
    template <class F> std::invoke_result_t<F&> call(F job) {
        std::packaged_task<std::invoke_result_t<F&>()> task(std::move(job));
        auto answer = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.emplace_back(std::move(task));
        }
        m_wake.notify_one();
        return answer.get();
    }

private:
    Starter() {
        std::thread([this] { serve(); }).detach();
    }

    [[noreturn]] void serve() {
        for (;;) {
            std::move_only_function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    // Guards m_jobs.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::move_only_function<void()>> m_jobs;
};

// Between fork and exec only calls that neither allocate nor lock are safe:
// another thread of the program may have held a lock at the fork.

[[noreturn]] void report_and_exit(int report_fd, int error) {
    // Four bytes into an empty pipe are written whole or not at all.
    [[maybe_unused]] auto written = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

// Puts `source` in place as the child's stream `target`; 0 or an errno value.
int place_stream(int source, int target) {
    if (source == INHERIT_STREAM) return 0;
    if (source == NULL_STREAM) {
        const int fd = ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (fd < 0) return errno;
        if (fd != target) {
            if (::dup2(fd, target) < 0) return errno;
            ::close(fd);
        }
        return 0;
    }
    if (source == target) {
        const int flags = ::fcntl(target, F_GETFD);
        if (flags < 0 || ::fcntl(target, F_SETFD, flags & ~FD_CLOEXEC) < 0) return errno;
        return 0;
    }
    return ::dup2(source, target) < 0 ? errno : 0;
}

[[noreturn]] void become_child(const Plan& plan, int report_fd) {
    if (plan.life == ChildLife::EndsWithProgram) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(report_fd, errno);
        // The program may have ended between the fork and the request, when
        // there was nobody left to send the signal.
        if (::getppid() != plan.parent) ::_exit(127);
    }
    // The child would keep what the starting thread blocked and what the
    // program ignores (SIGPIPE) across exec.
    sigset_t nothing;
    ::sigemptyset(&nothing);
    ::sigprocmask(SIG_SETMASK, &nothing, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &default_action, nullptr);

    const int placed[3] = {place_stream(plan.streams.in, STDIN_FILENO), place_stream(plan.streams.out, STDOUT_FILENO),
                           place_stream(plan.streams.err, STDERR_FILENO)};
    for (const int error : placed) {
        if (error != 0) report_and_exit(report_fd, error);
    }
    // Descriptors opened without close-on-exec (the runtime's sockets are)
    // would keep the program's connections open in the child, in one that
    // outlives the program for good.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // Unlike execvp, a file the system cannot run is not handed to the shell
    // to try as a script.
    bool denied = false;
    for (const auto& candidate : plan.candidates) {
        ::execv(candidate.c_str(), plan.argv.data());
        const int error = errno;
        if (!plan.searched) report_and_exit(report_fd, error);
        if (error == EACCES) {
            denied = true;
        } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT) {
            report_and_exit(report_fd, error);
        }
    }
    report_and_exit(report_fd, denied ? EACCES : ENOENT);
}

// Moves `fd` above the three standard streams, so placing them cannot close it.
int above_streams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

std::expected<pid_t, std::error_code> fork_child(const Plan& plan) {
    auto failure = [](int error) { return std::unexpected(std::error_code(error, std::system_category())); };
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return failure(errno);
    report[0] = above_streams(report[0]);
    report[1] = above_streams(report[1]);
    if (report[0] < 0 || report[1] < 0) {
        const int error = errno;
        if (report[0] >= 0) ::close(report[0]);
        if (report[1] >= 0) ::close(report[1]);
        return failure(error);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        become_child(plan, report[1]);
    }
    const int fork_error = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return failure(fork_error);
    }
    // The exec closes the pipe without a word; a failure writes its errno.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == 0) return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failure(got == static_cast<ssize_t>(sizeof error) ? error : EIO);
}

} // namespace

std::expected<pid_t, std::error_code> start_child(const std::string& program, const std::vector<std::string>& args,
                                                  ChildStreams streams, ChildLife life) {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    Plan plan = plan_for(program, streams, life);
    for (auto& word : words)
        plan.argv.push_back(word.data());
    plan.argv.push_back(nullptr);
    try {
        return Starter::instance().call([&plan] { return fork_child(plan); });
    } catch (const std::system_error& error) {
        // The thread could not be started (or the task not handed over).
        return std::unexpected(error.code());
    }
}

} // namespace zeradeza_client::support
