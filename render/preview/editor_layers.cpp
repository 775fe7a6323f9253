// What the editor makes once after its pipelines for the previews, exports
// and viewport widgets to draw from, and frees at shut-down: the default
// shape image, the atlas regions the interface shows render targets through,
// the export context, the widget buffers and the widget mesh layer, the
// layers, and the render-resource sets with the shaders they share.
#include "render/preview/render_resources.h"

namespace fyr_editor {
namespace {

// Kinds of vorn_CreateBufferInfo.
constexpr u32 kUsageVertex = 1;
constexpr u32 kUsageIndex = 2;
constexpr u32 kMemoryHostCoherent = 1;
// Room of the widget mesh layer's device buffers: the 8 x 8 sphere takes 81
// vertices of 56 bytes and 336 indices of 4 bytes.
constexpr u64 kWidgetMeshVertexBytes = 8192;
constexpr u64 kWidgetMeshIndexBytes = 4096;
constexpr u32 kWhite = 0xFFFFFFFFu;

vorn_buffer *HostBuffer(vorn_device *device, u64 size, u32 usage) {
    vorn_buffer_info info;
    return device ? vorn_CreateBuffer(device, size, vorn_CreateBufferInfo(&info, usage, kMemoryHostCoherent)) : nullptr;
}

// The five shaders of every set, each once: the sets share them.
struct SetShaders {
    vorn_handle handles[15];
    u32 count;
};

SetShaders CollectSetShaders(ParticleRenderResources *const *sets, u32 set_count) {
    SetShaders shaders = {};
    for (u32 s = 0; s < set_count; ++s) {
        const ParticleRenderResources *set = sets[s];
        for (vorn_handle shader : {set->sprite_vertex_shader, set->sprite_fragment_shader, set->ribbon_vertex_shader,
                                   set->ribbon_fragment_shader, set->ribbon_compute_shader}) {
            bool known = !shader.value;
            for (u32 i = 0; i < shaders.count && !known; ++i)
                known = shaders.handles[i].value == shader.value && shaders.handles[i].store == shader.store;
            if (!known) shaders.handles[shaders.count++] = shader;
        }
    }
    return shaders;
}

}  // namespace

void CreateDefaultShapeImage(vorn_device *device, vorn_handle *image, u32 *image_index) {
    u8 pixels[kDefaultShapeImageSize * kDefaultShapeImageSize * 4];
    FillDefaultShapePixels(pixels);
    vorn_image_info info = vorn_CreateImageInfo(kDefaultShapeImageSize, kDefaultShapeImageSize);
    info.flags = kDefaultShapeImageFlags;
    *image = device ? vorn_CreateImageWithPixels(device, pixels, sizeof pixels, &info) : vorn_handle{};
    *image_index = vorn_AcquireSampledImageIndex(device, *image, VORN_GLOBAL_TEXTURES);
}

void NewTargetRegion(vorn_atlas_region *region, u32 sampler_index) {
    vorn_NewAtlasRegion(region);
    region->image_index = VORN_NO_BINDLESS_INDEX;
    region->layer_value = sampler_index;
}

vorn_context *CreateExportContext(vorn_device *device, vorn_handle *billboard_layer) {
    vorn_context_create_info info = vorn_CreateContextInfo();
    info.frame_graph_allocation_size = kExportGraphAllocationSize;
    vorn_context *context = device ? vorn_CreateHeadlessContext(device, &info) : nullptr;
    *billboard_layer =
        vorn_CreateInstanceLayer(context, "Export Billboard Layer", kSpriteInstanceSize, kBillboardLayerCapacity);
    return context;
}

void CreateWidgetGeometryBuffers(vorn_device *device, WidgetGeometryBuffers *widgets) {
    for (u32 f = 0; f < kFramesInFlight; ++f) {
        widgets->vertices[f] = HostBuffer(device, kWidgetVertexBytes, kUsageVertex);
        widgets->indices[f] = HostBuffer(device, kWidgetIndexBytes, kUsageIndex);
        widgets->instances[f] = HostBuffer(device, kWidgetInstanceBytes, kUsageVertex);
        widgets->segments[f] = HostBuffer(device, kWidgetSegmentBytes, kUsageVertex);
    }
    widgets->vertex_count = widgets->index_count = widgets->instance_count = widgets->segment_count = 0;
}

// One white sphere in the layer; the layer keeps its own copy of the mesh.
void CreateWidgetMeshLayer(vorn_context *context, WidgetMesh *mesh) {
    mesh->layer = vorn_CreateMeshLayer(context, "Widget Mesh Layer", kWidgetMeshInstanceSize, kWidgetMeshVertexBytes,
                                       kWidgetMeshIndexBytes);
    vorn_mesh *sphere =
        vorn_CreateSphere(context, kWidgetSphereRings, kWidgetSphereSectors, kWidgetSphereRadius, kWhite);
    mesh->mesh_index = (u32)(sphere ? vorn_AddMeshToLayer(vorn_GetLayer(mesh->layer), sphere, 0) : -1);
    mesh->index_count = sphere ? vorn_MeshIndexCount(sphere) : 0;
    mesh->zero = 0;
    vorn_FreeMesh(sphere);
}

void FreeWidgetGeometryBuffers(WidgetGeometryBuffers *widgets) {
    for (u32 f = 0; f < kFramesInFlight; ++f)
        for (vorn_buffer *buffer : {widgets->vertices[f], widgets->indices[f], widgets->instances[f],
                                    widgets->segments[f]})
            vorn_FreeBufferNow(buffer);
    *widgets = WidgetGeometryBuffers{};
}

void FreeLayer(vorn_handle *layer) {
    vorn__destroy_layer(vorn_GetLayer(*layer));
    *layer = vorn_handle{};
}

void FreeParticleRenderSets(vorn_device *device, ParticleRenderResources *const *sets, u32 set_count) {
    const SetShaders shaders = CollectSetShaders(sets, set_count);
    for (u32 s = 0; s < set_count; ++s) FreeParticleRenderResources(device, sets[s]);
    // After the sets: their templates and compute objects were built from them.
    for (u32 i = 0; i < shaders.count; ++i) vorn_FreeShader(shaders.handles[i]);
}

void FillDefaultShapePixels(u8 (&pixels)[kDefaultShapeImageSize * kDefaultShapeImageSize * 4]) {
    constexpr u32 kHalf = kDefaultShapeImageSize / 2;
    constexpr u8 kGrey = 136;
    for (u32 y = 0; y < kDefaultShapeImageSize; ++y)
        for (u32 x = 0; x < kDefaultShapeImageSize; ++x) {
            const bool white = (x < kHalf) == (y < kHalf);
            u8 *texel = &pixels[(y * kDefaultShapeImageSize + x) * 4];
            texel[0] = texel[1] = texel[2] = white ? 255 : kGrey;
            texel[3] = 255;
        }
}

}  // namespace fyr_editor
