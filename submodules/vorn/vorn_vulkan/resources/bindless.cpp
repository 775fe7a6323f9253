// Bindless indices of the global descriptor set: taking and giving back
// indices of a binding, writing the descriptor of the resource that takes
// one, pointing given-back image indices at the device's default images, and
// the per-image records of further indices (per-mip views of frame graphs).
#include "bindless.h"
#include "layer.h"

#include "../backend/platform_table.h"
#include "../debug/validation.h"
#include "../device/device.h"
#include "image.h"
#include "sampler.h"

#include <cstring>
#include <xxhash.h>

#define ANY_BINDING_TYPE 0xFFFFFFFFu

// The allocator of binding number `binding` (of `type`, unless any type will
// do): the one at the binding's position in the layout's list. Null when the
// layout has no such binding.
static vorn_index_allocator *find_allocator(vorn_set_layout *layout, u32 binding, u32 type) {
    if (!layout || !layout->allocators) return nullptr;
    u32 count = vorn__vector_count(layout->bindings);
    if (count > layout->allocator_count) count = layout->allocator_count;
    for (u32 i = 0; i < count; ++i) {
        const vorn_layout_binding &entry = layout->bindings[i];
        if (entry.binding == binding && (type == ANY_BINDING_TYPE || entry.type == type))
            return &layout->allocators[i];
    }
    return nullptr;
}

// --- Generic ---

u32 vorn__acquire_bindless_index(vorn_set_layout *layout, u32 binding) {
    return vorn__index_allocator_take(find_allocator(layout, binding, ANY_BINDING_TYPE));
}

// Points a given-back index of an image binding of the global set at the
// default that binding shows: the default 2D image for 2D textures and the
// further sampled images, its 2D-array view for 2D arrays, the default cube for cubes and,
// through its cube-array view when there is one, for cube arrays.
static void write_default_descriptor(vorn_set_layout *layout, u32 binding, u32 type, u32 index) {
    vorn_device *device = layout->device;
    if (!device || layout != device->global_layout || !device->global_set || !device->default_image_2d) return;
    if (type != VORN_BINDING_SAMPLED_IMAGE || !device->platform || !device->platform->update_image_descriptor) return;
    vorn_image_view *view = nullptr;
    switch (binding) {
    case VORN_GLOBAL_TEXTURES:
    case VORN_GLOBAL_SAMPLED_IMAGES: view = device->default_image_2d->default_view; break;
    case VORN_GLOBAL_TEXTURE_ARRAYS: view = device->default_array_view; break;
    case VORN_GLOBAL_CUBE_TEXTURES:
        view = device->default_image_cube ? device->default_image_cube->default_view : nullptr;
        break;
    case VORN_GLOBAL_CUBE_ARRAY_TEXTURES: view = device->default_cube_array_view; break;
    default: return;
    }
    if (!view || !view->image) return;
    device->platform->update_image_descriptor(device, binding, index, type, view->image, view, nullptr,
                                              device->global_set);
}

void vorn__release_bindless_index(vorn_set_layout *layout, u32 binding, u32 index) {
    vorn_index_allocator *allocator = find_allocator(layout, binding, ANY_BINDING_TYPE);
    if (!allocator || index >= allocator->capacity || vorn__index_allocator_is_free(allocator, index)) return;
    // The default goes in before the index is given back: once it lies on the
    // free stack another thread may take it and write its own descriptor.
    write_default_descriptor(layout, binding, allocator->type, index);
    vorn__index_allocator_give_back(allocator, index);
}

// --- Typed ---

static bool can_write_descriptors(vorn_device *device, vorn_descriptor_set *set) {
    return vorn__has_tag(device, VORN_KIND_DEVICE) && device->platform && set;
}

