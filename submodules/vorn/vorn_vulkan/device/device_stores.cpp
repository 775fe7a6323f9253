// The device's six stores of device-level objects, what is left in them at
// shut-down, and destruction of any renderer object by the kind in its tag.
#include "device.h"

#include "../backend/platform_table.h"
#include "../resources/device_memory.h"
#include "../resources/image.h"
#include "../resources/layer.h"
#include "../resources/pipeline.h"
#include "../resources/sampler.h"
#include "../resources/shader.h"
#include "../resources/uniform_buffer.h"
#include "context.h"

// Sets up the device's stores of images, views, view arrays, samplers, shaders and compute
// objects, empties them at shut-down, and destroys single objects by the kind in their tag. Set-up
// raises stores_ready, and the shut-down path does nothing without it. Both shut-down and tag
// dispatch end a view through the same helpers, which drop its store slot, then its back-end part,
// then its memory. Dispatch takes an allocator only to find the device that such views need.
void vorn__initialise_device_stores(vorn_device *device) {
    vorn_allocator *allocator = device->allocator;
    vorn__init_resource_store(&device->image_store, allocator, VORN_KIND_IMAGE, sizeof(vorn_image), device);
    // View and view-array slots hold a pointer, not the object, so these two stores must be swept
    // with holds_pointers set.
    vorn__init_resource_store(&device->view_store, allocator, VORN_KIND_IMAGE_VIEW, sizeof(vorn_image_view *), device);
    vorn__init_resource_store(&device->view_array_store, allocator, VORN_KIND_IMAGE_VIEW_ARRAY,
                              sizeof(vorn_image_view_array *), device);
    vorn__init_resource_store(&device->sampler_store, allocator, VORN_KIND_SAMPLER, sizeof(vorn_sampler), device);
    vorn__init_resource_store(&device->shader_store, allocator, VORN_KIND_SHADER, sizeof(vorn_shader), device);
    vorn__init_resource_store(&device->compute_store, allocator, VORN_KIND_COMPUTE, sizeof(vorn_compute), device);
    device->stores_ready = 1;
}

// Calls `destroy` for every live slot of the store whose object carries the
// store's kind. Stores of pointers hold the object's address in the slot.
template <class F> static void sweep_store(vorn_resource_store *store, bool holds_pointers, F destroy) {
    // The count is read once, so slots added while objects are being destroyed are not visited.
    u32 count = vorn__vector_count(store->generations);
    for (u32 i = 0; i < count; ++i) {
        // One live bit per slot, 64 to a word: slot 70 is bit 6 of word 1.
        if (!(store->live[i / 64] & (1ull << (i % 64)))) continue;
        void *slot = vorn__bucket_array_at(&store->slots, i);
        void *object = holds_pointers ? *(void **)slot : slot;
        // A live slot whose object no longer carries the store's kind is passed over, for example
        // an image whose tag was already cleared to 0.
        if (vorn__has_tag(object, store->held_kind >> 16)) destroy(object);
    }
}

// Finds the device through the allocator's owner, which may be the device itself or one of its
// contexts. Null for any other owner or a null allocator, so callers must check.
vorn_device *vorn__allocator_device(vorn_allocator *allocator) {
    void *owner = allocator ? allocator->owner : nullptr;
    if (vorn__has_tag(owner, VORN_KIND_DEVICE)) return (vorn_device *)owner;
    if (vorn__has_tag(owner, VORN_KIND_CONTEXT)) return ((vorn_context *)owner)->device;
    return nullptr;
}

static void release_slot(vorn_handle *handle) {
    // A handle without a store has no slot to give back. Zeroing it afterwards makes a second call
    // harmless to the slot, which may hold something else by then.
    if (handle->store) vorn__remove_store_resource(handle->store, vorn__handle_index(handle->value));
    *handle = vorn_handle{};
}

// View records come from the device allocator, whichever list they were
// queued on.
static void destroy_view(vorn_device *device, vorn_image_view *view) {
    // The handle lies inside the view record, so the slot is given back before the record is
    // freed.
    release_slot(&view->store_handle);
    device->platform->cleanup_image_view(view);
    vorn__allocator_free(device->allocator, view);
}

