// Growable vectors, bucket arrays and fixed-size strings.
#include "sparkweave/core/containers.h"

#include <cstdio>
#include <cstdlib>

#include "sparkweave/core/memory.h"

namespace {

// How a vector's storage is taken: typed vectors allocate with the larger of
// the element type's alignment and the record's alignment field and copy on
// growth; untyped vectors with alignment 0 resize their block in place where
// the pool allows.
struct element_layout {
    u32 size;
    u32 alignment;
    // True sends growth through fyr_Reallocate, which takes no alignment; a vector that asks for
    // an alignment therefore has to use a fresh block.
    bool resize_in_place;
};

// The alignment field can only raise the type's own alignment: a field of 16 with a type of 4
// gives 16, and a field of 0 leaves 4.
element_layout typed_layout(const fyr_vector *vector, u32 size, u32 alignment) {
    return {size, vector->alignment > alignment ? vector->alignment : alignment, false};
}

element_layout untyped_layout(const fyr_vector *vector) {
    return {vector->element_size, vector->alignment, vector->alignment == 0};
}

void free_block(void *memory) {
    if (memory) fyr_FreeMemory(fyr__get_allocator(), memory);
}

// Only alignments above 8 take the aligned path; 8 and below, 0 included, rely on what
// fyr__allocate gives.
void *allocate_storage(u64 bytes, u32 alignment) {
    if (alignment > 8) return fyr__allocate_aligned(bytes, alignment);
    return fyr__allocate(bytes);
}

// fyr_Reallocate with the growing wrappers' rule: on failure add a pool and
// try once more.
void *reallocate_storage(void *memory, u64 bytes) {
    void *result = fyr_Reallocate(fyr__get_allocator(), memory, bytes);
    if (!result) {
        fyr__add_memory_pool(bytes);
        // The same block is passed again, so this counts on a failed fyr_Reallocate leaving the
        // old block as it was.
        result = fyr_Reallocate(fyr__get_allocator(), memory, bytes);
    }
    return result;
}

// Grows the capacity to exactly n and never shrinks it; the rounding up is left to
// fyr__vector_grow_capacity in the callers. On failure the vector keeps its old data, count and
// capacity.
bool reserve(fyr_vector *vector, u32 n, element_layout layout) {
    if (vector->capacity >= n) return true;
    // A vector whose element size was never set cannot grow, though a request its capacity already
    // covers has succeeded above.
    if (layout.size == 0) return false;
    u64 bytes = (u64)n * layout.size;
    void *storage;
    if (layout.resize_in_place) {
        storage = reallocate_storage(vector->data, bytes);
        if (!storage) return false;
    } else {
        storage = allocate_storage(bytes, layout.alignment);
        if (!storage) return false;
        // Elements move as raw bytes and no constructor or destructor runs, so element types must
        // bear being copied this way. The old block is freed only after the copy.
        if (vector->count) memcpy(storage, vector->data, (u64)vector->count * layout.size);
        free_block(vector->data);
    }
    vector->data = storage;
    vector->capacity = n;
    return true;
}

// Byte offset of `element` inside the vector's used elements, or -1.
i64 offset_inside(const fyr_vector *vector, const void *element, u32 size) {
    if (!vector->data || !element) return -1;
    uintptr_t begin = (uintptr_t)vector->data;
    uintptr_t at = (uintptr_t)element;
    // The end is excluded and measured by count, not capacity, so an address in the reserved but
    // unused tail counts as outside.
    if (at < begin || at >= begin + (u64)vector->count * size) return -1;
    return (i64)(at - begin);
}

// Makes room for one more element. An element that lives in the vector's own
// storage is followed to its new place.
bool grow_for_one(fyr_vector *vector, const void **element, element_layout layout) {
    if (vector->count < vector->capacity) return true;
    // At the largest count, count + 1 would wrap to 0 and the request would look already met.
    if (vector->count == 0xFFFFFFFFu) return false;
    // The offset has to be taken before reserve, which may free or move the block the element
    // points into.
    i64 offset = offset_inside(vector, *element, layout.size);
    if (!reserve(vector, fyr__vector_grow_capacity(vector->capacity, vector->count + 1), layout)) return false;
    if (offset >= 0) *element = (const u8 *)vector->data + offset;
    return true;
}

// Appends a copy and returns its address, or null with the count unchanged. The address holds only
// until the storage next grows or elements before it are inserted or erased.
void *push_back(fyr_vector *vector, const void *element, element_layout layout) {
    if (layout.size == 0 || !grow_for_one(vector, &element, layout)) return nullptr;
    u8 *slot = (u8 *)vector->data + (u64)vector->count * layout.size;
    memcpy(slot, element, layout.size);
    vector->count++;
    return slot;
}

void *insert(fyr_vector *vector, u32 index, const void *element, element_layout layout) {
    if (layout.size == 0 || !grow_for_one(vector, &element, layout)) return nullptr;
    // An index past the end appends.
    if (index > vector->count) index = vector->count;
    u8 *base = (u8 *)vector->data;
    u8 *slot = base + (u64)index * layout.size;
    // Measured again after growth, because element may now point into the new block, and before
    // the count rises, so only old elements match. Inserting element 2 at index 1 moves it to
    // place 3, and the pointer must follow; an element before the slot stays put. The -1 for an
    // outside element is below every slot offset, so that pointer is left alone.
    i64 offset = offset_inside(vector, element, layout.size);
    memmove(slot + layout.size, slot, (u64)(vector->count - index) * layout.size);
    // An element of this vector at or after the slot has just moved up one place.
    if (offset >= (i64)((u64)index * layout.size)) element = base + offset + layout.size;
    memcpy(slot, element, layout.size);
    vector->count++;
    return slot;
}

// Sets the count without initialising added elements; their bytes are whatever the block held.
// Shrinking changes the count alone and keeps the storage.
bool resize(fyr_vector *vector, u32 n, element_layout layout) {
    if (vector->capacity < n && !reserve(vector, fyr__vector_grow_capacity(vector->capacity, n), layout)) return false;
    vector->count = n;
    return true;
}

bool copy(fyr_vector *vector, const fyr_vector *source, element_layout layout) {
    if (vector == source) return true;
    // With the count at 0, growing has no old elements to carry over in the copying path. It also
    // means that a failed allocation leaves the vector empty, not with its former contents.
    if (vector->data) vector->count = 0;
    if (!resize(vector, source->count, layout)) return false;
    if (source->count) memcpy(vector->data, source->data, (u64)source->count * layout.size);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

u32 fyr__vector_grow_capacity(u32 capacity, u32 needed) {
    // Grows by half, starting from 8: 0, 8, 12, 18, 27. The sum is made in 64 bits so that a large
    // capacity is clamped instead of wrapping. When half is not enough the need itself wins:
    // capacity 8 with 20 needed gives 20, and capacity 1 with 2 needed gives 2.
    u64 grown = capacity == 0 ? 8 : (u64)capacity + capacity / 2;
    if (grown > 0xFFFFFFFFu) grown = 0xFFFFFFFFu;
    return grown > needed ? (u32)grown : needed;
}

fyr_vector *fyr__vector_init(fyr_vector *vector) {
    // This overwrites the data pointer without freeing it, so a vector that owns storage must go
    // through fyr__vector_free first. The element size stays 0, which makes the untyped calls
    // refuse to grow it until a size is set.
    memset(vector, 0, sizeof(*vector));
    return vector;
}

fyr_vector *fyr__vector_init_untyped(fyr_vector *vector, u32 element_size, u32 alignment) {
    memset(vector, 0, sizeof(*vector));
    vector->element_size = element_size;
    vector->alignment = alignment;
    return vector;
}

void fyr__vector_free(fyr_vector *vector) {
    // The element size and alignment are kept, so the vector can be filled again without another
    // init.
    free_block(vector->data);
    vector->data = nullptr;
    vector->count = 0;
    vector->capacity = 0;
}

bool fyr__vector_reserve_sized(fyr_vector *vector, u32 n, u32 element_size, u32 element_alignment) {
    return reserve(vector, n, typed_layout(vector, element_size, element_alignment));
}

void *fyr__vector_push_back_sized(fyr_vector *vector, const void *element, u32 element_size, u32 element_alignment) {
    return push_back(vector, element, typed_layout(vector, element_size, element_alignment));
}

void *fyr__vector_insert_sized(fyr_vector *vector, u32 index, const void *element, u32 element_size,
                               u32 element_alignment) {
    return insert(vector, index, element, typed_layout(vector, element_size, element_alignment));
}

bool fyr__vector_resize_sized(fyr_vector *vector, u32 n, u32 element_size, u32 element_alignment) {
    return resize(vector, n, typed_layout(vector, element_size, element_alignment));
}

bool fyr__vector_copy_sized(fyr_vector *vector, const fyr_vector *source, u32 element_size, u32 element_alignment) {
    return copy(vector, source, typed_layout(vector, element_size, element_alignment));
}

void fyr__vector_erase_sized(fyr_vector *vector, u32 index, u32 element_size) {
    if (index >= vector->count) return;
    u8 *slot = (u8 *)vector->data + (u64)index * element_size;
    // Closes the gap and keeps the order: erasing index 1 of 5 moves the 3 elements behind it down
    // one place. The capacity is unchanged.
    memmove(slot, slot + element_size, (u64)(vector->count - index - 1) * element_size);
    vector->count--;
}

bool fyr__vector_reserve_untyped(fyr_vector *vector, u32 n) { return reserve(vector, n, untyped_layout(vector)); }

void *fyr__vector_push_back_untyped(fyr_vector *vector, const void *element) {
    return push_back(vector, element, untyped_layout(vector));
}

void *fyr__vector_insert_untyped(fyr_vector *vector, void *position, const void *element) {
    // A null position, or a vector without storage, means the front. The position is turned into
    // an index before insert runs, because growth may move the storage it points into; the address
    // just past the last element gives index count and so appends.
    u32 index = 0;
    if (position && vector->data && vector->element_size)
        index = (u32)(((uintptr_t)position - (uintptr_t)vector->data) / vector->element_size);
    return insert(vector, index, element, untyped_layout(vector));
}

bool fyr__vector_resize_untyped(fyr_vector *vector, u32 n) { return resize(vector, n, untyped_layout(vector)); }

bool fyr__vector_copy_untyped(fyr_vector *vector, const fyr_vector *source) {
    // A destination that has no element size yet takes over the source's layout; otherwise its own
    // layout is used for the copy.
    if (vector->element_size == 0) {
        vector->element_size = source->element_size;
        vector->alignment = source->alignment;
    }
    return copy(vector, source, untyped_layout(vector));
}

// ---------------------------------------------------------------------------
// Bucket arrays
// ---------------------------------------------------------------------------

namespace {

// The buckets vector holds pointers to separately allocated buckets, so growing that list moves
// neither the buckets nor their elements. The index is not checked.
fyr_bucket *bucket_at(const fyr_bucket_array *array, u32 index) {
    return ((fyr_bucket **)array->buckets.data)[index];
}

u8 *bucket_slot(fyr_bucket *bucket, u32 slot, u32 element_size) {
    return (u8 *)bucket->elements.data + (u64)slot * element_size;
}

void free_bucket(fyr_bucket *bucket) {
    // The elements' storage goes first, since its address is read from the bucket itself.
    free_block(bucket->elements.data);
    free_block(bucket);
}

// Holds a copy of an element while the array moves its elements around: the
// element handed in may be one of them.
struct element_copy {
    alignas(16) u8 local[256];
    // Points at local for up to 256 bytes and at an allocated block above that. It has no value
    // until take runs, and the destructor reads it, so take must be called on every element_copy.
    u8 *bytes;
    bool take(const void *element, u32 size) {
        bytes = size <= sizeof(local) ? local : (u8 *)fyr__allocate(size);
        if (!bytes) return false;
        memcpy(bytes, element, size);
        return true;
    }
    ~element_copy() {
        if (bytes && bytes != local) free_block(bytes);
    }
};

}  // namespace

fyr_bucket_array *fyr__bucket_array_init(fyr_bucket_array *array, u32 bucket_capacity) {
    memset(array, 0, sizeof(*array));
    // The per-bucket size must stay fixed while the array holds elements, because indices are
    // turned into bucket and slot by dividing by it. With 0 the insert and push calls return null.
    array->bucket_capacity = bucket_capacity;
    return array;
}

fyr_bucket *fyr__bucket_create_sized(u32 bucket_capacity, u32 element_size, u32 element_alignment) {
    fyr_bucket *bucket = (fyr_bucket *)fyr__allocate(sizeof(fyr_bucket));
    if (!bucket) return nullptr;
    memset(bucket, 0, sizeof(*bucket));
    bucket->elements.element_size = element_size;
    // The whole bucket is reserved at once, so later pushes up to bucket_capacity do not move the
    // elements already in it.
    if (bucket_capacity && !fyr__vector_reserve_sized(&bucket->elements, bucket_capacity, element_size,
                                                      element_alignment)) {
        free_block(bucket);
        return nullptr;
    }
    return bucket;
}

void *fyr__bucket_array_push_back_sized(fyr_bucket_array *array, const void *element, u32 element_size,
                                        u32 element_alignment) {
    u32 per_bucket = array->bucket_capacity;
    if (per_bucket == 0 || element_size == 0) return nullptr;
    // The capacity is the number of buckets times per_bucket, so equality means that no bucket has
    // room, as with an empty array. A spare empty bucket left by fyr__bucket_array_trim is used
    // before a new one is made.
    if (array->count == array->capacity) {
        fyr_bucket *bucket = fyr__bucket_create_sized(per_bucket, element_size, element_alignment);
        if (!bucket) return nullptr;
        if (!fyr__vector_push_back<fyr_bucket *>(&array->buckets, bucket)) {
            // The list did not take the pointer, so the bucket would have no owner if it were not
            // freed here.
            free_bucket(bucket);
            return nullptr;
        }
        array->capacity += per_bucket;
    }
    // Buckets fill in order, each full before the next is used: with 4 per bucket and a count of
    // 6, the new element goes to bucket 1, behind the two already there.
    fyr_bucket *bucket = bucket_at(array, array->count / per_bucket);
    void *slot = fyr__vector_push_back_sized(&bucket->elements, element, element_size, element_alignment);
    if (!slot) return nullptr;
    array->count++;
    return slot;
}

void *fyr__bucket_array_insert_sized(fyr_bucket_array *array, u32 index, const void *element, u32 element_size,
                                     u32 element_alignment) {
    u32 per_bucket = array->bucket_capacity;
    if (per_bucket == 0 || element_size == 0) return nullptr;
    if (index >= array->count) return fyr__bucket_array_push_back_sized(array, element, element_size, element_alignment);

    element_copy value;
    if (!value.take(element, element_size)) return nullptr;

    u32 first = index / per_bucket;
    u32 position = index % per_bucket;
    fyr_bucket *target = bucket_at(array, first);
    // Only the last bucket in use can have room here, since index is below count, so nothing has
    // to be carried on.
    if (target->elements.count < per_bucket) {
        void *slot = fyr__vector_insert_sized(&target->elements, position, value.bytes, element_size, element_alignment);
        if (slot) array->count++;
        return slot;
    }

    // The target bucket is full: its last element is carried into the next
    // bucket, whose last is carried on, up to the first bucket that has room
    // (or a new bucket). Working back from that bucket, each full bucket
    // gives its last element away before taking the carry at its front.
    u32 bucket_count = array->buckets.count;
    u32 open = first + 1;
    while (open < bucket_count && bucket_at(array, open)->elements.count >= per_bucket) open++;
    fyr_bucket *before_open = bucket_at(array, open - 1);
    // This stays valid through the next step, which writes to a later bucket or a new one. That
    // step is the only one that can fail and it comes before any shifting, so a null return leaves
    // the existing elements in place.
    const u8 *carry = bucket_slot(before_open, per_bucket - 1, element_size);
    if (open < bucket_count) {
        if (!fyr__vector_insert_sized(&bucket_at(array, open)->elements, 0, carry, element_size, element_alignment))
            return nullptr;
        array->count++;
    } else {
        // push_back adds the bucket and counts the new element.
        if (!fyr__bucket_array_push_back_sized(array, carry, element_size, element_alignment)) return nullptr;
    }
    // Going backwards, each bucket reads its neighbour's last element before that neighbour is
    // shifted. With 4 per bucket, elements 0 to 7 and X inserted at index 1: 7 has gone to bucket
    // 2, bucket 1 becomes 3 4 5 6, and bucket 0 then becomes 0 X 1 2. These buckets stay full, so
    // their counts do not change.
    for (u32 k = open - 1; k > first; k--) {
        fyr_bucket *bucket = bucket_at(array, k);
        u8 *base = bucket_slot(bucket, 0, element_size);
        memmove(base + element_size, base, (u64)(per_bucket - 1) * element_size);
        memcpy(base, bucket_slot(bucket_at(array, k - 1), per_bucket - 1, element_size), element_size);
    }
    u8 *slot = bucket_slot(target, position, element_size);
    // The last element is overwritten here; the next bucket already holds its copy.
    memmove(slot + element_size, slot, (u64)(per_bucket - 1 - position) * element_size);
    memcpy(slot, value.bytes, element_size);
    return slot;
}

void fyr__bucket_array_erase_sized(fyr_bucket_array *array, const void *address, u32 element_size,
                                   u32 element_alignment) {
    u32 per_bucket = array->bucket_capacity;
    if (per_bucket == 0 || element_size == 0) return;
    u32 found = 0xFFFFFFFFu;
    u32 position = 0;
    for (u32 k = 0; k < array->buckets.count; k++) {
        fyr_bucket *bucket = bucket_at(array, k);
        if (!bucket->elements.data) continue;
        uintptr_t begin = (uintptr_t)bucket->elements.data;
        uintptr_t at = (uintptr_t)address;
        // The bucket is found by address range, one bucket after another; the division below gives
        // the element's place within it.
        if (at >= begin && at < begin + (u64)bucket->elements.count * element_size) {
            found = k;
            position = (u32)((at - begin) / element_size);
            break;
        }
    }
    if (found == 0xFFFFFFFFu) return;  // not an element of this array

    fyr__vector_erase_sized(&bucket_at(array, found)->elements, position, element_size);
    array->count--;
    // The following buckets close the gap: each gives its first element to the
    // end of the bucket before it.
    for (u32 k = found; k < array->count / per_bucket && k + 1 < array->buckets.count; k++) {
        // The count is already lowered, so the loop stops at the bucket where the array now ends.
        // With 4 per bucket and sizes 4 4 2, erasing from bucket 0 leaves a count of 9; k runs
        // over 0 and 1 and the sizes become 4 4 1. The first element must be copied back before it
        // is erased, because erasing moves the others over it.
        fyr_bucket *next = bucket_at(array, k + 1);
        if (!fyr__vector_push_back_sized(&bucket_at(array, k)->elements, next->elements.data, element_size,
                                         element_alignment))
            break;
        fyr__vector_erase_sized(&next->elements, 0, element_size);
    }
    fyr__bucket_array_trim(array);
}

void fyr__bucket_array_trim(fyr_bucket_array *array) {
    u32 per_bucket = array->bucket_capacity;
    if (per_bucket == 0) return;
    u32 bucket_count = array->buckets.count;
    // Keeps the bucket where the next push lands, even if empty: with 4 per bucket, a count of 8
    // keeps up to 3 buckets and a count of 7 keeps 2. An empty array keeps none.
    u32 kept = array->count ? array->count / per_bucket + 1 : 0;
    if (kept > bucket_count) kept = bucket_count;
    for (u32 k = kept; k < bucket_count; k++) {
        free_bucket(bucket_at(array, k));
        array->capacity -= per_bucket;
    }
    // Bucket counts are worked out again from the array's count, so lowering that count and then
    // trimming is enough to shorten the array. A count of 6 with 4 per bucket gives 4 and 2.
    for (u32 k = 0; k < kept; k++) {
        fyr_bucket *bucket = bucket_at(array, k);
        u64 first = (u64)k * per_bucket;
        u64 in_bucket = array->count > first ? array->count - first : 0;
        if (in_bucket > per_bucket) in_bucket = per_bucket;
        // A bucket's count may not exceed the storage it really has.
        if (in_bucket > bucket->elements.capacity) in_bucket = bucket->elements.capacity;
        bucket->elements.count = (u32)in_bucket;
    }
    array->buckets.count = kept;
}

void fyr__bucket_array_free(fyr_bucket_array *array) {
    // The buckets go before the list that holds their addresses. bucket_capacity is kept, so the
    // array can be used again.
    for (u32 k = 0; k < array->buckets.count; k++) free_bucket(bucket_at(array, k));
    fyr__vector_free(&array->buckets);
    array->count = 0;
    array->capacity = 0;
}

void fyr__bucket_array_clear(fyr_bucket_array *array) {
    // A count of 0 makes the trim free every bucket; only the storage of the pointer list remains.
    array->count = 0;
    fyr__bucket_array_trim(array);
}

// ---------------------------------------------------------------------------
// Fixed-size strings
// ---------------------------------------------------------------------------

int fyr__vsnprintf(char *buffer, size_t size, const char *format, va_list list) {
    // A null buffer asks for the length the text would need, without the terminating zero.
    if (!buffer) return vsnprintf(nullptr, 0, format, list);
    if (size == 0) return 0;
    int result = vsnprintf(buffer, size, format, list);
    if (result < 0) {
        buffer[0] = 0;
        return -1;
    }
    // vsnprintf reports the untruncated length; this gives what was stored instead. A text of 40
    // characters in a buffer of 32 returns 31.
    if ((size_t)result >= size) return (int)(size - 1);
    return result;
}

int fyr__snprintf(char *buffer, size_t size, const char *format, ...) {
    va_list list;
    va_start(list, format);
    int result = fyr__vsnprintf(buffer, size, format, list);
    va_end(list);
    return result;
}

void fyr__str_init_sized(char *data, u32 *length, u32 capacity, const char *text) {
    // The buffer is cleared before text is read, so text must not point into data.
    memset(data, 0, capacity);
    fyr__str_set_sized(data, length, capacity, text);
}

void fyr__str_set_sized(char *data, u32 *length, u32 capacity, const char *text) {
    if (!text) text = "";
    // The capacity must be at least 1. One byte is held back for the terminating zero, and longer
    // text is cut. The stored length counts that zero: "abc" gives 4, and null or empty text gives
    // 1.
    size_t n = strnlen(text, capacity - 1);
    // memmove allows text to be a part of this same string.
    memmove(data, text, n);
    data[n] = 0;
    *length = (u32)n + 1;
}

int fyr__str_setv_sized(char *data, u32 *length, u32 capacity, const char *format, va_list list) {
    *length = 0;
    // The old text is gone before formatting starts, so no argument may point into this string.
    memset(data, 0, capacity);
    va_list measure;
    // Measuring uses up a va_list, so it works on a copy and leaves list for the real formatting.
    va_copy(measure, list);
    int needed = fyr__vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty result or a format error leaves the cleared buffer and a length of 0, not the 1
    // that fyr__str_set_sized stores for empty text.
    if (needed <= 0) return needed;
    int written = fyr__vsnprintf(data, capacity, format, list);
    if (written < 0) return -1;
    *length = (u32)written + 1;
    // Returns the length with the terminating zero, unlike the append below: formatting 42 returns
    // 3.
    return (int)*length;
}

int fyr__str_appendv_sized(char *data, u32 *length, u32 capacity, const char *format, va_list list) {
    va_list measure;
    va_copy(measure, list);
    int needed = fyr__vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) return needed;
    // Writing starts on the old terminating zero; lengths 0 and 1 both mean an empty string and
    // start at 0. Appending "ab" to "42", whose length is 3, starts at 2, returns 2 and leaves a
    // length of 5.
    u32 start = *length ? *length - 1 : 0;
    // Keeps at least one byte of room. A full string of capacity 32 starts at 31, gets only its
    // zero written again, returns 0 and keeps its length of 32.
    if (start > capacity - 1) start = capacity - 1;
    int written = fyr__vsnprintf(data + start, capacity - start, format, list);
    if (written < 0) return -1;
    *length = start + (u32)written + 1;
    return written;
}

// The capacity comes from sizeof(s->data), so data must be an array inside TYPE; a pointer there
// would give the pointer's size.
#define FYR__STR_DEFINE(TYPE)                                                       \
    int fyr__str_setf(TYPE *s, const char *format, ...) {                           \
        va_list list;                                                               \
        va_start(list, format);                                                     \
        int result = fyr__str_setv_sized(s->data, &s->length, sizeof(s->data), format, list); \
        va_end(list);                                                               \
        return result;                                                              \
    }                                                                               \
    int fyr__str_appendf(TYPE *s, const char *format, ...) {                        \
        va_list list;                                                               \
        va_start(list, format);                                                     \
        int result = fyr__str_appendv_sized(s->data, &s->length, sizeof(s->data), format, list); \
        va_end(list);                                                               \
        return result;                                                              \
    }

// The pairs are overloads told apart by the string type, so another size needs its own line here.
FYR__STR_DEFINE(fyr_str32)
FYR__STR_DEFINE(fyr_str64)
FYR__STR_DEFINE(fyr_str256)
FYR__STR_DEFINE(fyr_str512)
