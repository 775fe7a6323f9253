// Moving the particles of the editor's stages into the renderer: the sprite
// instances a stage produced in its last update are copied into a set's
// instance layer, which the frame graph uploads and the preview passes draw.
// Also the camera settings the preview draws with.
#include <mutex>

#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/preview/preview_passes.h"
#include "render/preview/render_resources.h"

namespace fyr_editor {

namespace {

constexpr u32 kSpriteLayerCount = 4;

// Whether the pointer names a live effect library (by its tag). Replacing
// or freeing a library clears the preview's pointer to it.
bool IsLiveLibrary(const fyr_effect_library *library) {
    return library && fyr__has_object_tag(library, fyr_object_kind_effect_library);
}

}  // namespace

void Editor::RenderParticles(vorn_layer *layer) {
    FYR_ZONE("RenderParticles");
    if (!layer || !preview_stage) return;
    // While sprite data is recorded from the stage, the recording thread
    // holds it exclusively: its sprites are not the preview's to copy.
    // Otherwise the stage is read idle and under its lock until its sprites
    // are copied, so that a recorder cannot take it in the middle.
    std::unique_lock<std::mutex> lock;
    {
        FYR_ZONE("Wait For Stage Update");
        vorn_BeginCPUProfileZone(context, "Wait For Stage Update");
        const bool idle = fyr__lock_idle_stage(preview_stage, lock, false);
        vorn_EndCPUProfileZone(context);
        if (!idle) return;
    }
    u32 effects = 0;
    fyr_GetStageEffectList(preview_stage, &effects);
    if (!IsLiveLibrary(preview_library) || effects == 0) return;
    fyr_sprite_instance *sprites[kSpriteLayerCount];
    u32 counts[kSpriteLayerCount];
    for (u32 l = 0; l < kSpriteLayerCount; ++l) {
        sprites[l] = fyr__layer_sprites(preview_stage, l);
        counts[l] = preview_stage->layer_sprite_counts[l];
    }
    // One draw per sprite layer, in layer order, so that layer 3 is drawn
    // over layers 0 to 2 whatever the depth order inside the stage.
    FYR_ZONE("Submit Instance Buffers");
    vorn_BeginCPUProfileZone(context, "Submit Instance Buffers");
    DrawSpriteBlocks(layer, preview_render.sprite_pipeline, sprites, counts, kSpriteLayerCount);
    vorn_EndCPUProfileZone(context);
}

void Editor::RenderPresetParticles() {
    vorn_layer *layer = vorn_GetLayer(preset_render.layer);
    if (!layer || !preset_stage) return;
    vorn_SetLayerViewport(layer, 0, 0, kPresetPreviewSize, kPresetPreviewSize, (f32)kPresetPreviewSize,
                          (f32)kPresetPreviewSize);
    // All sprite layers in one block: the thumbnail is too small for their
    // order to show.
    fyr_sprite_instance *sprites = fyr_GetStageSprites(preset_stage);
    const u32 count = fyr_GetStageSpriteCount(preset_stage);
    DrawSpriteBlocks(layer, preview_render.sprite_pipeline, &sprites, &count, 1);
}

CameraSettings *Editor::GetCurrentCameraSettings() {
    if (HasCurrentEffect()) return PreviewCameraSettingsOf(current_effect);
    return IsLiveLibrary(preview_library) ? LibraryCameraSettings(preview_library, camera_settings_index) : nullptr;
}

}  // namespace fyr_editor