u32 vorn__acquire_bindless_image_index(vorn_device *device, vorn_image *image, vorn_image_view *view,
                                       vorn_set_layout *layout, vorn_descriptor_set *set, u32 binding, u32 type) {
    if (!can_write_descriptors(device, set) || !device->platform->update_image_descriptor ||
        !vorn__has_tag(image, VORN_KIND_IMAGE) || !view)
        return VORN_NO_BINDLESS_INDEX;
    if (type != VORN_BINDING_SAMPLED_IMAGE && type != VORN_BINDING_STORAGE_IMAGE) return VORN_NO_BINDLESS_INDEX;
    u32 index = vorn__index_allocator_take(find_allocator(layout, binding, type));
    if (index == VORN_NO_BINDLESS_INDEX) return index;
    device->platform->update_image_descriptor(device, binding, index, type, image, view, nullptr, set);
    if (binding < VORN_IMAGE_BINDLESS_SLOTS) image->bindless_indices[binding] = index;
    return index;
}

u32 vorn__acquire_bindless_sampler_index(vorn_device *device, vorn_sampler *sampler, vorn_set_layout *layout,
                                         vorn_descriptor_set *set, u32 binding) {
    if (!can_write_descriptors(device, set) || !device->platform->update_image_descriptor ||
        !vorn__has_tag(sampler, VORN_KIND_SAMPLER))
        return VORN_NO_BINDLESS_INDEX;
    u32 index = vorn__index_allocator_take(find_allocator(layout, binding, VORN_BINDING_SAMPLER));
    if (index == VORN_NO_BINDLESS_INDEX) return index;
    device->platform->update_image_descriptor(device, binding, index, VORN_BINDING_SAMPLER, nullptr, nullptr,
                                              sampler, set);
    sampler->bindless_index = index;
    return index;
}

// Takes an index of a buffer binding of `type` (uniform or storage) and
// writes the buffer's descriptor there.
static u32 acquire_buffer_index(vorn_device *device, vorn_buffer *buffer, vorn_set_layout *layout,
                                vorn_descriptor_set *set, u32 binding, u32 type) {
    if (!can_write_descriptors(device, set) || !buffer) return VORN_NO_BINDLESS_INDEX;
    const vorn_platform *table = device->platform;
    auto write = type == VORN_BINDING_UNIFORM_BUFFER ? table->update_uniform_buffer_descriptor
                                                     : table->update_storage_buffer_descriptor;
    if (!write) return VORN_NO_BINDLESS_INDEX;
    u32 index = vorn__index_allocator_take(find_allocator(layout, binding, type));
    if (index == VORN_NO_BINDLESS_INDEX) return index;
    write(device, binding, index, buffer, set);
    return index;
}

u32 vorn__acquire_bindless_storage_buffer_index(vorn_device *device, vorn_buffer *buffer, vorn_set_layout *layout,
                                                vorn_descriptor_set *set, u32 binding) {
    return acquire_buffer_index(device, buffer, layout, set, binding, VORN_BINDING_STORAGE_BUFFER);
}

u32 vorn__acquire_bindless_uniform_buffer_index(vorn_device *device, vorn_buffer *buffer, vorn_set_layout *layout,
                                                vorn_descriptor_set *set, u32 binding) {
    return acquire_buffer_index(device, buffer, layout, set, binding, VORN_BINDING_UNIFORM_BUFFER);
}

// --- On the device's global set ---

template <class T> static T *resolve(vorn_handle handle, u32 kind) {
    void *object = vorn_GetByHandle(&handle);
    return vorn__has_tag(object, kind) ? (T *)object : nullptr;
}

static u32 acquire_global_image_index(vorn_device *device, vorn_handle handle, u32 binding, u32 type) {
    vorn_image *image = resolve<vorn_image>(handle, VORN_KIND_IMAGE);
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !image) return VORN_NO_BINDLESS_INDEX;
    return vorn__acquire_bindless_image_index(device, image, image->default_view, device->global_layout,
                                              device->global_set, binding, type);
}

u32 vorn_AcquireSampledImageIndex(vorn_device *device, vorn_handle image, u32 binding) {
    return acquire_global_image_index(device, image, binding, VORN_BINDING_SAMPLED_IMAGE);
}

