// Starting the helper processes of the update (tar, the update helper, the
// new version, the desktop's opener) and copying executables exclusively.
#pragma once

#include "support/child_process.hpp"

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zeradeza_client::update {

// The system's text for an errno value ("No such file or directory").
std::string system_text(int error);

// Starts `program` (found through PATH when it holds no "/") with `args`
// after its own name, for the life given, inheriting the environment, the
// working directory and the standard streams; `stdin_fd`, when not -1,
// becomes its standard input. Answers the process id once the program runs;
// a program that cannot be started fails with the system's text.
[[nodiscard]] std::expected<pid_t, std::string> spawn_process(const std::string& program,
                                                              const std::vector<std::string>& args,
                                                              support::ChildLife life, int stdin_fd = -1);

// Copies the contents of `from` (links followed) into a new file `to`
// created with `mode`; an existing `to`, link or not, is never written
// through. A partly written copy is removed. Failure: the system's text.
[[nodiscard]] std::expected<void, std::string> copy_to_new_file(const std::filesystem::path& from,
                                                                const std::filesystem::path& to, mode_t mode);

} // namespace zeradeza_client::update
