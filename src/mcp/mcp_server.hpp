// The "--mcp" mode: the process becomes a Model Context Protocol server that
// an outside agent starts as a child and talks to over standard input and
// output. It opens no window; it has its own runtime, its own store over the
// window's "meta.db" and its own broker, and keeps nothing from one run to
// the next.
#pragma once

namespace zeradeza_client::mcp {

// Serves until standard input ends or either stream fails, then ends the
// process with status 0 without closing its connections. Only protocol
// lines reach standard output: whatever else would write there (a library's
// chatter) goes to standard error. When the runtime cannot start, one line
// on standard error and status 1.
[[noreturn]] void run_mcp_server();

} // namespace zeradeza_client::mcp
