// Sprite-data playback in the editor: the playback manager set up for the
// current effect, its tables and colour ramps uploaded and every recorded
// frame's box measured on the GPU, the chain's record filled each frame,
// and the boxes the sprite-data export asks the main thread for.
#include <sparkweave/files/sprite_data_file.h>

#include "editor/preview/sprite_data_options.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/preview/gpu_uploads.h"

namespace fyr_editor {

namespace {

// Sizes of the playback manager.
constexpr u32 kPlaybackInstanceCapacity = kSpriteDataInstanceCapacity;
constexpr u32 kPlaybackShapeCapacity = 100000;

// The clock step between two measured frames of an entry: its length over
// its frames, else one tick of `rate` frames per second.
f32 MeasuredFrameStep(const fyr_sprite_data_info *entry, f32 rate) {
    if (entry->frame_count > 0 && entry->animation_length_in_time > 0.0f)
        return entry->animation_length_in_time / (f32)entry->frame_count;
    return 1000.0f / (rate > 0.0f ? rate : FYR_ANIMATION_PLAYBACK_RATE);
}

}  // namespace

void Editor::CreateSpriteDataObjects() {
    CreateSpriteDataComputes(device, &sprite_data_gpu);
    CreateImageProcessorCompute(device, &image_processor);
    // The main loop stages each frame's lists straight into the playback
    // chain's staging.
    for (u32 f = 0; f < kFramesInFlight; ++f) {
        animation_instance_buffers[f] = sprite_data_gpu.instances[f];
        animation_offset_buffers[f] = sprite_data_gpu.offsets[f];
        ribbon_offset_buffers[f] = sprite_data_gpu.ribbon_offsets[f];
    }
}

void Editor::FreeSpriteDataObjects() {
    for (u32 f = 0; f < kFramesInFlight; ++f)
        animation_instance_buffers[f] = animation_offset_buffers[f] = ribbon_offset_buffers[f] = nullptr;
    FreeSpriteDataComputes(device, &sprite_data_gpu);
    FreeImageProcessorCompute(&image_processor);
    sprite_data_pass = SpriteDataPassData{};
    sprite_data_effect = nullptr;
    sprite_data_ready.store(0);
}

bool Editor::UploadSpriteData(fyr_animation_manager *manager) {
    return UploadSpriteDataTables(device, &sprite_data_gpu, manager, FillGpuShapeFrame);
}

u32 Editor::ComputeSpriteDataBounds(fyr_animation_manager *manager, fyr_effect_descriptor *effect, u32 frames) {
    if (!IsLiveItem(effect) || !fyr__has_object_tag(manager, fyr_object_kind_animation_manager)) return 0;
    const fyr_sprite_data_info *entry = fyr__storage_map_get<fyr_sprite_data_info>(&manager->effects, effect->path_hash);
    if (!entry) return 0;
    const fyr_sprite_data_settings *s = SpriteDataSettingsOf(effect);
    bounds_animation_manager = manager;
    BoundsMeasurement job = {export_context, &sprite_data_gpu, manager, effect->path_hash, frames,
                             MeasuredFrameStep(entry, s ? s->recording_frame_rate : 0.0f), s ? s->reserved[0] : 0u};
    const u32 measured = MeasureSpriteDataBounds(job);
    bounds_animation_manager = nullptr;
    return measured;
}

bool Editor::SetUpSpriteDataPlayback(fyr_effect_descriptor *effect, fyr_sprite_data *record, u32 frames) {
    sprite_data_ready.store(0);
    if (!IsLiveItem(effect)) return false;
    if (!HasLiveAnimationManager())
        animation_manager = fyr_CreateAnimationManager(kPlaybackInstanceCapacity, kPlaybackShapeCapacity);
    if (!HasLiveAnimationManager()) return false;
    fyr_animation_manager *manager = animation_manager;
    fyr_ResetAnimationManager(manager);
    fyr_AddEffectShapesToAnimationManager(manager, effect);
    // The shapes' frames numbered in the manager's own list before the
    // sprite data is added: its emitter and ribbon records name them so.
    fyr__number_animation_manager_shapes(manager);
    // The effect's shapes in an image of their own; the manager's shape
    // records then name its layers, so the upload below builds the
    // gpu-shapes list for it.
    SetUpSpriteDataShapes(context, &sprite_data_gpu, manager, &preview_render.shape_collection,
                          preview_render.sampler_index);
    const fyr_vec3 camera = preview_stage ? preview_stage->camera : fyr_vec3{0.0f, 0.0f, 0.0f};
    // Only recorded data is played: nothing is recorded here.
    const bool added = (record || fyr_GetSpriteData(effect)) &&
                       fyr_AddSpriteDataToAnimationManager(manager, effect, preview_stage, camera, record);
    // Adding the sprite data baked its colour ramps into the manager's own
    // atlas, which the playback samples.
    const bool ramps = added && SetUpSpriteDataRamps(context, &sprite_data_gpu, manager, preview_render.sampler_index);
    const i32 instance = added ? fyr_AddAnimationInstance(manager, effect->path_hash, 0) : -1;
    const bool uploaded = ramps && UploadSpriteData(manager);
    if (uploaded) ComputeSpriteDataBounds(manager, effect, frames);
    if (instance != -1) fyr_SetAnimationInstancePosition(manager, instance, effect_position);
    sprite_data_effect = effect;
    sprite_data_ready.store(uploaded && instance != -1 ? 1 : 0);
    return sprite_data_ready.load() == 1;
}

void Editor::FillSpriteDataPass() {
    SpriteDataPassData *pass = &sprite_data_pass;
    pass->gpu = &sprite_data_gpu;
    pass->manager = HasLiveAnimationManager() && sprite_data_ready.load() == 1 ? animation_manager : nullptr;
    pass->set = &preview_render;
    pass->pipelines = &pipelines;
    pass->layer = sprite_data_draw.layer;
    pass->tiled = sprite_data_draw.tiled;
    const vorn_vec3 eye = preview_mode == 1 ? animation_camera.position : preview_camera.position;
    pass->camera[0] = eye.x;
    pass->camera[1] = eye.y;
    pass->camera[2] = eye.z;
}

void Editor::MeasureExportBounds() {
    // Every effect of the export's manager, over all its recorded frames.
    fyr_animation_manager *manager = bounds_animation_manager;
    bounds_measured.store(0);
    if (!fyr__has_object_tag(manager, fyr_object_kind_animation_manager) || !UploadSpriteData(manager)) return;
    bool measured = true;
    for (u32 i = 0; i < fyr__storage_map_size(&manager->effects) && measured; ++i) {
        const fyr_sprite_data_info *entry = fyr__storage_map_at<fyr_sprite_data_info>(&manager->effects, i);
        BoundsMeasurement job = {export_context, &sprite_data_gpu, manager, entry->path_hash, entry->frames.count,
                                 MeasuredFrameStep(entry, manager->playback_rate), 0};
        measured = MeasureSpriteDataBounds(job) == entry->frames.count;
    }
    bounds_animation_manager = manager;
    bounds_measured.store(measured ? 1 : 0);
    // The device tables now hold the export's: the preview's playback is set
    // up again before it draws.
    sprite_data_ready.store(0);
    playback_upload_needed = 1;
}

}  // namespace fyr_editor
