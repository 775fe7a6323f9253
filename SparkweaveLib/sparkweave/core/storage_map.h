// Storage maps (values in insertion order, found by a 64-bit key through a
// sorted array of key pairs) and byte streams (growable buffers with a read
// position, also the library's text builder).
#pragma once

#include <cstdarg>
#include <type_traits>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"

// ---------------------------------------------------------------------------
// Storage maps
// ---------------------------------------------------------------------------

// One entry of a map's sorted key array.
struct fyr_storage_map_pair {
    u64 key;
    u32 index;  // index of the value
};

// Values live in `values` in insertion order; `keys` holds one pair per key,
// sorted by key (unsigned). Names become keys through XXH64 with seed 0 and
// are never stored. A zero-filled map is empty. A value moves only when a
// value before it is removed.
//
// Keys from names are computed one-shot, so by-name lookups only read the map
// and may run on several threads at once (as lookups by key may).
struct fyr_storage_map {
    fyr_vector keys;    // fyr_storage_map_pair, sorted by key
    fyr_vector values;  // the values; its element size is the map's value size
    u32 cursor;         // free for walks over all values
    u32 last_index;     // value index the last insert stored to or replaced
};

// The key of a name: XXH64 of its bytes (without terminator), seed 0. A length
// of 0 measures the name up to its terminator.
u64 fyr__storage_map_key(const char *name, u32 length = 0);

// Zero-fills the map and sets its value size and alignment (only needed for
// maps used through the *_sized functions; the typed ones set it themselves).
fyr_storage_map *fyr__storage_map_init(fyr_storage_map *map, u32 value_size, u32 value_alignment);

// Byte-level core: the value size and alignment are passed in.
void *fyr__storage_map_insert_sized(fyr_storage_map *map, u64 key, const void *value, u32 value_size,
                                    u32 value_alignment);
// Null when the key is absent.
void *fyr__storage_map_get_sized(const fyr_storage_map *map, u64 key, u32 value_size);

// Value index of a key, FYR_INVALID_INDEX (-1) when the key is absent.
u32 fyr__storage_map_get_index(const fyr_storage_map *map, u64 key);
u32 fyr__storage_map_get_index_by_name(const fyr_storage_map *map, const char *name, u32 length = 0);
// The first pair whose key is not less than `key` (the end of the pairs when none).
fyr_storage_map_pair *fyr__storage_map_lower_bound(const fyr_storage_map *map, u64 key);
// Removes a key and its value: later values move down one place and the pairs'
// indices are corrected. False (nothing changes) when the key is absent.
bool fyr__storage_map_remove(fyr_storage_map *map, u64 key);
// Calls `free_value` (when given) on every value, then empties the map keeping
// its storage.
typedef void (*fyr_storage_map_value_fn)(void *value);
void fyr__storage_map_clear(fyr_storage_map *map, fyr_storage_map_value_fn free_value = nullptr);
// Frees both arrays; counts and capacities become 0.
void fyr__storage_map_free(fyr_storage_map *map);
inline u32 fyr__storage_map_size(const fyr_storage_map *map) { return map->values.count; }

// Typed operations. T must be trivially copyable.
template <class T> inline T *fyr__storage_map_insert(fyr_storage_map *map, u64 key, const fyr__exactly<T> &value) {
    static_assert(std::is_trivially_copyable_v<T>, "containers copy elements as bytes");
    return (T *)fyr__storage_map_insert_sized(map, key, &value, sizeof(T), alignof(T));
}
// Inserts under the name's key and returns the key.
template <class T>
inline u64 fyr__storage_map_insert_by_name(fyr_storage_map *map, const char *name, const fyr__exactly<T> &value) {
    u64 key = fyr__storage_map_key(name);
    fyr__storage_map_insert<T>(map, key, value);
    return key;
}
// Address of the value under the key; null when the key is absent.
template <class T> inline T *fyr__storage_map_get(const fyr_storage_map *map, u64 key) {
    return (T *)fyr__storage_map_get_sized(map, key, sizeof(T));
}
template <class T> inline T *fyr__storage_map_get_by_name(const fyr_storage_map *map, const char *name) {
    return (T *)fyr__storage_map_get_sized(map, fyr__storage_map_key(name), sizeof(T));
}
// Value by index (in insertion order).
template <class T> inline T *fyr__storage_map_at(const fyr_storage_map *map, u32 index) {
    return (T *)map->values.data + index;
}
// Calls the typed function itself: a call through a pointer cast to another
// function type is undefined.
template <class T> inline void fyr__storage_map_clear(fyr_storage_map *map, void (*free_value)(T *value)) {
    if (free_value) {
        for (u32 i = 0; i < map->values.count; i++)
            free_value((T *)((u8 *)map->values.data + (u64)i * map->values.element_size));
    }
    fyr__storage_map_clear(map, nullptr);
}

// ---------------------------------------------------------------------------
// Byte streams
// ---------------------------------------------------------------------------

#define FYR_STREAM_TAG 0x271F8u

// A growable byte buffer with a read position. Its storage is 16-byte aligned
// and zero-filled beyond the bytes written; when it holds text, the size
// counts the terminating zero.
struct fyr_stream {
    u32 tag;            // FYR_STREAM_TAG for a stream made by fyr__create_stream, else 0
    u64 size;           // bytes in use
    u64 capacity;       // bytes of storage
    u64 read_position;  // offset of the next byte to read
    char *data;
};

// One line of a text stream: [start, end) without the line break. A zeroed
// record (start null) marks the end of the text.
struct fyr_stream_line {
    const char *start;
    const char *end;
    u32 length;
};

// A new empty stream on the heap (tagged, and known to the leak sweep); null
// when out of memory.
fyr_stream *fyr__create_stream();
// Frees a stream made by fyr__create_stream (its data and the record); does
// nothing for a pointer that does not carry the stream tag.
void fyr__free_stream(fyr_stream *stream);
// Frees the data only: size, capacity and read position become 0.
void fyr__stream_free(fyr_stream *stream);
// Capacity at least n (false when out of memory; nothing changes then).
bool fyr__stream_reserve(fyr_stream *stream, u64 n);
// Size n; the read position returns to 0 when the storage had to grow.
bool fyr__stream_resize(fyr_stream *stream, u64 n);
// The stream holds a copy of the n bytes (capacity = n, read position 0).
bool fyr__stream_copy_data(fyr_stream *stream, const void *bytes, u64 n);
bool fyr__stream_copy(fyr_stream *stream, const fyr_stream *source);
// The stream holds the text with its terminator.
bool fyr__stream_set(fyr_stream *stream, const char *text);
// Appends the formatted text and a line break; returns the stream's text
// (null when out of memory).
char *fyr__stream_appendf(fyr_stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Append the formatted text; characters appended, or -1 (nothing changes)
// when it formats to nothing, fails to format or memory runs out.
int fyr__stream_appendf_count(fyr_stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int fyr__stream_appendv(fyr_stream *stream, const char *format, va_list list);
// Copies n bytes from the read position and advances it; false (nothing
// moves) when fewer than n bytes remain.
bool fyr__stream_read(fyr_stream *stream, void *destination, u64 n);
// The next line from the read position; the line break is consumed but not
// part of the line, and a text stream's terminator is never part of a line.
fyr_stream_line fyr__stream_read_line(fyr_stream *stream);
