// Compute objects: a compute shader bound to the device's default pipeline
// layout, kept in the device's compute store and listed with its shader so
// that the shader knows which pipelines were built from it.
#include "descriptors.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "shader.h"

vorn_handle vorn_CreateCompute(vorn_device *device, const char *, vorn_handle shader) {
    if (!device || !device->stores_ready) return vorn_handle{};
    vorn_resource_store *store = &device->compute_store;
    u64 value = 0;
    vorn_compute *compute = (vorn_compute *)vorn__new_store_record(store, &value);
    if (!compute) return vorn_handle{};
    compute->tag = vorn__make_tag(VORN_KIND_COMPUTE);
    compute->handle = vorn_handle{value, store};
    compute->shader = shader;
    compute->layout = device->default_pipeline_layout;
    compute->backend = device->platform->new_compute_backend(device);
    vorn_shader *source = vorn__shader_of(shader);
    if (!compute->backend || !device->platform->create_compute_pipeline(device, compute, source) ||
        !vorn__add_shader_compute_dependent(source, compute)) {
        vorn__cleanup_compute(compute);
        return vorn_handle{};
    }
    vorn__activate_store_resource(store, vorn__handle_index(value));
    return compute->handle;
}

void vorn__cleanup_compute(vorn_compute *compute) {
    if (!vorn__has_tag(compute, VORN_KIND_COMPUTE) || !compute->handle.store) return;
    vorn_resource_store *store = compute->handle.store;
    vorn_device *device = (vorn_device *)store->owner;
    vorn__remove_shader_compute_dependent(compute->shader, compute);
    device->platform->cleanup_compute_backend(compute);
    u32 index = vorn__handle_index(compute->handle.value);
    compute->tag = 0;
    compute->handle = vorn_handle{};
    vorn__remove_store_resource(store, index);
}
