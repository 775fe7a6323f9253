// Renderer objects: the 32-bit tag in the first word of every renderer object,
// the kind numbers and their names, and the renderer's growable array.
#pragma once

#include "host_memory.h"

// --- Object tags ---

// (kind << 16) | VORN_TAG_MARKER. A check compares the low 16 bits with the
// marker and the kind under the mask 0xFFFF0000. Destroyed images, views, view
// arrays and samplers carry tag 0, so stale pointers to them fail the check.
typedef u32 vorn_object_tag;
#define VORN_TAG_MARKER 0x4E57u
#define VORN_TAG_MARKER_MASK 0xFFFFu
#define VORN_TAG_KIND_MASK 0xFFFF0000u

// Kind numbers (the tag holds kind << 16).
enum vorn_object_kind : u32 {
    VORN_KIND_IMAGE_VIEW_ARRAY = 0x01,
    VORN_KIND_IMAGE = 0x02,
    VORN_KIND_IMGUI_IMAGE = 0x03,
    VORN_KIND_IMAGE_COLLECTION = 0x04,
    VORN_KIND_SAMPLER = 0x05,
    VORN_KIND_LAYER = 0x07,
    VORN_KIND_PIPELINE = 0x08,
    VORN_KIND_PIPELINE_TEMPLATE = 0x09,
    VORN_KIND_SET_LAYOUT = 0x0A,
    VORN_KIND_DESCRIPTOR_SET = 0x0B,
    VORN_KIND_UNIFORM_BUFFER = 0x0D,
    VORN_KIND_BUFFER_ALLOCATOR = 0x0E,
    VORN_KIND_DESCRIPTOR_POOL = 0x0F,
    VORN_KIND_COMPUTE = 0x10,
    VORN_KIND_BUFFER = 0x11,
    VORN_KIND_DEVICE_MEMORY_POOL = 0x12,
    VORN_KIND_TIMER = 0x13,
    VORN_KIND_WINDOW = 0x14,
    VORN_KIND_SHADER = 0x15,
    VORN_KIND_IMGUI = 0x16,
    VORN_KIND_QUEUE = 0x17,
    VORN_KIND_EXECUTION_TIMELINE = 0x18,
    VORN_KIND_FRAME_GRAPH_SEMAPHORES = 0x19,
    VORN_KIND_SWAPCHAIN = 0x1A,
    VORN_KIND_FRAME_GRAPH = 0x1B,
    VORN_KIND_PASS_NODE = 0x1C,
    VORN_KIND_RESOURCE_NODE = 0x1D,
    VORN_KIND_WAVE_SUBMISSION = 0x1E,
    VORN_KIND_DEVICE = 0x20,
    VORN_KIND_APP = 0x21,
    VORN_KIND_VECTOR = 0x22,
    VORN_KIND_BITMAP = 0x23,
    VORN_KIND_RENDER_TARGET_GROUP = 0x24,
    VORN_KIND_SLANG_INFO = 0x25,
    VORN_KIND_RENDER_PASS = 0x26,
    VORN_KIND_MESH = 0x27,
    VORN_KIND_TEXTURE_ASSET = 0x28,
    VORN_KIND_FRAME_GRAPH_BUILDER = 0x29,  // no name
    VORN_KIND_ATLAS_REGION = 0x2A,
    VORN_KIND_IMAGE_VIEW = 0x2B,
    VORN_KIND_CONTEXT = 0x2D,         // no name
    VORN_KIND_DEVICE_BUILDER = 0x2E,  // no name
    VORN_KIND_RESOURCE_STORE = 0x30,  // no name
    VORN_KIND_PIPELINE_LAYOUT = 0x32, // no name
};