static void destroy_view_array(vorn_device *device, vorn_image_view_array *views) {
    release_slot(&views->store_handle);
    device->platform->cleanup_image_view_array(views);
    // The entries are an allocation of their own, reached only through the record, so they go
    // before it.
    vorn__allocator_free(device->allocator, views->entries);
    vorn__allocator_free(device->allocator, views);
}

// Passes the slot's own address as the object, so it suits only stores that hold objects in place,
// not the two pointer stores.
void vorn__destroy_store_objects(vorn_resource_store *store, vorn_allocator *allocator) {
    sweep_store(store, false, [allocator](void *o) { vorn__destroy_by_tag(allocator, o); });
}

void vorn__free_device_resources(vorn_device *device) {
    // Makes a call before set-up, or a second call, do nothing.
    if (!device->stores_ready) return;
    sweep_store(&device->image_store, false, [](void *o) { vorn__cleanup_image((vorn_image *)o); });
    sweep_store(&device->compute_store, false, [](void *o) { vorn__cleanup_compute((vorn_compute *)o); });
    sweep_store(&device->shader_store, false, [](void *o) { vorn_FreeShader(((vorn_shader *)o)->handle); });
    sweep_store(&device->sampler_store, false, [](void *o) { vorn__cleanup_sampler((vorn_sampler *)o); });
    sweep_store(&device->view_store, true, [device](void *o) { destroy_view(device, (vorn_image_view *)o); });
    sweep_store(&device->view_array_store, true,
                [device](void *o) { destroy_view_array(device, (vorn_image_view_array *)o); });
    // No store is freed until every sweep is done, because destroying a view still removes its
    // slot through the store its handle names.
    vorn__free_resource_store(&device->image_store);
    vorn__free_resource_store(&device->view_store);
    vorn__free_resource_store(&device->view_array_store);
    vorn__free_resource_store(&device->sampler_store);
    vorn__free_resource_store(&device->shader_store);
    vorn__free_resource_store(&device->compute_store);
    device->stores_ready = 0;
}

// The device's reports first, then the context and its record.
static void destroy_context(vorn_context *context) {
    vorn_PrintReports(context);
    vorn_DestroyContext(context);
}

void vorn__destroy_by_tag(vorn_allocator *allocator, void *object) {
    if (!vorn__is_renderer_object(object)) return;
    // The kind sits above the low 16 bits of the tag: 0x00070003 would select kind 7.
    switch (*(vorn_object_tag *)object >> 16) {
    case VORN_KIND_BUFFER_ALLOCATOR: vorn__destroy_buffer_allocator((vorn_buffer_allocator *)object); break;
    case VORN_KIND_IMAGE_VIEW_ARRAY:
        // Without a device the array is left untouched, since both its back end and its memory are
        // reached through the device.
        if (vorn_device *device = vorn__allocator_device(allocator))
            destroy_view_array(device, (vorn_image_view_array *)object);
        break;
    case VORN_KIND_IMAGE: vorn__cleanup_image((vorn_image *)object); break;
    case VORN_KIND_SAMPLER: vorn__cleanup_sampler((vorn_sampler *)object); break;
    case VORN_KIND_EXECUTION_TIMELINE: vorn__destroy_execution_timeline((vorn_execution_timeline *)object); break;
    case VORN_KIND_IMAGE_VIEW:
        if (vorn_device *device = vorn__allocator_device(allocator))
            destroy_view(device, (vorn_image_view *)object);
        break;
    case VORN_KIND_PIPELINE_LAYOUT: vorn__destroy_pipeline_layout((vorn_pipeline_layout *)object); break;
    case VORN_KIND_PIPELINE: vorn__destroy_pipeline((vorn_pipeline *)object); break;
    case VORN_KIND_PIPELINE_TEMPLATE: vorn_FreePipelineTemplate((vorn_pipeline_template *)object); break;
    case VORN_KIND_UNIFORM_BUFFER: vorn__destroy_uniform_buffer((vorn_uniform_buffer *)object); break;
    case VORN_KIND_LAYER: vorn__destroy_layer((vorn_layer *)object); break;
    case VORN_KIND_CONTEXT: destroy_context((vorn_context *)object); break;
    // Kinds without a case, shaders and compute objects among them, are ignored here; those in the
    // device's stores are cleaned up by vorn__free_device_resources.
    default: break;
    }
}
