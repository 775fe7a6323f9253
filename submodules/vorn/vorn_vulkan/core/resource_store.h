// Resource stores and handles. Objects that the application names by handle
// (images, views, samplers, shaders, compute objects, uniform buffers, layers)
// live in stores: chunked slot arrays with a generation per slot, a stack of
// released slots and a live bitmap, guarded by one mutex per store. A handle
// (slot value and store) resolves to its object only while that object is
// alive; a handle to a released or reused slot resolves to null.
//
// Creating a store-held object: vorn__add_store_resource reserves a slot ->
// vorn__get_store_resource_unchecked reaches it -> fill the record (tag, its
// own handle value and store, contents) -> create back-end parts -> on success
// vorn__activate_store_resource and return the handle; on failure destroy what
// was made, vorn__remove_store_resource, set the tag to 0 and return an empty
// handle.
#pragma once

#include "objects.h"

// Elements per chunk and chunk alignment of every store.
#define VORN_STORE_CHUNK_ELEMENTS 32u
#define VORN_STORE_CHUNK_ALIGNMENT 16u
// Generations live in bits 32..55 of a handle value; a slot handed out this
// many times is retired instead of wrapping.
#define VORN_GENERATION_MASK 0xFFFFFFu
#define VORN_MAXIMUM_GENERATION 0xFFFFFFu

// Slot storage: elements never move once placed, because the array grows by
// whole chunks. Element i lives at chunks[i / per_chunk] + (i % per_chunk) x
// element_size.
struct vorn_bucket_array {
    vorn_vector<u8 *> chunks;
    vorn_allocator *allocator;
    u32 per_chunk;
    u32 count;  // elements placed so far (slots ever made)
    u32 element_size;
    u32 alignment;
};

struct vorn_resource_store {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_RESOURCE_STORE)
    vorn_bucket_array slots;
    u32 held_kind;  // kind << 16 of the objects it holds
    // Current generation of each slot (bits 0..23). Bit 31 marks a slot that
    // was released (on the free stack, or retired) until it is handed out again.
    vorn_vector<u32> generations;
    vorn_vector<u32> free_indices;  // released slots, used as a stack
    vorn_vector<u64> live;          // bit i % 64 of word i / 64 for slot i
    void *owner;                    // the device or context that embeds the store
    vorn_mutex lock;
};

// A renderer object's name: bits 0..31 of the value the slot index, bits
// 32..55 the slot's generation when the handle was made. All zero is the empty
// handle.
struct vorn_handle {
    u64 value;
    vorn_resource_store *store;
};
static_assert(sizeof(vorn_handle) == 16, "a handle is two words");

#define VORN_STORE_RELEASED_BIT 0x80000000u

inline u32 vorn__handle_index(u64 value) { return (u32)value; }
inline u32 vorn__handle_generation(u64 value) { return (u32)(value >> 32) & VORN_GENERATION_MASK; }

// Sets up a store holding objects of `held_kind` (a kind number) of
// `element_size` bytes, taking chunks and arrays from `allocator`.
void vorn__init_resource_store(vorn_resource_store *store, vorn_allocator *allocator, u32 held_kind,
                               u32 element_size, void *owner);
// Reserves a slot and returns (generation << 32) | index, or 0 when no slot
// can be had (no memory). The slot is not live until activated.
u64 vorn__add_store_resource(vorn_resource_store *store);
// vorn__add_store_resource (the slot's value in *value) with the slot's
// record zero-filled: a reused slot still holds its last object. Null when no
// slot can be had.
void *vorn__new_store_record(vorn_resource_store *store, u64 *value);
// Makes a reserved slot live.
void vorn__activate_store_resource(vorn_resource_store *store, u32 index);
// The object when the handle value is current and its slot live; else null.
void *vorn__get_store_resource(vorn_resource_store *store, u64 value);
// The object when the generation matches a slot that is reserved or live
// (creators reach the slot they have just reserved); else null.
void *vorn__get_store_resource_unchecked(vorn_resource_store *store, u64 value);
// Releases a reserved or live slot; releasing a released slot does nothing.
void vorn__remove_store_resource(vorn_resource_store *store, u32 index);
// Destroys the store and all its memory (its objects must be destroyed already).
void vorn__free_resource_store(vorn_resource_store *store);
// Places one more element; its address, or null when no chunk can be had
// (nothing changes then).
void *vorn__bucket_array_add(vorn_bucket_array *array);
// Element `index` (below the count).
inline void *vorn__bucket_array_at(const vorn_bucket_array *array, u32 index) {
    return array->chunks[index / array->per_chunk] + (u64)(index % array->per_chunk) * array->element_size;
}
// Live slots of the store (takes the lock).
u32 vorn__store_live_count(vorn_resource_store *store);

// The object behind a handle, or null for a null, empty or stale handle.
void *vorn_GetByHandle(const vorn_handle *handle);
