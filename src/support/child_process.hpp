// Starting the program's child processes. Each child is started for one of
// two lives: most are the program's own work (the ssh of a tunnel, tar
// unpacking an update) and must end when the program ends, however it ends —
// an orderly exit, a termination signal, a kill or a crash; a few are meant to
// outlive it (the update helper, the new version it starts, the desktop's
// opener of a file or link).
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace zeradeza_client::support {

enum class ChildLife {
    // The system ends the child with SIGKILL as soon as the program is gone.
    EndsWithProgram,
    // The child runs on after the program has ended.
    OutlivesProgram,
};

// Stand-ins for a descriptor in `ChildStreams`.
inline constexpr int INHERIT_STREAM = -1;
inline constexpr int NULL_STREAM = -2;

// What becomes the child's standard input, output and error: an open
// descriptor of the program, the program's own stream (INHERIT_STREAM) or the
// null device (NULL_STREAM).
struct ChildStreams {
    int in = INHERIT_STREAM;
    int out = INHERIT_STREAM;
    int err = INHERIT_STREAM;
};

// Starts `program` (looked up through PATH when it holds no "/") with `args`
// after its own name, in the program's environment and working directory,
// and answers its process id once the program has replaced the child's image.
// The child gets no other descriptor of the program than its three streams,
// and the signal settings of a freshly started program (nothing blocked,
// SIGPIPE at its default). The caller reaps the child. Fails with the
// system's error when the program cannot be started (no_such_file_or_directory
// when it is not found).
[[nodiscard]] std::expected<pid_t, std::error_code>
start_child(const std::string& program, const std::vector<std::string>& args, ChildStreams streams, ChildLife life);

} // namespace zeradeza_client::support
