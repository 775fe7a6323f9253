// Storage maps and byte streams.
#include "sparkweave/core/storage_map.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"

// ---------------------------------------------------------------------------
// Storage maps
// ---------------------------------------------------------------------------

namespace {

fyr_storage_map_pair *pairs_of(const fyr_storage_map *map) { return (fyr_storage_map_pair *)map->keys.data; }

// Position of the first pair whose key is not less than `key`.
u32 lower_bound_index(const fyr_storage_map *map, u64 key) {
    // Branch-free halving: the comparison picks the half without a jump.
    const fyr_storage_map_pair *pairs = pairs_of(map);
    u32 remaining = map->keys.count;
    if (remaining == 0) return 0;
    const fyr_storage_map_pair *base = pairs;
    while (remaining > 1) {
        u32 half = remaining / 2;
        base = base[half].key < key ? base + half : base;
        remaining -= half;
    }
    return (u32)(base - pairs) + (base->key < key ? 1u : 0u);
}

u32 find_pair(const fyr_storage_map *map, u64 key) {
    u32 at = lower_bound_index(map, key);
    if (at < map->keys.count && pairs_of(map)[at].key == key) return at;
    return FYR_INVALID_INDEX;
}

}  // namespace

u64 fyr__storage_map_key(const char *name, u32 length) {
    if (!name) return XXH64(nullptr, 0, 0);
    size_t n = length ? length : strlen(name);
    return XXH64(name, n, 0);
}

fyr_storage_map *fyr__storage_map_init(fyr_storage_map *map, u32 value_size, u32 value_alignment) {
    memset(map, 0, sizeof(*map));
    map->values.element_size = value_size;
    map->values.alignment = value_alignment;
    return map;
}

void *fyr__storage_map_insert_sized(fyr_storage_map *map, u64 key, const void *value, u32 value_size,
                                    u32 value_alignment) {
    if (value_size == 0) return nullptr;
    if (map->values.element_size == 0) map->values.element_size = value_size;
    if (map->values.element_size != value_size) return nullptr;  // the map holds another value type
    map->keys.element_size = sizeof(fyr_storage_map_pair);

    u32 at = lower_bound_index(map, key);
    if (at < map->keys.count && pairs_of(map)[at].key == key) {
        u32 index = pairs_of(map)[at].index;
        u8 *stored = (u8 *)map->values.data + (u64)index * value_size;
        memmove(stored, value, value_size);
        map->last_index = index;
        return stored;
    }

    u32 index = map->values.count;
    void *stored = fyr__vector_push_back_sized(&map->values, value, value_size, value_alignment);
    if (!stored) return nullptr;
    fyr_storage_map_pair pair = {key, index};
    if (!fyr__vector_insert_sized(&map->keys, at, &pair, sizeof(pair), alignof(fyr_storage_map_pair))) {
        map->values.count--;  // leave the map as it was
        return nullptr;
    }
    map->last_index = index;
    return stored;
}

void *fyr__storage_map_get_sized(const fyr_storage_map *map, u64 key, u32 value_size) {
    u32 index = fyr__storage_map_get_index(map, key);
    if (index == FYR_INVALID_INDEX || index >= map->values.count) return nullptr;
    return (u8 *)map->values.data + (u64)index * value_size;
}

u32 fyr__storage_map_get_index(const fyr_storage_map *map, u64 key) {
    u32 at = find_pair(map, key);
    return at == FYR_INVALID_INDEX ? FYR_INVALID_INDEX : pairs_of(map)[at].index;
}

u32 fyr__storage_map_get_index_by_name(const fyr_storage_map *map, const char *name, u32 length) {
    return fyr__storage_map_get_index(map, fyr__storage_map_key(name, length));
}

fyr_storage_map_pair *fyr__storage_map_lower_bound(const fyr_storage_map *map, u64 key) {
    if (!map->keys.data) return nullptr;
    return pairs_of(map) + lower_bound_index(map, key);
}

