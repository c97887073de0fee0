// How the process's allocator treats freed memory. Every statement result
// and command answer is built and dropped as a burst of allocations of a
// megabyte or more; with the allocator's defaults the heap is handed back to
// the system after each one and faulted in again page by page for the next,
// which costs more than reading the rows.
#pragma once

namespace zeradeza_client::app {

// Keeps up to 64 MiB of freed heap for reuse and serves blocks below 16 MiB
// from the heap rather than from fresh mappings. Called once at start-up,
// before the first thread starts.
void keep_freed_memory_for_reuse();

} // namespace zeradeza_client::app