u32 vorn_AcquireStorageImageIndex(vorn_device *device, vorn_handle image, u32 binding) {
    return acquire_global_image_index(device, image, binding, VORN_BINDING_STORAGE_IMAGE);
}

u32 vorn_AcquireSamplerIndex(vorn_device *device, vorn_handle sampler) {
    vorn_sampler *record = resolve<vorn_sampler>(sampler, VORN_KIND_SAMPLER);
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !record) return VORN_NO_BINDLESS_INDEX;
    return vorn__acquire_bindless_sampler_index(device, record, device->global_layout, device->global_set,
                                                VORN_GLOBAL_SAMPLERS);
}

u32 vorn_AcquireStorageBufferIndex(vorn_device *device, vorn_buffer *buffer) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return VORN_NO_BINDLESS_INDEX;
    return vorn__acquire_bindless_storage_buffer_index(device, buffer, device->global_layout, device->global_set,
                                                       VORN_GLOBAL_STORAGE_BUFFERS);
}

i32 vorn_AcquireInstanceLayerBufferIndex(vorn_device *device, vorn_layer *layer) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !vorn__has_tag(layer, VORN_KIND_LAYER)) return 0;
    i32 both = 1;
    for (vorn_layer_buffer &buffer : layer->buffers) {
        buffer.bindless_index = vorn_AcquireStorageBufferIndex(device, buffer.device_buffer);
        if (buffer.bindless_index == VORN_NO_BINDLESS_INDEX) both = 0;
    }
    // Growth rewrites a buffer's descriptor into this set when its index is held.
    layer->flags |= VORN_LAYER_INDICES_ACQUIRED;
    layer->global_set = device->global_set;
    return both;
}

void vorn_ReleaseStorageBufferIndex(vorn_device *device, u32 index) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || index == VORN_NO_BINDLESS_INDEX) return;
    vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_BUFFERS, index);
}

void vorn_ReleaseStorageBufferIndexDeferred(vorn_device *device, u32 index) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || index == VORN_NO_BINDLESS_INDEX) return;
    vorn__defer_storage_index(device, index);
}

// --- Per-image records ---

// The map's key: the image's 16-byte handle (value and store).
static u64 image_key(const vorn_image *image) {
    static_assert(sizeof(image->handle) == 16, "value and store, no padding");
    return XXH64(&image->handle, sizeof(image->handle), VORN_HASH_SEED);
}

// The map is reached from the thread that builds frames and from any thread
// that destroys an image; the global layout's lock guards it. Without a
// global layout there are no indices to keep, and at clean-up only one thread
// is left.
static vorn_mutex *map_lock(vorn_device *device) {
    return device->global_layout ? &device->global_layout->lock : nullptr;
}

// The record under `key`, made (zeroed, from a released one when there is
// one) when there is none. Null when memory cannot be had. Lock held.
static vorn_image_index_record *find_or_add_record(vorn_device *device, u64 key) {
    vorn_allocator *host = device->allocator;
    u32 position = vorn__key_position(device->image_index_keys, key);
    if (position < vorn__vector_count(device->image_index_keys) && device->image_index_keys[position].key == key)
        return &device->image_index_records[device->image_index_keys[position].index];
    u32 index;
    bool reused = vorn__vector_pop_value(device->free_image_index_records, &index) != 0;
    if (!reused) {
        index = vorn__vector_count(device->image_index_records);
        if (!vorn__vector_push_value(host, &device->image_index_records, vorn_image_index_record{})) return nullptr;
        // The free list gets room for every record now, so that giving a
        // record back never needs memory.
        if (!vorn__vector_reserve_for(host, &device->free_image_index_records,
                                      vorn__vector_capacity(device->image_index_records))) {
            vorn__vector_pop_value(device->image_index_records, (vorn_image_index_record *)nullptr);
            return nullptr;
        }
    }
    if (!vorn__insert_key_at(host, &device->image_index_keys, position, key, index)) {
        if (reused)
            vorn__vector_push_value(host, &device->free_image_index_records, index);  // room: it was just popped
        else
            vorn__vector_pop_value(device->image_index_records, (vorn_image_index_record *)nullptr);
        return nullptr;
    }
    device->image_index_records[index] = vorn_image_index_record{};
    return &device->image_index_records[index];
}

