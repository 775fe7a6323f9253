// Growable vectors, bucket arrays and fixed-size strings.
//
// All containers are plain records that are valid when zero-filled and take
// their storage from the library's memory pool. Elements are copied as bytes;
// no constructor or destructor ever runs on them.
//
// Each container has one untyped core that works on bytes (element size and
// alignment passed in), and thin typed templates on top. The typed templates
// carry the operation names and always need the element type spelt out
// (`fyr__vector_push_back<fyr_graph>(&v, g)`): the type is never deduced from
// the arguments, so a pointer can never be pushed where its pointee was meant.
//
// Operations that allocate report failure: a null address or false, with the
// container left as it was.
#pragma once

#include <cstdarg>
#include <cstring>
#include <type_traits>

#include "sparkweave/core/platform.h"

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

// A growable array of one element type.
struct fyr_vector {
    u32 count;         // elements in use
    u32 capacity;      // elements the storage can hold
    u32 element_size;  // element size of an untyped vector (typed operations keep it up to date)
    u32 alignment;     // alignment the storage must have; 0 to 8 mean the pool's ordinary 8
    void *data;        // storage; null while the capacity is 0
};

// Capacity after growing from `capacity` to hold at least `needed` elements:
// 0 grows to 8, then by half (8, 12, 18, 27, ...), never below `needed`.
u32 fyr__vector_grow_capacity(u32 capacity, u32 needed);

// Zero-fills the record (an empty vector) and returns it.
fyr_vector *fyr__vector_init(fyr_vector *vector);
// An empty untyped vector of the given element size and storage alignment.
fyr_vector *fyr__vector_init_untyped(fyr_vector *vector, u32 element_size, u32 alignment);
// Frees the storage; count, capacity and data become 0/null (element size and
// alignment stay).
void fyr__vector_free(fyr_vector *vector);

// Byte-level core. `element_alignment` is the element type's natural
// alignment; the storage is aligned to the larger of it and the vector's
// alignment field (taken with the aligned allocator above 8).
bool fyr__vector_reserve_sized(fyr_vector *vector, u32 n, u32 element_size, u32 element_alignment);
// `element` may point into the vector's own storage.
void *fyr__vector_push_back_sized(fyr_vector *vector, const void *element, u32 element_size, u32 element_alignment);
// Inserts before element `index` (an index at or past the end appends).
// `element` may point into the vector's own storage.
void *fyr__vector_insert_sized(fyr_vector *vector, u32 index, const void *element, u32 element_size,
                               u32 element_alignment);
bool fyr__vector_resize_sized(fyr_vector *vector, u32 n, u32 element_size, u32 element_alignment);
bool fyr__vector_copy_sized(fyr_vector *vector, const fyr_vector *source, u32 element_size, u32 element_alignment);
// Removes element `index`, moving the later ones down (keeps the order).
void fyr__vector_erase_sized(fyr_vector *vector, u32 index, u32 element_size);

// Untyped vectors: the element size and alignment come from the record. With
// a non-zero alignment the storage is taken aligned and copied on growth; with
// alignment 0 it is resized in place where the pool allows. A vector whose
// element size is 0 refuses to grow.
bool fyr__vector_reserve_untyped(fyr_vector *vector, u32 n);
void *fyr__vector_push_back_untyped(fyr_vector *vector, const void *element);
void *fyr__vector_insert_untyped(fyr_vector *vector, void *position, const void *element);
bool fyr__vector_resize_untyped(fyr_vector *vector, u32 n);
// Takes the source's element size and alignment when this vector has none.
bool fyr__vector_copy_untyped(fyr_vector *vector, const fyr_vector *source);
inline void *fyr__vector_at_untyped(const fyr_vector *vector, u32 index) {
    return (u8 *)vector->data + (u64)index * vector->element_size;
}

// Typed operations. T must be trivially copyable.
template <class T> using fyr__exactly = std::type_identity_t<T>;

