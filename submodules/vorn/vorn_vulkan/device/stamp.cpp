// Allocation stamps of the device and the contexts.
#include "stamp.h"

// Low 16 bits that mark a renderer tag; a timestamp must never carry them, or
// a leak walk would read it as an object tag.
#define VORN_STAMP_SIGNATURE 0x4E57u

void vorn__stamp(vorn_allocation_stamp *stamp, u32 tag_word) {
    stamp->current.timestamp = stamp->next_timestamp++;
    if ((stamp->current.timestamp & 0xFFFFu) == VORN_STAMP_SIGNATURE) {
        stamp->current.timestamp = stamp->next_timestamp++;
    }
    stamp->current.tag = tag_word;
}