bool fyr__storage_map_remove(fyr_storage_map *map, u64 key) {
    u32 at = find_pair(map, key);
    if (at == FYR_INVALID_INDEX) return false;
    u32 index = pairs_of(map)[at].index;
    fyr__vector_erase_sized(&map->keys, at, sizeof(fyr_storage_map_pair));
    fyr__vector_erase_sized(&map->values, index, map->values.element_size);
    fyr_storage_map_pair *pairs = pairs_of(map);
    for (u32 i = 0; i < map->keys.count; i++)
        if (pairs[i].index > index) pairs[i].index--;
    return true;
}

void fyr__storage_map_clear(fyr_storage_map *map, fyr_storage_map_value_fn free_value) {
    if (free_value) {
        for (u32 i = 0; i < map->values.count; i++)
            free_value((u8 *)map->values.data + (u64)i * map->values.element_size);
    }
    map->values.count = 0;
    map->keys.count = 0;
}

void fyr__storage_map_free(fyr_storage_map *map) {
    fyr__vector_free(&map->keys);
    fyr__vector_free(&map->values);
}

// ---------------------------------------------------------------------------
// Byte streams
// ---------------------------------------------------------------------------

namespace {

void free_block(void *memory) {
    if (memory) fyr_FreeMemory(fyr__get_allocator(), memory);
}

// Grows the storage to n bytes (16-aligned, zero-filled beyond the size). The
// old block is handed back through `old` instead of being freed, so that text
// being formatted from it stays readable until the caller frees it.
bool reserve_keeping_old(fyr_stream *stream, u64 n, void **old) {
    *old = nullptr;
    if (stream->capacity >= n) return true;
    char *storage = (char *)fyr__allocate_aligned(n, 16);
    if (!storage) return false;
    memset(storage, 0, n);
    if (stream->size) memcpy(storage, stream->data, stream->size);
    *old = stream->data;
    stream->data = storage;
    stream->capacity = n;
    return true;
}

// Appends formatted text over the terminator at the end of the text: the
// steps shared by both kinds of append. With the text length L (standard
// snprintf rules) and b = the size, or 1 when the size is 0: nothing happens
// when L is 0 or less; the storage grows to capacity + b + L when b + L reaches
// the capacity; the size becomes b + L. Returns L; -1 when the text is empty
// or cannot be formatted, -2 when memory runs out (nothing changes then).
//
// The text is formatted straight into the spare storage first, so text that
// fits costs one formatting pass; otherwise the bytes written are zeroed again
// and the text is formatted once more into the grown storage.
int append_formatted(fyr_stream *stream, const char *format, va_list list) {
    u64 base = stream->size ? stream->size : 1;
    int length;
    va_list attempt;
    va_copy(attempt, list);
    if (stream->data && stream->capacity >= base) {
        u64 room = stream->capacity - (base - 1);
        char replaced = stream->data[base - 1];  // the terminator of a text stream
        length = vsnprintf(stream->data + base - 1, (size_t)room, format, attempt);
        va_end(attempt);
        if (length > 0 && base + (u64)length < stream->capacity) {
            stream->size = base + (u64)length;
            return length;
        }
        memset(stream->data + base - 1, 0, (size_t)room);
        stream->data[base - 1] = replaced;
    } else {
        length = vsnprintf(nullptr, 0, format, attempt);
        va_end(attempt);
    }
    if (length <= 0) return -1;
    // The old block stays readable until the text is written: the values may
    // point into it.
    void *old = nullptr;
    if (base + (u64)length >= stream->capacity &&
        !reserve_keeping_old(stream, stream->capacity + base + (u64)length, &old))
        return -2;
    vsnprintf(stream->data + base - 1, (size_t)length + 1, format, list);
    stream->size = base + (u64)length;
    free_block(old);
    return length;
}

}  // namespace

fyr_stream *fyr__create_stream() {
    fyr_stream *stream = (fyr_stream *)fyr__allocate(sizeof(fyr_stream));
    if (!stream) return nullptr;
    memset(stream, 0, sizeof(*stream));
    stream->tag = FYR_STREAM_TAG;
    fyr__register_heap_stream(stream);
    return stream;
}

void fyr__free_stream(fyr_stream *stream) {
    if (!stream || stream->tag != FYR_STREAM_TAG) return;
    fyr__unregister_heap_stream(stream);
    fyr__stream_free(stream);
    stream->tag = 0;
    free_block(stream);
}