vorn_image_index_record *vorn__image_index_record(vorn_device *device, vorn_image *image) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !image || !device->global_layout) return nullptr;
    u64 key = image_key(image);
    vorn__mutex_lock(map_lock(device));
    vorn_image_index_record *record = find_or_add_record(device, key);
    vorn__mutex_unlock(map_lock(device));
    return record;
}

i32 vorn__add_image_index(vorn_device *device, vorn_image *image, u32 binding, u32 index) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !image || !device->global_layout) return 0;
    if (binding >= VORN_GLOBAL_BINDING_COUNT || index == VORN_NO_BINDLESS_INDEX) return 0;
    u64 key = image_key(image);
    vorn__mutex_lock(map_lock(device));
    vorn_image_index_record *record = find_or_add_record(device, key);
    i32 added = record && vorn__vector_push_value(device->allocator, &record->indices[binding], index);
    if (added) record->mask |= 1u << binding;
    vorn__mutex_unlock(map_lock(device));
    return added;
}

// Moves the record under `key` out of the map into `out`: its key goes and
// its place is kept for reuse. 0 when the image has no record. Lock held.
static i32 take_record(vorn_device *device, u64 key, vorn_image_index_record *out) {
    vorn_map_key *found = vorn__find_key(device->image_index_keys, key);
    if (!found) return 0;
    u32 index = found->index;
    vorn_vector_header *header = vorn__vector_header(device->image_index_keys);
    u32 position = (u32)(found - device->image_index_keys);
    memmove(found, found + 1, (size_t)(header->count - position - 1) * sizeof(vorn_map_key));
    header->count -= 1;
    if (index == VORN_NO_INDEX) return 0;
    *out = device->image_index_records[index];
    device->image_index_records[index] = vorn_image_index_record{};
    vorn__vector_push_value(device->allocator, &device->free_image_index_records, index);  // room made beforehand
    return 1;
}

// Gives back every index of the record, binding by binding from the highest
// used one down, and frees its lists.
static void release_record(vorn_device *device, vorn_image_index_record *record) {
    for (u32 binding = VORN_GLOBAL_BINDING_COUNT; binding-- > 0;) {
        vorn_vector<u32> &indices = record->indices[binding];
        if (record->mask & (1u << binding))
            for (u32 i = 0; i < vorn__vector_count(indices); ++i)
                vorn__release_bindless_index(device->global_layout, binding, indices[i]);
        vorn__vector_release(device->allocator, &indices);
    }
    record->mask = 0;
}

void vorn__release_image_bindless_indices(vorn_device *device, vorn_image *image) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !image || !device->global_layout) return;
    for (u32 binding = 0; binding < VORN_IMAGE_BINDLESS_SLOTS; ++binding) {
        if (image->bindless_indices[binding] == VORN_NO_BINDLESS_INDEX) continue;
        vorn__release_bindless_index(device->global_layout, binding, image->bindless_indices[binding]);
        image->bindless_indices[binding] = VORN_NO_BINDLESS_INDEX;
    }
    // The record leaves the map under the lock; its indices are given back
    // outside it, as giving back writes descriptors.
    vorn_image_index_record record = {};
    vorn__mutex_lock(map_lock(device));
    i32 found = take_record(device, image_key(image), &record);
    vorn__mutex_unlock(map_lock(device));
    if (found) release_record(device, &record);
}

void vorn__release_all_image_index_records(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return;
    for (u32 i = 0; i < vorn__vector_count(device->image_index_records); ++i)
        release_record(device, &device->image_index_records[i]);
    vorn__vector_release(device->allocator, &device->image_index_keys);
    vorn__vector_release(device->allocator, &device->image_index_records);
    vorn__vector_release(device->allocator, &device->free_image_index_records);
}
