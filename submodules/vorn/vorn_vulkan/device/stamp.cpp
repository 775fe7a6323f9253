// Allocation stamps of the device and the contexts.
#include "stamp.h"

// Low 16 bits that mark a renderer tag; a timestamp must never carry them, or
// a leak walk would read it as an object tag.
#define VORN_STAMP_SIGNATURE 0x4E57u

// The stamp this thread set last, and whose it is: the driver's callbacks on
// this thread label their blocks with it, whatever other threads stamp
// meanwhile, so no lock is held across the driver call.
struct thread_stamp {
    const vorn_allocation_stamp *owner;
    vorn_host_allocation_tag tag;
};
static thread_local thread_stamp current_thread_stamp = {};

static u32 next_timestamp(vorn_allocation_stamp *stamp) {
    return __atomic_fetch_add(&stamp->next_timestamp, 1u, __ATOMIC_RELAXED);
}

// The owner's shared words serve the driver's own threads; they are stored
// atomically (each on its own: a reader may pair a new timestamp with the old
// tag, which only mislabels a diagnostic).
void vorn__stamp(vorn_allocation_stamp *stamp, u32 tag_word) {
    u32 timestamp = next_timestamp(stamp);
    if ((timestamp & 0xFFFFu) == VORN_STAMP_SIGNATURE) timestamp = next_timestamp(stamp);
    __atomic_store_n(&stamp->current.timestamp, timestamp, __ATOMIC_RELAXED);
    __atomic_store_n(&stamp->current.tag, tag_word, __ATOMIC_RELAXED);
    current_thread_stamp.owner = stamp;
    current_thread_stamp.tag.timestamp = timestamp;
    current_thread_stamp.tag.tag = tag_word;
}

vorn_host_allocation_tag vorn__current_stamp(const vorn_allocation_stamp *stamp) {
    if (current_thread_stamp.owner == stamp) return current_thread_stamp.tag;
    vorn_host_allocation_tag tag;
    tag.timestamp = __atomic_load_n(&stamp->current.timestamp, __ATOMIC_RELAXED);
    tag.tag = __atomic_load_n(&stamp->current.tag, __ATOMIC_RELAXED);
    return tag;
}
