// Sorted key arrays: the renderer's maps from a 64-bit hash to the index of a
// record in a separate array (named command buffers, kept messages, reports,
// pool sizes, caches). Keys stay sorted, so a lookup is a binary search.
#pragma once

#include "objects.h"

// One entry of a sorted key array: the key and the index of its record.
struct vorn_map_key {
    u64 key;
    u32 index;  // VORN_NO_INDEX: the key's record was taken away
    u32 zero;
};
#define VORN_NO_INDEX 0xFFFFFFFFu

// Position of the first key not below `key`.
u32 vorn__key_position(vorn_vector<vorn_map_key> keys, u64 key);
// The entry of `key`, or null.
vorn_map_key *vorn__find_key(vorn_vector<vorn_map_key> keys, u64 key);
// Inserts (key, index) at `position` (from vorn__key_position), shifting the
// later entries up. 1 on success, 0 when memory cannot be had (unchanged).
i32 vorn__insert_key_at(vorn_allocator *allocator, vorn_vector<vorn_map_key> *keys, u32 position, u64 key, u32 index);
// The same at the key's sorted position.
i32 vorn__insert_key(vorn_allocator *allocator, vorn_vector<vorn_map_key> *keys, u64 key, u32 index);
