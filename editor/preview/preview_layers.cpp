// What the editor makes once after its pipelines for the previews, exports
// and viewport widgets to draw from, and the shut-down that frees every
// render resource of the record. The GPU work is render/'s
// (render_resources.h).
#include "editor/shell/editor.h"
#include "render/preview/post_process_passes.h"
#include "render/preview/preview_passes.h"
#include "render/preview/render_resources.h"

namespace fyr_editor {
namespace {

void CreateAtlasRegions(Editor *editor) {
    const u32 sampler = editor->preview_render.sampler_index;
    NewTargetRegion(&editor->preview_image_region, sampler);
    NewTargetRegion(&editor->preset_image_region, sampler);
    editor->preset_image_region.width = kPresetPreviewSize;
    editor->preset_image_region.height = kPresetPreviewSize;
    NewTargetRegion(&editor->sprite_sheet_image_region, sampler);
    NewTargetRegion(&editor->shape_image_region, sampler);
}

}  // namespace

void Editor::CreateLayers() {
    CreateDefaultShapeImage(device, &default_shape_image, &default_shape_image_index);
    default_shape_image_name = kDefaultShapeImageName;
    vorn_CreateCamera(&animation_camera);
    anim_billboard_layer =
        vorn_CreateInstanceLayer(context, "Anim Billboard Layer", kSpriteInstanceSize, kBillboardLayerCapacity);
    CreateAtlasRegions(this);
    export_context = CreateExportContext(device, &export_billboard_layer);
    CreateWidgetGeometryBuffers(device, &widget_geometry);
    CreateWidgetMeshLayer(context, &widget_mesh);
    CreateBloomComputes(device, &bloom_computes);
    sprite_sheet_frame_size = {kSpriteSheetFrameSide, kSpriteSheetFrameSide};
    sprite_data_frame_count = kSpriteDataFrameStart;
    sprite_data_frame_limit = kSpriteDataFrameStart;
}

void Editor::FreeRenderResources() {
    ParticleRenderResources *sets[] = {&preview_render, &animation_render, &preset_render};
    FreeParticleRenderSets(device, sets, 3);
    FreeGraphLookupBuffers(device, &lookup_buffers);
    vorn_FreeBufferNow(lookup_staging_buffer);
    lookup_staging_buffer = nullptr;
    FreeRibbonStagingBuffers(&preview_ribbon_staging);
    FreeRibbonStagingBuffers(&preset_ribbon_staging);
    FreeShapePreviewImages();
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
    FreeBloomComputes(&bloom_computes);
}

}  // namespace fyr_editor