template <class T> inline void fyr__vector_set_type(fyr_vector *vector) {
    static_assert(std::is_trivially_copyable_v<T>, "containers copy elements as bytes");
    vector->element_size = (u32)sizeof(T);
}
template <class T> inline bool fyr__vector_reserve(fyr_vector *vector, u32 n) {
    fyr__vector_set_type<T>(vector);
    return fyr__vector_reserve_sized(vector, n, sizeof(T), alignof(T));
}
template <class T> inline T *fyr__vector_push_back(fyr_vector *vector, const fyr__exactly<T> &element) {
    fyr__vector_set_type<T>(vector);
    return (T *)fyr__vector_push_back_sized(vector, &element, sizeof(T), alignof(T));
}
template <class T> inline T *fyr__vector_push(fyr_vector *vector, const fyr__exactly<T> &element) {
    return fyr__vector_push_back<T>(vector, element);
}
// `position` is an element address of the storage as it is before the call
// (the end address, or null on an empty vector, appends).
template <class T>
inline T *fyr__vector_insert(fyr_vector *vector, const fyr__exactly<T> *position, const fyr__exactly<T> &element) {
    fyr__vector_set_type<T>(vector);
    u32 index = position && vector->data ? (u32)(position - (const T *)vector->data) : 0;
    return (T *)fyr__vector_insert_sized(vector, index, &element, sizeof(T), alignof(T));
}
template <class T> inline T *fyr__vector_insert_at(fyr_vector *vector, u32 index, const fyr__exactly<T> &element) {
    fyr__vector_set_type<T>(vector);
    return (T *)fyr__vector_insert_sized(vector, index, &element, sizeof(T), alignof(T));
}
template <class T> inline bool fyr__vector_resize(fyr_vector *vector, u32 n) {
    fyr__vector_set_type<T>(vector);
    return fyr__vector_resize_sized(vector, n, sizeof(T), alignof(T));
}
template <class T> inline bool fyr__vector_copy(fyr_vector *vector, const fyr_vector *source) {
    fyr__vector_set_type<T>(vector);
    return fyr__vector_copy_sized(vector, source, sizeof(T), alignof(T));
}
template <class T> inline void fyr__vector_erase(fyr_vector *vector, u32 index) {
    fyr__vector_erase_sized(vector, index, sizeof(T));
}
template <class T> inline T *fyr__vector_data(const fyr_vector *vector) { return (T *)vector->data; }
template <class T> inline T *fyr__vector_at(const fyr_vector *vector, u32 index) {
    return (T *)vector->data + index;
}
// Last element (the vector must not be empty).
template <class T> inline T *fyr__vector_back(const fyr_vector *vector) {
    return (T *)vector->data + (vector->count - 1);
}
inline void fyr__vector_clear(fyr_vector *vector) { vector->count = 0; }

// ---------------------------------------------------------------------------
// Bucket arrays
// ---------------------------------------------------------------------------

// A separately allocated block of elements; its vector is created with the
// array's bucket capacity.
struct fyr_bucket {
    fyr_vector elements;
};

// An array kept in buckets of a fixed element count, so that appending never
// moves an element. Element i lives in bucket i / bucket_capacity at slot
// i % bucket_capacity; every bucket but the last is full.
struct fyr_bucket_array {
    u32 count;            // elements in all buckets
    u32 capacity;         // buckets x bucket capacity
    u32 bucket_capacity;  // elements per bucket (0 until set up: such an array refuses to grow)
    fyr_vector buckets;   // fyr_bucket pointers
};

// Zero-fills the record and sets its bucket capacity.
fyr_bucket_array *fyr__bucket_array_init(fyr_bucket_array *array, u32 bucket_capacity);
// A new empty bucket with storage for `bucket_capacity` elements (none for 0);
// null when out of memory.
fyr_bucket *fyr__bucket_create_sized(u32 bucket_capacity, u32 element_size, u32 element_alignment);
void *fyr__bucket_array_push_back_sized(fyr_bucket_array *array, const void *element, u32 element_size,
                                        u32 element_alignment);
// Inserts before element `index` (at or past the end appends), carrying the
// last element of each full bucket to the front of the next.
void *fyr__bucket_array_insert_sized(fyr_bucket_array *array, u32 index, const void *element, u32 element_size,
                                     u32 element_alignment);
// Erases the element at `address` (which must belong to the array); the later
// elements move down one place and surplus buckets are freed.
void fyr__bucket_array_erase_sized(fyr_bucket_array *array, const void *address, u32 element_size,
                                   u32 element_alignment);
// Settles the buckets after the element count was lowered: keeps count /
// bucket capacity + 1 buckets (none for count 0), frees the rest, and sets
// each kept bucket's element count from the array's count.
void fyr__bucket_array_trim(fyr_bucket_array *array);
// Frees every bucket (storage and record) and the bucket list; count and
// capacity become 0, the bucket capacity stays.
void fyr__bucket_array_free(fyr_bucket_array *array);
// Empties the array: count 0, every bucket freed (as a trim to 0).
void fyr__bucket_array_clear(fyr_bucket_array *array);

