// Moving the particles of the editor's stages into the renderer: the sprite
// instances a stage produced in its last update are copied into a set's
// instance layer, which the frame graph uploads and the preview passes draw.
// Also the camera settings the preview draws with.
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/preview/preview_passes.h"

namespace fyr_editor {

namespace {

constexpr u32 kSpriteLayerCount = 4;

// Whether the pointer names a live effect library (by its tag). Replacing
// or freeing a library clears the preview's pointer to it.
bool IsLiveLibrary(const fyr_effect_library *library) {
    return library && fyr__has_object_tag(library, fyr_object_kind_effect_library);
}

// While sprite data is recorded from the stage, the recording thread holds
// it exclusively: its sprites are not the preview's to copy.
bool StageIsRecorded(fyr_stage *stage) { return (fyr__load_stage_flags(stage) & FYR_STAGE_EXCLUSIVE) != 0; }

}  // namespace

void Editor::RenderParticles(vorn_layer *layer) {
    FYR_ZONE("RenderParticles");
    if (!layer || !preview_stage || StageIsRecorded(preview_stage)) return;
    if (!IsLiveLibrary(preview_library) || !StageHasEffects(preview_stage)) return;
    fyr_sprite_instance *sprites[kSpriteLayerCount];
    u32 counts[kSpriteLayerCount];
    {
        FYR_ZONE("Wait For Stage Update");
        vorn_BeginCPUProfileZone(context, "Wait For Stage Update");
        for (u32 l = 0; l < kSpriteLayerCount; ++l) {
            sprites[l] = fyr_GetLayerSprites(preview_stage, l);
            counts[l] = fyr_GetLayerSpriteCount(preview_stage, l);
        }
        vorn_EndCPUProfileZone(context);
    }
    // One draw per sprite layer, in layer order, so that layer 3 is drawn
    // over layers 0 to 2 whatever the depth order inside the stage.
    FYR_ZONE("Submit Instance Buffers");
    vorn_BeginCPUProfileZone(context, "Submit Instance Buffers");
    for (u32 l = 0; l < kSpriteLayerCount; ++l) {
        vorn_StartInstanceDrawing(layer, preview_render.sprite_pipeline);
        vorn_DrawInstanceBlock(layer, sprites[l], counts[l]);
    }
    vorn_EndCPUProfileZone(context);
}

void Editor::RenderPresetParticles() {
    vorn_layer *layer = vorn_GetLayer(preset_render.layer);
    if (!layer || !preset_stage) return;
    vorn_SetLayerViewport(layer, 0, 0, kPresetPreviewSize, kPresetPreviewSize, (f32)kPresetPreviewSize,
                          (f32)kPresetPreviewSize);
    vorn_StartInstanceDrawing(layer, preview_render.sprite_pipeline);
    // All sprite layers in one block: the thumbnail is too small for their
    // order to show.
    fyr_sprite_instance *sprites = fyr_GetStageSprites(preset_stage);
    vorn_DrawInstanceBlock(layer, sprites, fyr_GetStageSpriteCount(preset_stage));
}

CameraSettings *Editor::GetCurrentCameraSettings() {
    if (HasCurrentEffect()) return PreviewCameraSettingsOf(current_effect);
    return IsLiveLibrary(preview_library) ? LibraryCameraSettings(preview_library, camera_settings_index) : nullptr;
}

}  // namespace fyr_editor
