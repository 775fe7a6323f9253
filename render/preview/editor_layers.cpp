// What the editor makes once after its pipelines for the previews, exports
// and viewport widgets to draw from: the default shape image, the billboard
// layers, the atlas regions the interface shows render targets through, the
// export context, the widget buffers and the widget mesh layer; and the
// shut-down that frees every render resource of the record.
#include "editor/shell/editor.h"
#include "render/preview/preview_passes.h"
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

void CreateDefaultShapeImage(Editor *editor) {
    u8 pixels[kDefaultShapeImageSize * kDefaultShapeImageSize * 4];
    FillDefaultShapePixels(pixels);
    vorn_image_info info = vorn_CreateImageInfo(kDefaultShapeImageSize, kDefaultShapeImageSize);
    info.flags = kDefaultShapeImageFlags;
    vorn_device *device = editor->device;
    editor->default_shape_image =
        device ? vorn_CreateImageWithPixels(device, pixels, sizeof pixels, &info) : vorn_handle{};
    editor->default_shape_image_index =
        vorn_AcquireSampledImageIndex(device, editor->default_shape_image, VORN_GLOBAL_TEXTURES);
    editor->default_shape_image_name = kDefaultShapeImageName;
}

// A region shows nothing until the main frame graph writes a target's index
// into it; its sampler is the preview set's.
void NewTargetRegion(vorn_atlas_region *region, u32 sampler_index) {
    vorn_NewAtlasRegion(region);
    region->image_index = VORN_NO_BINDLESS_INDEX;
    region->layer_value = sampler_index;
}

void CreateAtlasRegions(Editor *editor) {
    const u32 sampler = editor->preview_render.sampler_index;
    NewTargetRegion(&editor->preview_image_region, sampler);
    NewTargetRegion(&editor->preset_image_region, sampler);
    editor->preset_image_region.width = kPresetPreviewSize;
    editor->preset_image_region.height = kPresetPreviewSize;
    NewTargetRegion(&editor->sprite_sheet_image_region, sampler);
    NewTargetRegion(&editor->shape_image_region, sampler);
}

void CreateExportContext(Editor *editor) {
    vorn_context_create_info info = vorn_CreateContextInfo();
    info.frame_graph_allocation_size = kExportGraphAllocationSize;
    editor->export_context = editor->device ? vorn_CreateHeadlessContext(editor->device, &info) : nullptr;
    editor->export_billboard_layer = vorn_CreateInstanceLayer(editor->export_context, "Export Billboard Layer",
                                                              kSpriteInstanceSize, kBillboardLayerCapacity);
}

vorn_buffer *HostBuffer(vorn_device *device, u64 size, u32 usage) {
    vorn_buffer_info info;
    return device ? vorn_CreateBuffer(device, size, vorn_CreateBufferInfo(&info, usage, kMemoryHostCoherent)) : nullptr;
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

void Editor::CreateLayers() {
    CreateDefaultShapeImage(this);
    vorn_CreateCamera(&animation_camera);
    anim_billboard_layer =
        vorn_CreateInstanceLayer(context, "Anim Billboard Layer", kSpriteInstanceSize, kBillboardLayerCapacity);
    CreateAtlasRegions(this);
    CreateExportContext(this);
    CreateWidgetGeometryBuffers(device, &widget_geometry);
    CreateWidgetMeshLayer(context, &widget_mesh);
    sprite_sheet_frame_size = {kSpriteSheetFrameSide, kSpriteSheetFrameSide};
    sprite_data_frame_count = kSpriteDataFrameStart;
    sprite_data_frame_limit = kSpriteDataFrameStart;
}

void Editor::FreeRenderResources() {
    ParticleRenderResources *sets[] = {&preview_render, &animation_render, &preset_render};
    const SetShaders shaders = CollectSetShaders(sets, 3);
    for (ParticleRenderResources *set : sets) FreeParticleRenderResources(device, set);
    // After the sets: their templates and compute objects were built from them.
    for (u32 i = 0; i < shaders.count; ++i) vorn_FreeShader(shaders.handles[i]);
    FreeGraphLookupBuffers(device, &lookup_buffers);
    vorn_FreeBufferNow(lookup_staging_buffer);
    lookup_staging_buffer = nullptr;
    FreeRibbonStagingBuffers(&preview_ribbon_staging);
    FreeRibbonStagingBuffers(&preset_ribbon_staging);
    // The image gives its sampled-image index back as it goes.
    vorn_FreeImageNow(default_shape_image);
    default_shape_image = vorn_handle{};
    default_shape_image_index = VORN_NO_BINDLESS_INDEX;
    FreeLayer(&anim_billboard_layer);
    // The regions only name images that belong to others.
    for (vorn_atlas_region *region :
         {&preview_image_region, &preset_image_region, &sprite_sheet_image_region, &shape_image_region})
        *region = vorn_atlas_region{};
    FreeLayer(&export_billboard_layer);
    if (export_context) vorn_DestroyContext(export_context);
    export_context = nullptr;
    FreeWidgetGeometryBuffers(&widget_geometry);
    FreeLayer(&widget_mesh.layer);
    widget_mesh = WidgetMesh{};
}

}  // namespace fyr_editor
