// The allocator policy of the process.
#include "app/memory_policy.hpp"

#include <malloc.h>

namespace zeradeza_client::app {

void keep_freed_memory_for_reuse() {
    constexpr int TRIM_THRESHOLD = 64 << 20;
    constexpr int MMAP_THRESHOLD = 16 << 20;
    // The threads mostly wait on servers; two heaps keep their allocations
    // from queueing on one lock without multiplying the reserve above.
    constexpr int HEAPS = 2;
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
    mallopt(M_ARENA_MAX, HEAPS);
}

} // namespace zeradeza_client::app
