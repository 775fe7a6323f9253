// Selecting library items: the current effect that the preview plays, the
// current particle or ribbon emitter inside it, and the item last chosen in
// the library list. Selecting an effect restarts the preview with it and
// points the preview camera at it; selecting an emitter selects its root
// effect first and then narrows the preview to the emitter.
#include <algorithm>

#include "editor/library/effect_records.h"
#include "editor/preview/preview_camera.h"
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

// Brings every direct child's live instances up to date with the child.
void SetUpChildren(Editor *editor, fyr_effect_descriptor *effect) {
    for (u32 i = 0; i < effect->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
        if (child->type == FYR_DESCRIPTOR_PARTICLE_EMITTER)
            editor->SetUpPreviewForEmitter(child, !editor->resimulate_on_edit);
        else
            editor->SyncPreviewEmitter(child);
    }
}

// The pointers of the effect selection that a new effect replaces.
void StartEffectSelection(Editor *editor, fyr_effect_descriptor *effect) {
    editor->path_edit = nullptr;
    editor->current_emitter = nullptr;
    editor->current_ribbon = nullptr;
    editor->current_effect = effect;
    editor->camera_settings_index =
        effect->camera_settings_index == FYR_INVALID_INDEX ? -1 : (i32)effect->camera_settings_index;
    editor->path_index = -1;
    editor->preview_time_ms = 0.0f;
    editor->preview_frame_count = 0;
    editor->emitter_gizmo_dragging = 0;
}

// Which sub-effects play: with "only play selected emitter" only the
// effect's own branch, and always everything below the effect.
void EnableSelectedBranch(Editor *editor, fyr_effect_descriptor *effect, EffectEditorRecord *record) {
    if (editor->only_play_selected_emitter) {
        if (IsLiveItem(record->root_effect)) fyr__disable_all_sub_effectors(record->root_effect);
        editor->EnableAncestors(effect);
        editor->EnableItemTree(effect);
    }
    fyr__enable_all_sub_effectors(effect);
}

// Loads the preview camera from the effect's camera settings (brought into
// the camera popup's ranges, as a file may hold any value); when the
// effect is another than before, places it along the camera's view and
// takes the view (effect or sprite data) its record last showed.
void PointCameraAt(Editor *editor, fyr_effect_descriptor *effect, bool changed, const EffectEditorRecord *record) {
    CameraSettings *settings = PreviewCameraSettingsOf(effect);
    if (settings) {
        KeepCameraSettingsInRange(settings);
        ApplyCameraSettings(settings, &editor->preview_camera);
    }
    if (!changed) return;
    const vorn_vec3 front = editor->preview_camera.front;
    editor->pick_ray = {front.x, front.y, front.z};
    if (settings) editor->effect_position = PlaceEffectAlongRay(editor->preview_camera.position, front, settings);
    editor->sprite_data_baking = record->sprite_data_view;
    editor->preview_mode = record->sprite_data_view ? 2 : 0;
}

// Nothing is selected and the preview is empty.
void DropEffectSelection(Editor *editor) {
    editor->current_effect = nullptr;
    editor->current_emitter = nullptr;
    editor->path_edit = nullptr;
    editor->current_ribbon = nullptr;
    editor->selected_item = nullptr;
    if (editor->preview_stage) fyr_ClearParticles(editor->preview_stage, false);
}

// The solo marks of the current effect's children after `emitter` was
// chosen: with solo on, every sibling but the emitter is muted.
void ApplySolo(Editor *editor, fyr_effect_descriptor *emitter) {
    fyr_effect_descriptor *effect = editor->current_effect;
    if (!editor->solo_mode) {
        fyr__clear_children_mark(effect);
        return;
    }
    if (IsLiveItem(emitter)) {
        fyr__flag_other_sub_effectors(effect, emitter);
        return;
    }
    if (emitter == editor->current_emitter) editor->path_edit = nullptr;
    editor->current_emitter = editor->current_ribbon = nullptr;
    fyr__clear_children_mark(effect);
}

// The path the emitter emits along: only emission type Path selects one.
i32 EmitterPathIndex(fyr_effect_descriptor *emitter) {
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    const bool on_path = properties && properties->emission_type == EmissionType_Path &&
                         emitter->emitter_path_index != FYR_INVALID_INDEX;
    return on_path ? (i32)emitter->emitter_path_index : -1;
}

// Restarts the preview after an emitter was chosen: re-simulated up to the
// time being watched, less one step, when "resimulate_on_edit" is on.
void RestartForEmitter(Editor *editor) {
    if (!editor->resimulate_on_edit) {
        editor->RestartPreviewEffect(0.0f);
        return;
    }
    if (editor->preview_stage) fyr_SetStageSeed(editor->preview_stage, editor->preview_seed);
    const f32 now = editor->preview_time_ms;
    const f32 advance = now > 0.0f ? std::max(0.0f, now - editor->tick_ms) : 0.0f;
    editor->RestartPreviewEffect(advance);
    editor->zero_time_updates = 1;
}

}  // namespace

