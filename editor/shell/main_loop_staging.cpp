// Staging of a frame's instance data: the animation instances of the
// animation and sprite-data previews and the ribbon data of the effect
// preview go straight into the mapped memory of this frame in flight's
// buffers. Nothing is staged while a request is pending or a library is
// being loaded, so that no data of a library being replaced reaches the GPU.
#include <cmath>
#include <cstring>

#include "editor/shell/main_loop_steps.h"
#include "editor/shell/settings.h"

namespace fyr_editor {

namespace {

// The sprite-data settings' flag that asks for the sprite data to be baked
// again: the recorded data no longer matches the effect.
constexpr u32 kSpriteDataRebake = 0x4;

// Copies `size` bytes into the buffer's host memory, never past its end.
void CopyIntoBuffer(vorn_buffer *buffer, const void *source, u64 size) {
    if (!buffer || !source || size == 0) return;
    void *target = vorn_BufferData(buffer);
    if (!target) return;
    const u64 capacity = vorn_BufferSize(buffer);
    memcpy(target, source, size < capacity ? size : capacity);
}

const fyr_vector *ActiveInstances(fyr_animation_manager *manager) {
    return &manager->active[manager->buffer_index & 1u];
}

// Places every live instance and sets its clock.
void PlaceInstances(fyr_animation_manager *manager, fyr_vec3 position, f32 clock) {
    const fyr_vector *active = ActiveInstances(manager);
    for (u32 i = 0; i < active->count; ++i) {
        const u32 slot = fyr__vector_data<u32>(active)[i];
        fyr_SetAnimationInstancePosition(manager, (i32)slot, position);
        if (slot < manager->instances.count) fyr__vector_at<fyr_animation_instance>(&manager->instances, slot)->clock = clock;
    }
}

// The manager's update and the copy of its instance list, its sprite offsets
// and, with recorded ribbons, its ribbon offsets.
void CopyManagerLists(Editor *editor, fyr_animation_manager *manager, u32 fif) {
    fyr_UpdateAnimationManager(manager);
    CopyIntoBuffer(editor->animation_instance_buffers[fif], manager->frame_instances.data,
                   fyr_GetAnimationInstancesSize(manager));
    CopyIntoBuffer(editor->animation_offset_buffers[fif], manager->sprite_offsets.data,
                   fyr_GetAnimationOffsetsSize(manager));
    if (fyr_AnimationManagerHasSpriteData(manager))
        CopyIntoBuffer(editor->ribbon_offset_buffers[fif], manager->ribbon_offsets.data,
                       fyr_GetAnimationRibbonOffsetsSize(manager));
}

void StageAnimation(Editor *editor, u32 fif) {
    fyr_animation_settings *record = AnimationSettingsOf(editor->current_effect);
    // An animation that no longer matches its effect waits to be recorded
    // again.
    if (!record || (record->animation_flags & FYR_ANIMATION_REFRESH)) return;
    editor->magenta_mask = SettingOn(&editor->settings, editor->animation_view_hovered ? "animation_magenta_mask"
                                                                                    : "animation_magenta_mask_always");
    if (!editor->HasLiveAnimationManager()) return;
    fyr_animation_manager *manager = editor->animation_manager;
    PlaceInstances(manager, {record->position_x, record->position_y, record->position_z}, record->current_time);
    if (ActiveInstances(manager)->count == 0) return;
    FYR_ZONE("Animation Instance Staging");
    CopyManagerLists(editor, manager, fif);
}

// The instance time of the sprite-data preview: the continuous time with
// compute playback, else the time snapped down to a whole recorded frame.
f32 SpriteDataClock(const Editor *editor, const fyr_sprite_data_settings *record) {
    if (editor->sprite_data_tab_use_compute == 1 || record->frames == 0 || record->animation_length <= 0.0f)
        return record->playback_time;
    const f32 frame_length = record->animation_length / (f32)record->frames;
    return floorf(record->playback_time / record->animation_length * (f32)record->frames) * frame_length;
}

void StageSpriteData(Editor *editor, u32 fif, f32 elapsed_ms) {
    if (vorn_layer *layer = (vorn_layer *)vorn_GetByHandle(&editor->preview_render.layer)) {
        vorn_SetLayerIntensity(layer, 1.0f);
        vorn_SetLayerColor(layer, editor->background_color[0], editor->background_color[1],
                           editor->background_color[2], 1.0f);
    }
    if (!editor->HasCurrentEffect()) return;
    fyr_effect_descriptor *effect = editor->current_effect;
    fyr_sprite_data_settings *record = SpriteDataSettingsOf(effect);
    if (!record || !fyr__storage_map_get<fyr_sprite_data>(&effect->library->sprite_data, effect->path_hash)) return;
    if (editor->sprite_data_playing) {
        // Past the end the clock wraps round, by what it overshot: a slow
        // frame does not hold playback at the start.
        record->playback_time += elapsed_ms;
        if (record->playback_time > record->animation_length)
            record->playback_time = record->animation_length > 0.0f
                                        ? fmodf(record->playback_time, record->animation_length)
                                        : 0.0f;
    }
    if (!editor->HasLiveAnimationManager()) return;
    fyr_animation_manager *manager = editor->animation_manager;
    PlaceInstances(manager, editor->effect_position, SpriteDataClock(editor, record));
    if ((record->flags & kSpriteDataRebake) || ActiveInstances(manager)->count == 0) return;
    FYR_ZONE("Sprite Data Instance Staging");
    CopyManagerLists(editor, manager, fif);
}

void StageRibbons(Editor *editor, u32 fif) {
    FYR_ZONE("Ribbon Staging Copy");
    fyr_stage *stage = editor->preview_stage;
    if (!stage || !fyr_StageHasRibbons(stage)) return;
    const vorn_vec3 camera = editor->preview_camera.position;
    fyr_SetStageCamera(stage, {camera.x, camera.y, camera.z}, {camera.x, camera.y, camera.z});
    vorn_buffer *segments = editor->preview_ribbon_staging.segments[fif];
    vorn_buffer *ribbons = editor->preview_ribbon_staging.instances[fif];
    vorn_buffer *emitters = editor->preview_ribbon_staging.emitters[fif];
    if (!segments || !ribbons) return;
    fyr_CopyRibbonData(stage, vorn_BufferData(segments), vorn_BufferSize(segments), vorn_BufferData(ribbons),
                       vorn_BufferSize(ribbons), emitters ? vorn_BufferData(emitters) : nullptr,
                       emitters ? vorn_BufferSize(emitters) : 0);
}

}  // namespace

void StageInstances(Editor *editor, u32 fif, f32 elapsed_ms) {
    // A bake records into the library's sprite data: nothing of it is read.
    if (editor->request_code.load() != 0 || editor->library_busy.load() || editor->bake_thread) return;
    if (editor->preview_mode == 1) {
        if (editor->HasCurrentEffect()) StageAnimation(editor, fif);
    } else if (editor->preview_mode == 2) {
        StageSpriteData(editor, fif, elapsed_ms);
    } else if (editor->preview_mode == 0 && editor->camera_settings_index != -1) {
        StageRibbons(editor, fif);
    }
}

}  // namespace fyr_editor
