// How the SQLite library counts the memory it takes. By default it keeps a
// process-wide count of every allocation, under a lock of its own, which
// only its memory statistics and its soft heap limit read. The program reads
// neither, and the count and the lock cost each statement of a long script
// a sizeable part of its time (a simple INSERT allocates dozens of times
// while it is prepared).
#pragma once

namespace zeradeza_client::app {

// Turns SQLite's count of its memory off. Called once at start-up, before
// anything uses SQLite (the program's own store opens it early), since the
// library takes the setting only before its first use.
void skip_sqlite_memory_count();

} // namespace zeradeza_client::app