EffectEditorRecord *Editor::GetRootEffectRecord(fyr_effect_descriptor *item) {
    if (!IsLiveItem(item)) return nullptr;
    const EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(item));
    if (!record || !IsLiveItem(record->root_effect)) return nullptr;
    return GetEffectRecord(fyr__get_descriptor_user_data(record->root_effect));
}

bool Editor::SelectEffect(fyr_effect_descriptor *effect) {
    import_preview_effect = nullptr;
    if (!IsLiveItem(effect)) return false;
    preview_library = effect->library;
    if (effect->uid == 0) return false;
    const fyr_effect_descriptor *previous = HasCurrentEffect() ? current_effect : nullptr;
    if (previous && previous->path_hash != effect->path_hash) DeselectGraph();
    StartEffectSelection(this, effect);
    fyr__clear_children_mark(effect);
    SetUpChildren(this, effect);
    EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(effect));
    if (!record) {
        DropEffectSelection(this);
        return false;
    }
    if (effect->type == FYR_DESCRIPTOR_EFFECT && record->history.count == 0) {
        AddInitialRevision(effect);
        record = GetEffectRecord(fyr__get_descriptor_user_data(effect));
        if (!record) return false;
    }
    EnableSelectedBranch(this, effect, record);
    preview_effect_index = 0;
    RestartPreviewEffect(0.0f);
    effect_duration_ms = fyr__estimate_effect_duration(effect, tick_ms);
    PointCameraAt(this, effect, effect != previous, record);
    if (preview_stage && PreviewEffectState(preview_stage, preview_effect_index))
        fyr_SetEffectPosition(preview_stage, (u32)preview_effect_index, effect_position);
    fyr__str_set(&current_effect_name, effect->name.data);
    return true;
}

void Editor::SelectEmitter(fyr_effect_descriptor *emitter, fyr_effect_descriptor *parent) {
    if (!IsLiveItem(emitter)) return;
    EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(emitter));
    if (!record || !SelectEffect(record->root_effect)) return;
    const bool particles = emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
    current_emitter = particles ? emitter : nullptr;
    current_ribbon = particles ? nullptr : emitter;
    ApplySolo(this, emitter);
    SetUpChildren(this, current_effect);
    selected_item = emitter;
    path_index = EmitterPathIndex(emitter);
    if (only_play_selected_emitter) {
        fyr__disable_all_sub_effectors(current_effect);
        if (IsLiveItem(parent)) fyr__enable_only_sub_effector(parent, emitter);
        EnableAncestors(emitter);
        EnableItemTree(emitter);
    } else if (IsLiveItem(parent)) {
        fyr__enable_all_sub_effectors(parent);
    }
    path_edit = fyr__get_emitter_path(emitter);
    emitter_gizmo_dragging = 0;
    RestartForEmitter(this);
    fyr__str_set(&current_emitter_name, emitter->name.data);
    if (!HasCurrentEffect()) return;
    if (fyr_animation_settings *animation = AnimationSettingsOf(current_effect))
        animation->animation_flags |= FYR_ANIMATION_REFRESH;
}

void Editor::SelectFlatRow(i32 row) {
    if (flat_rows.count == 0) return;
    row_cursor = std::clamp(row, 0, (i32)flat_rows.count - 1);
    fyr_effect_descriptor *item = fyr__descriptor_at(&flat_rows, (u32)row_cursor);
    if (!IsLiveItem(item)) return;
    if (item->type == FYR_DESCRIPTOR_EFFECT) {
        const EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(item));
        if (record && IsLiveItem(record->root_effect)) SelectEffect(record->root_effect);
        fyr__enable_all_sub_effectors(item);
    } else if (fyr__is_emitter(item)) {
        const EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(item));
        SelectEmitter(item, record ? record->parent : item->parent);
    }
    selected_item = item;
    scroll_to_selected_row = 1;
}

void Editor::ClearSelectionPointers() {
    selected_item = nullptr;
    current_effect = nullptr;
    current_emitter = nullptr;
    current_ribbon = nullptr;
}

void Editor::RevealItem(fyr_effect_descriptor *item) {
    if (!IsLiveItem(item)) return;
    for (fyr_effect_descriptor *d = item->parent; IsLiveItem(d); d = d->parent) {
        EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(d));
        if (!record) continue;
        record->row_open_request = 1;
        record->row_close_request = 0;
    }
}

}  // namespace fyr_editor
