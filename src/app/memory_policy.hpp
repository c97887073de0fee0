// How the process's allocator treats freed memory. Every statement result
// and command answer is built and dropped as a burst of allocations of a
// megabyte or more; with the allocator's defaults the heap is handed back to
// the system after each one and faulted in again page by page for the next,
// which costs more than reading the rows. What is kept must stay bounded,
// though: the allocator gives each thread that allocates at once a heap of
// its own (up to eight per processor), each would keep its own reserve, and
// a data tool's burst lands on whichever runtime or blocking-pool thread runs
// it, so repeated copies of large rows left the process holding hundreds of
// megabytes it no longer used.
#pragma once

namespace zeradeza_client::app {

// Keeps up to 64 MiB of freed heap for reuse in each of at most two heaps and
// serves blocks below 16 MiB from the heap rather than from fresh mappings.
// Called once at start-up, before the first thread starts.
void keep_freed_memory_for_reuse();

} // namespace zeradeza_client::app
