// Meshes made for a context: their memory comes from the host allocator of
// the context's device (locked inside, so any thread may make and free them).
// The application frees them with vorn_FreeMesh before the device goes.
#include "../core/mesh.h"
#include "context.h"
#include "device.h"

static vorn_allocator *mesh_allocator(vorn_context *context) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !context->device) return nullptr;
    return context->device->allocator;
}

vorn_mesh *vorn_NewMesh(vorn_context *context) { return vorn__new_mesh(mesh_allocator(context), context); }

vorn_mesh *vorn_CreateSphere(vorn_context *context, u32 rings, u32 sectors, f32 radius, u32 colour) {
    return vorn__create_sphere(mesh_allocator(context), context, rings, sectors, radius, colour);
}
