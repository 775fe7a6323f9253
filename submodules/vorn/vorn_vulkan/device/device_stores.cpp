// The device's six stores of device-level objects, what is left in them at
// shut-down, and destruction of any renderer object by the kind in its tag.
#include "device.h"

#include "../backend/platform_table.h"
#include "../resources/device_memory.h"
#include "../resources/image.h"
#include "../resources/sampler.h"
#include "../resources/shader.h"

void vorn__initialise_device_stores(vorn_device *device) {
    vorn_allocator *allocator = device->allocator;
    vorn__init_resource_store(&device->image_store, allocator, VORN_KIND_IMAGE, sizeof(vorn_image), device);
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
    u32 count = vorn__vector_count(store->generations);
    for (u32 i = 0; i < count; ++i) {
        if (!(store->live[i / 64] & (1ull << (i % 64)))) continue;
        void *slot = vorn__bucket_array_at(&store->slots, i);
        void *object = holds_pointers ? *(void **)slot : slot;
        if (vorn__has_tag(object, store->held_kind >> 16)) destroy(object);
    }
}

static void destroy_view(vorn_allocator *allocator, vorn_image_view *view) {
    vorn_device *device = (vorn_device *)allocator->owner;
    if (view->store_handle.store) vorn__remove_store_resource(view->store_handle.store, vorn__handle_index(view->store_handle.value));
    view->store_handle = vorn_handle{};
    device->platform->cleanup_image_view(view);
    vorn__allocator_free(allocator, view);
}

static void destroy_view_array(vorn_allocator *allocator, vorn_image_view_array *views) {
    vorn_device *device = (vorn_device *)allocator->owner;
    if (views->store_handle.store)
        vorn__remove_store_resource(views->store_handle.store, vorn__handle_index(views->store_handle.value));
    views->store_handle = vorn_handle{};
    device->platform->cleanup_image_view_array(views);
    vorn__allocator_free(allocator, views->entries);
    vorn__allocator_free(allocator, views);
}

void vorn__free_device_resources(vorn_device *device) {
    if (!device->stores_ready) return;
    vorn_allocator *allocator = device->allocator;
    sweep_store(&device->image_store, false, [](void *o) { vorn__cleanup_image((vorn_image *)o); });
    sweep_store(&device->compute_store, false, [](void *o) { vorn__cleanup_compute((vorn_compute *)o); });
    sweep_store(&device->shader_store, false, [](void *o) { vorn_FreeShader(((vorn_shader *)o)->handle); });
    sweep_store(&device->sampler_store, false, [](void *o) { vorn__cleanup_sampler((vorn_sampler *)o); });
    sweep_store(&device->view_store, true, [allocator](void *o) { destroy_view(allocator, (vorn_image_view *)o); });
    sweep_store(&device->view_array_store, true,
                [allocator](void *o) { destroy_view_array(allocator, (vorn_image_view_array *)o); });
    vorn__free_resource_store(&device->image_store);
    vorn__free_resource_store(&device->view_store);
    vorn__free_resource_store(&device->view_array_store);
    vorn__free_resource_store(&device->sampler_store);
    vorn__free_resource_store(&device->shader_store);
    vorn__free_resource_store(&device->compute_store);
    device->stores_ready = 0;
}

void vorn__destroy_by_tag(vorn_allocator *allocator, void *object) {
    if (!vorn__is_renderer_object(object)) return;
    switch (*(vorn_object_tag *)object >> 16) {
    case VORN_KIND_BUFFER_ALLOCATOR: vorn__destroy_buffer_allocator((vorn_buffer_allocator *)object); break;
    case VORN_KIND_IMAGE_VIEW_ARRAY: destroy_view_array(allocator, (vorn_image_view_array *)object); break;
    case VORN_KIND_IMAGE: vorn__cleanup_image((vorn_image *)object); break;
    case VORN_KIND_SAMPLER: vorn__cleanup_sampler((vorn_sampler *)object); break;
    case VORN_KIND_IMAGE_VIEW: destroy_view(allocator, (vorn_image_view *)object); break;
    case VORN_KIND_PIPELINE_LAYOUT: vorn__destroy_pipeline_layout((vorn_pipeline_layout *)object); break;
    default: break;
    }
}
