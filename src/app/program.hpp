// The program's entry: reads the arguments, hands over to the MCP server or
// the update helper, or builds and runs the application window. Everything
// main does lives here so that main itself is one call.
#pragma once

namespace zeradeza_client::app {

// Runs the program and returns its exit status: 0 for a normal end, 1 when
// the application fails (reported on standard error as "Error: " and the
// error's debug form), 2 for arguments that are not valid UTF-8. The MCP
// server and the update helper end the process themselves.
int run_program(int argc, char** argv);

// The process set-up run_program does before anything else: a write to a
// closed pipe fails instead of ending the process, and the memory, TLS and
// SQLite libraries are set as the program runs them. A host that builds the
// program's window itself (the end-to-end tests' and benchmarks') calls it
// first too, so that it runs as the program does.
void set_up_process();

} // namespace zeradeza_client::app
