// Allocation stamps. The device and each context stamp themselves just
// before a Vulkan call that may make host allocations through their
// callbacks; the callbacks copy the stamp in front of every block they hand
// the driver, so a leak listing shows which kind of call made each block and
// when.
#pragma once

#include "../core/host_memory.h"

struct vorn_allocation_stamp {
    vorn_host_allocation_tag current;  // copied in front of each driver allocation
    u32 next_timestamp;
};

// Tag word of a stamp: (command << 24) | (category << 16) | 0x4E57.
constexpr u32 vorn__stamp_word(u32 command, u32 category) { return (command << 24) | (category << 16) | 0x4E57u; }

// Takes the next timestamp (skipping values whose low 16 bits read as an
// object tag) and sets the tag word, for the calling thread and as the
// owner's shared stamp. Any thread; no lock is needed around the driver call
// that follows.
void vorn__stamp(vorn_allocation_stamp *stamp, u32 tag_word);
// The label of a driver allocation for the owner: what the calling thread
// stamped for it last, or the owner's shared stamp on a thread that never
// stamped it (a driver thread).
vorn_host_allocation_tag vorn__current_stamp(const vorn_allocation_stamp *stamp);
