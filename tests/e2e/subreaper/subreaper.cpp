// Runs a command and ends only once every process it started has ended, the
// command's children and theirs included. The end-to-end tests start the web
// driver through it: the program the driver starts, the window's web
// processes and whatever the program runs all descend from it, and those that
// lose their parent (the window's web processes when the program is killed)
// come to this process instead of to init, as it is their subreaper. A test
// that waits for this process to end has waited for the whole tree, so it can
// remove the folders that tree writes to.
//
//   tirlo_e2e_subreaper command [argument...]
//
// SIGTERM, SIGINT and SIGHUP are passed on to the command. The exit status is
// the command's, or 128 and the number of the signal that ended it; 127 when
// it could not be started.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr int PASSED_ON[] = {SIGTERM, SIGINT, SIGHUP};

// The command's process, set before the handler can run.
volatile std::sig_atomic_t g_command = 0;

void pass_on(int signal) {
    if (g_command > 0) ::kill(static_cast<pid_t>(g_command), signal);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s command [argument...]\n", argv[0]);
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "tirlo_e2e_subreaper: cannot become a subreaper: %s\n", std::strerror(errno));
        return 2;
    }
    // A signal that came between the fork and the handler would end this
    // process and leave the command running, so they wait until both are set.
    sigset_t passed;
    sigset_t before;
    ::sigemptyset(&passed);
    for (const int signal : PASSED_ON)
        ::sigaddset(&passed, signal);
    ::sigprocmask(SIG_BLOCK, &passed, &before);

    const pid_t command = ::fork();
    if (command < 0) {
        std::fprintf(stderr, "tirlo_e2e_subreaper: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (command == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "tirlo_e2e_subreaper: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    g_command = command;
    struct sigaction action {};
    action.sa_handler = pass_on;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : PASSED_ON)
        ::sigaction(signal, &action, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);

    // Every descendant that ends while its parent lives is reaped by that
    // parent; the rest come here. ECHILD says none is left. The command is
    // forgotten before it is reaped, so a signal is never passed on to a
    // process that took over its pid.
    int command_status = 0;
    for (;;) {
        siginfo_t ended{};
        if (::waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ended.si_pid == command) {
            g_command = 0;
            command_status = ended.si_code == CLD_EXITED ? ended.si_status : 128 + ended.si_status;
        }
        while (::waitpid(ended.si_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return command_status;
}
