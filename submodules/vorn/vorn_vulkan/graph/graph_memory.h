// Memory of a frame graph: everything a graph declares and compiles comes from
// one linear arena, so these containers never free anything on their own.
//
// - Arena arrays: the renderer's growable array layout (a 16-byte header of
//   tag, reserved word, count and capacity in front of the elements) whose
//   blocks come from a linear arena. Growing takes a new block and leaves the
//   old one in the arena.
// - Bucket arrays: nodes in buckets of a fixed count, so that a node's address
//   never changes while the list grows.
// - Graph maps: a sorted key array of (64-bit key, value index) over an arena
//   array of value records, looked up by binary search.
#pragma once

#include "../core/linear_arena.h"
#include "../core/resource_store.h"
#include "../core/sorted_keys.h"

// --- Arena arrays (held as a pointer to the first element, like vorn_vector) ---

// Makes room for `capacity` elements: nothing when the array already has it,
// otherwise a new block of exactly that capacity with the old elements and
// count copied. Returns the array (possibly moved), or null when the arena
// cannot give the block (the old array is then unchanged).
void *vorn__arena_array_reserve(vorn_linear_arena *arena, void *array, u32 element_size, u32 capacity);
// Appends one element (a copy of `element`, or zeros when it is null), growing
// a full array to count + count / 2 (16 when it has none). The new element's
// address, or null when the arena is exhausted (the array is unchanged).
void *vorn__arena_array_push(vorn_linear_arena *arena, void **array, u32 element_size, const void *element);

template <class T> inline T *vorn__arena_push(vorn_linear_arena *arena, vorn_vector<T> *array, const T &value) {
    return (T *)vorn__arena_array_push(arena, (void **)array, (u32)sizeof(T), &value);
}
// `bytes` zeroed bytes from the arena, or null.
void *vorn__arena_zeroed(vorn_linear_arena *arena, u64 bytes);
// A zeroed record of T from the arena, or null.
template <class T> inline T *vorn__arena_new(vorn_linear_arena *arena) {
    return (T *)vorn__arena_zeroed(arena, sizeof(T));
}

// --- Bucket arrays ---

// (The record is the one resource stores use; here its chunks come from the
// graph's arena and the allocator is only recorded.)

// Sets up an empty list of elements of `element_size` bytes, 8 per bucket.
void vorn__init_bucket_array(vorn_bucket_array *list, vorn_allocator *allocator, u32 element_size);
// The next element (zeroed), taking a new bucket when the count is a multiple
// of the bucket size. Null when the arena cannot give a bucket.
void *vorn__bucket_array_push(vorn_linear_arena *arena, vorn_bucket_array *list);
inline void *vorn__bucket_at(const vorn_bucket_array *list, u32 i) {
    return list->chunks[i / list->per_chunk] + (u64)(i % list->per_chunk) * list->element_size;
}

// --- Graph maps ---

struct vorn_graph_map {
    vorn_vector<vorn_map_key> keys;  // sorted by key; arena array
    void *values;                    // arena array of value records
    vorn_vector<u32> free_indices;   // nothing in a graph frees a value, so this stays empty
    u32 last_index;                  // index of the value inserted last
};

// The value index of `key`, or -1 when the key is absent (or its value was taken away).
i32 vorn__map_index(vorn_vector<vorn_map_key> keys, u64 key);
// Stores a copy of `value` (into a freed slot when there is one, else at the
// end) and enters (key, index) at its sorted place. The stored value's
// address, or null when the arena is exhausted.
void *vorn__graph_map_insert(vorn_linear_arena *arena, vorn_graph_map *map, u32 value_size, u64 key, const void *value);
// The value of `key`, or null.
void *vorn__graph_map_find(const vorn_graph_map *map, u32 value_size, u64 key);
inline u32 vorn__graph_map_count(const vorn_graph_map *map) { return vorn__vector_count(map->values); }
template <class T> inline T *vorn__map_values(const vorn_graph_map &map) { return (T *)map.values; }
