/*
 * Builds zeroed blocks, growing arrays, bucket lists and hash-keyed maps on a linear arena.
 * Nothing here frees memory: an array that outgrows its block is copied to a new one and the old
 * block stays behind in the arena. A map keeps its values in one such array and, beside it, a key
 * array sorted for lookup whose entries hold value indices, so sorting keys leaves the values
 * where they are.
 */
#include "graph_memory.h"

#include <string.h>

void *vorn__arena_zeroed(vorn_linear_arena *arena, u64 bytes) {
    void *memory = vorn__linear_allocate(arena, bytes);
    if (memory) memset(memory, 0, bytes);
    return memory;
}

// Returns the array unchanged when it already has the capacity. Otherwise the elements move, so
// the caller must store the returned pointer and drop pointers into the old block; on null the old
// array is still intact.
void *vorn__arena_array_reserve(vorn_linear_arena *arena, void *array, u32 element_size, u32 capacity) {
    if (array && vorn__vector_capacity(array) >= capacity) return array;
    u64 bytes = sizeof(vorn_vector_header) + (u64)element_size * capacity;
    vorn_vector_header *header = (vorn_vector_header *)vorn__linear_allocate(arena, bytes);
    if (!header) return nullptr;
    header->tag = vorn__make_tag(VORN_KIND_VECTOR);
    header->id = 0;
    header->count = vorn__vector_count(array);
    header->capacity = capacity;
    if (array) memcpy(header + 1, array, (u64)element_size * header->count);
    return header + 1;
}

void *vorn__arena_array_push(vorn_linear_arena *arena, void **array, u32 element_size, const void *element) {
    u32 count = vorn__vector_count(*array);
    if (count == vorn__vector_capacity(*array)) {
        // Starting from empty, the capacity runs 16, 24, 36, 54.
        u32 grown = count ? count + count / 2 : 16;
        void *moved = vorn__arena_array_reserve(arena, *array, element_size, grown);
        if (!moved) return nullptr;
        *array = moved;
    }
    u8 *slot = (u8 *)*array + (u64)element_size * count;
    if (element) memcpy(slot, element, element_size);
    else memset(slot, 0, element_size);
    vorn__vector_header(*array)->count = count + 1;
    return slot;
}

void vorn__init_bucket_array(vorn_bucket_array *list, vorn_allocator *allocator, u32 element_size) {
    *list = vorn_bucket_array{};
    list->allocator = allocator;
    list->per_chunk = 8;
    list->element_size = element_size;
    list->alignment = 8;
}

void *vorn__bucket_array_push(vorn_linear_arena *arena, vorn_bucket_array *list) {
    // A list that was zeroed but not initialised is refused here, before the modulo below would
    // divide by zero.
    if (!list->per_chunk) return nullptr;
    // With 8 per chunk, the pushes that find count 0, 8 and 16 open a new bucket. Earlier buckets
    // stay put, so element pointers survive growth, unlike those into an arena array.
    if (list->count % list->per_chunk == 0) {
        u8 *bucket = (u8 *)vorn__linear_allocate(arena, (u64)list->per_chunk * list->element_size);
        if (!bucket || !vorn__arena_push(arena, &list->chunks, bucket)) return nullptr;
    }
    void *element = vorn__bucket_at(list, list->count);
    memset(element, 0, list->element_size);
    list->count += 1;
    return element;
}

i32 vorn__map_index(vorn_vector<vorn_map_key> keys, u64 key) {
    vorn_map_key *entry = vorn__find_key(keys, key);
    if (!entry || entry->index == VORN_NO_INDEX) return -1;
    return (i32)entry->index;
}

// Enters (key, index) at its sorted place in an arena key array.
static i32 insert_key(vorn_linear_arena *arena, vorn_vector<vorn_map_key> *keys, u64 key, u32 index) {
    // The position is found before the push, because the zeroed entry appended next would break
    // the sorted order the search needs.
    u32 position = vorn__key_position(*keys, key);
    if (!vorn__arena_array_push(arena, (void **)keys, sizeof(vorn_map_key), nullptr)) return 0;
    vorn_map_key *entries = *keys;
    u32 count = vorn__vector_count(entries);
    // Adding to three keys at position 1 makes count 4, so two entries shift up.
    memmove(entries + position + 1, entries + position, sizeof(vorn_map_key) * (count - 1 - position));
    entries[position] = vorn_map_key{key, index, 0};
    return 1;
}

// The returned slot is valid only until a later insertion grows the values array.
void *vorn__graph_map_insert(vorn_linear_arena *arena, vorn_graph_map *map, u32 value_size, u64 key, const void *value) {
    u32 index = 0;
    void *slot = nullptr;
    if (vorn__vector_pop_value(map->free_indices, &index)) {
        slot = (u8 *)map->values + (u64)value_size * index;
        memcpy(slot, value, value_size);
    } else {
        index = vorn__vector_count(map->values);
        slot = vorn__arena_array_push(arena, &map->values, value_size, value);
        if (!slot) return nullptr;
    }
    vorn_map_key *existing = vorn__find_key(map->keys, key);
    // A key already present is pointed at the new value instead of being entered twice.
    if (existing) existing->index = index;
    else if (!insert_key(arena, &map->keys, key, index)) return nullptr;
    map->last_index = index;
    return slot;
}

void *vorn__graph_map_find(const vorn_graph_map *map, u32 value_size, u64 key) {
    i32 index = vorn__map_index(map->keys, key);
    if (index < 0) return nullptr;
    return (u8 *)map->values + (u64)value_size * (u32)index;
}
