// The global bindless descriptor set: every shader reaches its textures,
// samplers, storage buffers, storage images and uniform buffers through one
// set that the device makes at creation, bound as set 0 of the default
// pipeline layout. A resource becomes visible to shaders by taking a free
// index in the binding of its type and writing its descriptor there. A
// released image index is pointed back at a default image at once, so a stale
// index in a shader reads a harmless default.
//
// Threads: indices may be acquired and released (at once or deferred) on any
// thread.
#pragma once

#include "descriptors.h"

struct vorn_image;
struct vorn_image_view;
struct vorn_sampler;
struct vorn_buffer;
struct vorn_layer;
struct vorn_descriptor_set;

// Bindings of the global set.
#define VORN_GLOBAL_SAMPLERS 0u
#define VORN_GLOBAL_TEXTURES 1u
#define VORN_GLOBAL_CUBE_TEXTURES 2u
#define VORN_GLOBAL_TEXTURE_ARRAYS 3u
#define VORN_GLOBAL_SAMPLED_IMAGES 4u
#define VORN_GLOBAL_STORAGE_BUFFERS 5u
#define VORN_GLOBAL_STORAGE_IMAGES 6u
#define VORN_GLOBAL_UNIFORM_BUFFERS 7u
#define VORN_GLOBAL_CUBE_ARRAY_TEXTURES 8u
#define VORN_GLOBAL_BINDING_COUNT 9u

// Further indices of one image (per-mip indices of frame graphs): a mask of
// the bindings used and, per binding, the indices. Whoever fills a list sets
// the binding's bit and grows the list from the device's allocator; the
// indices are given back and the lists freed when the image goes.
struct vorn_image_index_record {
    u32 mask;
    vorn_vector<u32> indices[VORN_GLOBAL_BINDING_COUNT];
};

// --- Generic ---

// Takes an index of the binding without writing a descriptor.
u32 vorn__acquire_bindless_index(vorn_set_layout *layout, u32 binding);
// Gives an index back (VORN_NO_BINDLESS_INDEX is ignored; a second release
// does nothing). On the device's global layout, an index of a binding that
// has a default image is first pointed at that default, before another
// thread can take the index again.
void vorn__release_bindless_index(vorn_set_layout *layout, u32 binding, u32 index);

// --- Typed: take an index and write the descriptor into `set` ---

u32 vorn__acquire_bindless_image_index(vorn_device *device, vorn_image *image, vorn_image_view *view,
                                       vorn_set_layout *layout, vorn_descriptor_set *set, u32 binding, u32 type);
u32 vorn__acquire_bindless_sampler_index(vorn_device *device, vorn_sampler *sampler, vorn_set_layout *layout,
                                         vorn_descriptor_set *set, u32 binding);
u32 vorn__acquire_bindless_storage_buffer_index(vorn_device *device, vorn_buffer *buffer, vorn_set_layout *layout,
                                                vorn_descriptor_set *set, u32 binding);
u32 vorn__acquire_bindless_uniform_buffer_index(vorn_device *device, vorn_buffer *buffer, vorn_set_layout *layout,
                                                vorn_descriptor_set *set, u32 binding);

// --- On the device's global set ---

u32 vorn_AcquireSampledImageIndex(vorn_device *device, vorn_handle image, u32 binding);
u32 vorn_AcquireStorageImageIndex(vorn_device *device, vorn_handle image, u32 binding);
u32 vorn_AcquireSamplerIndex(vorn_device *device, vorn_handle sampler);
u32 vorn_AcquireStorageBufferIndex(vorn_device *device, vorn_buffer *buffer);
// Takes storage-buffer indices for the layer's two device buffers (first,
// then second), stores them in the layer, marks its indices acquired and
// records the global set in it. 1 when both buffers have an index.
i32 vorn_AcquireInstanceLayerBufferIndex(vorn_device *device, vorn_layer *layer);

// --- Release ---

// Gives an index of the global set's storage-buffer binding back for reuse
// at once (VORN_NO_BINDLESS_INDEX, a second release, an index never handed
// out, or a device without the binding: nothing). The caller makes sure no
// frame still in flight reads the index.
void vorn_ReleaseStorageBufferIndex(vorn_device *device, u32 index);
// Gives the index back once the frames that may read it are done, as a
// buffer freed now with vorn_FreeBuffer: it stays taken (its descriptor
// unchanged) until the second vorn_UpdateDevice from now at the earliest.
// The way to release an index while frames may still be in flight. Any
// thread.
void vorn_ReleaseStorageBufferIndexDeferred(vorn_device *device, u32 index);
// Releases the image's nine per-binding indices and those of its record in
// the per-image map.
void vorn__release_image_bindless_indices(vorn_device *device, vorn_image *image);
// At device clean-up: releases every index of every per-image record and
// frees the map.
void vorn__release_all_image_index_records(vorn_device *device);
// The record of further indices of an image, made when it has none; null
// when memory cannot be had or the device has no global layout. The record
// stays where it is only until another image's record is made: fill it at
// once, and only on a thread that no other thread makes records beside
// (vorn__add_image_index is the way for any thread).
vorn_image_index_record *vorn__image_index_record(vorn_device *device, vorn_image *image);
// Adds `index` of `binding` to the image's record (made when it has none)
// under the map's lock; any thread. 1 on success; 0 when memory cannot be
// had, for a binding beyond the global set, no index, or no global layout.
i32 vorn__add_image_index(vorn_device *device, vorn_image *image, u32 binding, u32 index);
