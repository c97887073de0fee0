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

} // namespace zeradeza_client::app
