#include "host_heap.h"

#include <climits>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Blocks below this stay in the heap (the largest the C library accepts);
// the heap grows by this much beyond each request.
static constexpr int HEAP_MAP_THRESHOLD = 32 << 20;
static constexpr int HEAP_TOP_PAD = 64 << 20;

void vorn_KeepHostHeapResident(void) {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, HEAP_MAP_THRESHOLD);
        mallopt(M_TOP_PAD, HEAP_TOP_PAD);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    });
#endif
}

std::string vorn_HostHeapTunables(const char *inherited) {
    std::string value = "GLIBC_TUNABLES=";
    if (inherited && *inherited) value += std::string(inherited) + ":";
    value += "glibc.malloc.mmap_threshold=" + std::to_string(HEAP_MAP_THRESHOLD) +
             ":glibc.malloc.top_pad=" + std::to_string(HEAP_TOP_PAD) +
             ":glibc.malloc.trim_threshold=" + std::to_string(INT_MAX);
    return value;
}