constexpr vorn_object_tag vorn__make_tag(u32 kind) { return (kind << 16) | VORN_TAG_MARKER; }
// True when the word at `object` is a renderer tag (of any kind). Inline:
// every call that takes a renderer object checks its tag first.
inline bool vorn__is_renderer_object(const void *object) {
    return object && ((*(const u32 *)object) & VORN_TAG_MARKER_MASK) == VORN_TAG_MARKER;
}
// True when the word at `object` is the tag of `kind` (a kind number). Null fails.
inline bool vorn__has_tag(const void *object, u32 kind) {
    if (!object) return false;
    u32 tag = *(const u32 *)object;
    return (tag & VORN_TAG_MARKER_MASK) == VORN_TAG_MARKER && (tag & VORN_TAG_KIND_MASK) == (kind << 16);
}
// The kind's name for a kind << 16 value; "UNKNOWN" for kinds without one.
const char *vorn__object_kind_name(u32 kind_shifted);

// --- Growable arrays ---

// The caller holds a pointer to the first element (null for an array never
// grown). In front of the elements lies this header, allocated with them from
// a host allocator. Renderer strings use the same arrays with the terminating
// zero counted.
struct vorn_vector_header {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_VECTOR) = 0x224E57
    u32 id;               // the allocator owner's running number when first made; 0 without one
    u32 count;            // elements in use
    u32 capacity;         // elements allocated
};
static_assert(sizeof(vorn_vector_header) == 16, "elements follow a 16-byte header");

// A growable array of T is held as a T pointer; valid when null.
template <class T> using vorn_vector = T *;

inline vorn_vector_header *vorn__vector_header(const void *data) {
    return data ? (vorn_vector_header *)((u8 *)data - sizeof(vorn_vector_header)) : nullptr;
}
inline u32 vorn__vector_count(const void *data) { return data ? vorn__vector_header(data)->count : 0; }
// Empties the array, keeping its memory. Nothing for an absent array.
inline void vorn__vector_clear(void *data) {
    if (data) vorn__vector_header(data)->count = 0;
}
inline u32 vorn__vector_capacity(const void *data) { return data ? vorn__vector_header(data)->capacity : 0; }

// Reallocates the array (header and elements together, one growth retry) to
// exactly `capacity` elements; a new array gets its tag and id, count 0; a
// smaller capacity drops the elements beyond it. 1 on success; on failure 0
// and the array is unchanged. Capacity 0 frees the array.
i32 vorn__vector_set_capacity(vorn_allocator *allocator, void **data, u32 element_size, u32 capacity);
// Makes room for at least `capacity` elements: nothing when there is room,
// otherwise exactly `capacity`. 1 on success, 0 on failure (unchanged).
i32 vorn__vector_reserve(vorn_allocator *allocator, void **data, u32 element_size, u32 capacity);
// Makes room for one more element: a full array grows to count + count / 2, an
// absent one to 8. 1 on success, 0 on failure (unchanged).
i32 vorn__vector_grow(vorn_allocator *allocator, void **data, u32 element_size);
// Appends a copy of `element_size` bytes; the new element's address, or null
// on failure (the array is unchanged).
void *vorn__vector_push(vorn_allocator *allocator, void **data, u32 element_size, const void *element);
// Frees the block that starts at the array's header and sets the holder to null.
void vorn__vector_free(vorn_allocator *allocator, void **data);

// Typed helpers over the functions above.
template <class T> inline T *vorn__vector_push_value(vorn_allocator *allocator, vorn_vector<T> *vector, const T &value) {
    return (T *)vorn__vector_push(allocator, (void **)vector, (u32)sizeof(T), &value);
}
template <class T> inline i32 vorn__vector_reserve_for(vorn_allocator *allocator, vorn_vector<T> *vector, u32 capacity) {
    return vorn__vector_reserve(allocator, (void **)vector, (u32)sizeof(T), capacity);
}
template <class T> inline void vorn__vector_release(vorn_allocator *allocator, vorn_vector<T> *vector) {
    vorn__vector_free(allocator, (void **)vector);
}
// Removes the last element into `out` (when not null); 0 when empty.
template <class T> inline i32 vorn__vector_pop_value(vorn_vector<T> vector, T *out) {
    if (!vorn__vector_count(vector)) return 0;
    vorn_vector_header *header = vorn__vector_header(vector);
    --header->count;
    if (out) *out = vector[header->count];
    return 1;
}