inline void *fyr__bucket_array_at_sized(const fyr_bucket_array *array, u32 index, u32 element_size) {
    fyr_bucket *bucket = ((fyr_bucket **)array->buckets.data)[index / array->bucket_capacity];
    return (u8 *)bucket->elements.data + (u64)(index % array->bucket_capacity) * element_size;
}

template <class T> inline fyr_bucket *fyr__bucket_create(u32 bucket_capacity) {
    static_assert(std::is_trivially_copyable_v<T>, "containers copy elements as bytes");
    return fyr__bucket_create_sized(bucket_capacity, sizeof(T), alignof(T));
}
template <class T> inline T *fyr__bucket_array_push_back(fyr_bucket_array *array, const fyr__exactly<T> &element) {
    static_assert(std::is_trivially_copyable_v<T>, "containers copy elements as bytes");
    return (T *)fyr__bucket_array_push_back_sized(array, &element, sizeof(T), alignof(T));
}
template <class T>
inline T *fyr__bucket_array_insert(fyr_bucket_array *array, u32 index, const fyr__exactly<T> &element) {
    static_assert(std::is_trivially_copyable_v<T>, "containers copy elements as bytes");
    return (T *)fyr__bucket_array_insert_sized(array, index, &element, sizeof(T), alignof(T));
}
template <class T> inline void fyr__bucket_array_erase(fyr_bucket_array *array, const fyr__exactly<T> *address) {
    fyr__bucket_array_erase_sized(array, address, sizeof(T), alignof(T));
}
template <class T> inline T *fyr__bucket_array_at(const fyr_bucket_array *array, u32 index) {
    return (T *)fyr__bucket_array_at_sized(array, index, sizeof(T));
}

// ---------------------------------------------------------------------------
// Fixed-size strings
// ---------------------------------------------------------------------------

// A character array followed by the stored length, which counts the
// terminating zero ("abc" has length 4). Length 0 (zero-filled) and length 1
// (set to "") are both empty. A string holds at most its size - 1 characters;
// longer text is cut.
struct fyr_str32 {
    char data[32];
    u32 length;
};
struct fyr_str64 {
    char data[64];
    u32 length;
};
struct fyr_str256 {
    char data[256];
    u32 length;
};
struct fyr_str512 {
    char data[512];
    u32 length;
};

// printf into `buffer` of `size` bytes. With a null buffer: the characters the
// text needs, -1 on a formatting error. With a buffer: writes at most size - 1
// characters, always terminates, and returns the characters written (size - 1
// when the text was cut); -1 with an empty buffer on a formatting error.
int fyr__vsnprintf(char *buffer, size_t size, const char *format, va_list list);
int fyr__snprintf(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Byte-level cores over a string's characters (`capacity` bytes) and length.
void fyr__str_init_sized(char *data, u32 *length, u32 capacity, const char *text);
void fyr__str_set_sized(char *data, u32 *length, u32 capacity, const char *text);
int fyr__str_setv_sized(char *data, u32 *length, u32 capacity, const char *format, va_list list);
int fyr__str_appendv_sized(char *data, u32 *length, u32 capacity, const char *format, va_list list);

#define FYR__STR_DECLARE(TYPE)                                                                           \
    inline TYPE *fyr__str_init(TYPE *s, const char *text) {                                              \
        fyr__str_init_sized(s->data, &s->length, sizeof(s->data), text);                                 \
        return s;                                                                                        \
    }                                                                                                    \
    inline void fyr__str_set(TYPE *s, const char *text) {                                                \
        fyr__str_set_sized(s->data, &s->length, sizeof(s->data), text);                                  \
    }                                                                                                    \
    inline int fyr__str_setv(TYPE *s, const char *format, va_list list) {                                \
        return fyr__str_setv_sized(s->data, &s->length, sizeof(s->data), format, list);                  \
    }                                                                                                    \
    inline int fyr__str_appendv(TYPE *s, const char *format, va_list list) {                             \
        return fyr__str_appendv_sized(s->data, &s->length, sizeof(s->data), format, list);               \
    }                                                                                                    \
    int fyr__str_setf(TYPE *s, const char *format, ...) __attribute__((format(printf, 2, 3)));           \
    int fyr__str_appendf(TYPE *s, const char *format, ...) __attribute__((format(printf, 2, 3)));        \
    /* Characters before the terminator (0 for an empty string). */                                      \
    inline u32 fyr__str_text_length(const TYPE *s) { return s->length > 0 ? s->length - 1 : 0; }

FYR__STR_DECLARE(fyr_str32)
FYR__STR_DECLARE(fyr_str64)
FYR__STR_DECLARE(fyr_str256)
FYR__STR_DECLARE(fyr_str512)
#undef FYR__STR_DECLARE