void fyr__stream_free(fyr_stream *stream) {
    if (!stream->data) return;
    free_block(stream->data);
    stream->data = nullptr;
    stream->size = 0;
    stream->capacity = 0;
    stream->read_position = 0;
}

bool fyr__stream_reserve(fyr_stream *stream, u64 n) {
    void *old = nullptr;
    if (!reserve_keeping_old(stream, n, &old)) return false;
    free_block(old);
    return true;
}

bool fyr__stream_resize(fyr_stream *stream, u64 n) {
    if (stream->capacity < n) {
        if (!fyr__stream_reserve(stream, n)) return false;
        stream->read_position = 0;
    }
    stream->size = n;
    return true;
}

bool fyr__stream_copy_data(fyr_stream *stream, const void *bytes, u64 n) {
    // The new block is filled before the old one goes: the bytes may be the
    // stream's own.
    char *storage = nullptr;
    if (n) {
        storage = (char *)fyr__allocate_aligned(n, 16);
        if (!storage) return false;
        memcpy(storage, bytes, n);
    }
    free_block(stream->data);
    stream->data = storage;
    stream->size = n;
    stream->capacity = n;
    stream->read_position = 0;
    return true;
}

bool fyr__stream_copy(fyr_stream *stream, const fyr_stream *source) {
    if (stream == source) return true;
    return fyr__stream_copy_data(stream, source->data, source->size);
}

bool fyr__stream_set(fyr_stream *stream, const char *text) {
    if (!text) text = "";
    u64 needed = strlen(text) + 1;
    if (stream->capacity < needed) {
        // A text inside this stream always fits, so it never reaches here.
        if (!fyr__stream_reserve(stream, needed)) return false;
        stream->read_position = 0;
    }
    memmove(stream->data, text, needed);
    // Keep the storage zero-filled beyond the new text.
    if (stream->size > needed) memset(stream->data + needed, 0, stream->size - needed);
    stream->size = needed;
    return true;
}

int fyr__stream_appendv(fyr_stream *stream, const char *format, va_list list) {
    int length = append_formatted(stream, format, list);
    return length < 0 ? -1 : length;
}

int fyr__stream_appendf_count(fyr_stream *stream, const char *format, ...) {
    va_list list;
    va_start(list, format);
    int result = fyr__stream_appendv(stream, format, list);
    va_end(list);
    return result;
}

char *fyr__stream_appendf(fyr_stream *stream, const char *format, ...) {
    if (stream->size == 0) {
        if (!stream->data) {
            u64 first = 2 * (u64)strlen(format);
            if (!fyr__stream_reserve(stream, first ? first : 1)) return nullptr;
        }
        stream->data[0] = 0;
        stream->size = 1;
    }
    va_list list;
    va_start(list, format);
    // Text that formats to nothing (or fails to) still ends the line.
    bool out_of_memory = append_formatted(stream, format, list) == -2;
    va_end(list);
    if (out_of_memory) return nullptr;
    // The terminator becomes a line break, followed by a new terminator.
    if (stream->size + 1 > stream->capacity &&
        !fyr__stream_reserve(stream, stream->capacity + stream->size + 1))
        return nullptr;
    stream->data[stream->size - 1] = '\n';
    stream->data[stream->size] = 0;
    stream->size++;
    return stream->data;
}

bool fyr__stream_read(fyr_stream *stream, void *destination, u64 n) {
    if (stream->read_position > stream->size || n > stream->size - stream->read_position) return false;
    if (n) memcpy(destination, stream->data + stream->read_position, n);
    stream->read_position += n;
    return true;
}

fyr_stream_line fyr__stream_read_line(fyr_stream *stream) {
    fyr_stream_line line = {};
    if (!stream->data) return line;
    u64 readable = stream->size;
    if (readable > 0 && stream->data[readable - 1] == 0) readable--;
    if (stream->read_position >= readable) return line;
    const char *start = stream->data + stream->read_position;
    const char *limit = stream->data + readable;
    const char *brk = (const char *)memchr(start, '\n', (size_t)(limit - start));
    const char *end = brk ? brk : limit;
    stream->read_position = (u64)((brk ? brk + 1 : limit) - stream->data);
    line.start = start;
    line.end = end;
    line.length = (u32)(end - start);
    return line;
}
