/*
 * Keeps an array of keys in ascending order, using one binary search for both lookup and
 * insertion.
 */
#include "sorted_keys.h"

#include <cstring>

// Among 10, 20, 20, 30, key 20 gives position 1, and 31 gives 4, the count.
u32 vorn__key_position(vorn_vector<vorn_map_key> keys, u64 key) {
    u32 low = 0, high = vorn__vector_count(keys);
    while (low < high) {
        u32 mid = low + (high - low) / 2;
        if (keys[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

vorn_map_key *vorn__find_key(vorn_vector<vorn_map_key> keys, u64 key) {
    u32 position = vorn__key_position(keys, key);
    return position < vorn__vector_count(keys) && keys[position].key == key ? &keys[position] : nullptr;
}

i32 vorn__insert_key_at(vorn_allocator *allocator, vorn_vector<vorn_map_key> *keys, u32 position, u64 key, u32 index) {
    // Growing may move the array, so the header is fetched afterwards.
    if (!vorn__vector_grow(allocator, (void **)keys, sizeof(vorn_map_key))) return 0;
    vorn_vector_header *header = vorn__vector_header(*keys);
    memmove(*keys + position + 1, *keys + position, (size_t)(header->count - position) * sizeof(vorn_map_key));
    (*keys)[position] = {key, index, 0};
    header->count += 1;
    return 1;
}

// An equal key goes in front of the older one, so lookups find the newest.
i32 vorn__insert_key(vorn_allocator *allocator, vorn_vector<vorn_map_key> *keys, u64 key, u32 index) {
    return vorn__insert_key_at(allocator, keys, vorn__key_position(*keys, key), key, index);
}
