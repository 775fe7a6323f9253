// Allocation stamps of the device and the contexts.
#include "stamp.h"

// Low 16 bits that mark a renderer tag; a timestamp must never carry them, or
// a leak walk would read it as an object tag.
#define VORN_STAMP_SIGNATURE 0x4E57u

// The driver's callbacks read the stamp from any thread, so its two words are
// stored atomically (each on its own: a reader may pair a new timestamp with
// the old tag, which only mislabels a diagnostic).
void vorn__stamp(vorn_allocation_stamp *stamp, u32 tag_word) {
    u32 timestamp = stamp->next_timestamp++;
    if ((timestamp & 0xFFFFu) == VORN_STAMP_SIGNATURE) timestamp = stamp->next_timestamp++;
    __atomic_store_n(&stamp->current.timestamp, timestamp, __ATOMIC_RELAXED);
    __atomic_store_n(&stamp->current.tag, tag_word, __ATOMIC_RELAXED);
}
