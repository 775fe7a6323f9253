// What the previews show this frame, read from the editor record into the
// plain record of the preview passes.
#include "editor/preview/preview_view.h"

#include <cstring>

#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

// The image of an emitter descriptor (particle or ribbon), or null.
const fyr_image_record *ImageOf(const fyr_effect_descriptor *emitter) {
    return emitter ? static_cast<const fyr_image_record *>(emitter->image) : nullptr;
}

}  // namespace

fyr_effect_descriptor *SelectedEmitter(Editor *editor) {
    if (editor->HasCurrentEmitter()) return editor->current_emitter;
    if (editor->current_effect && IsLiveItem(editor->current_ribbon)) return editor->current_ribbon;
    return nullptr;
}

const fyr_image_record *SelectedEmitterImage(Editor *editor) { return ImageOf(SelectedEmitter(editor)); }

TargetSize ShapeTargetSize(Editor *editor) {
    const fyr_image_record *image = SelectedEmitterImage(editor);
    return image ? TargetSizeOf(image->width, image->height) : TargetSize{};
}

FloorSettings CurrentFloor(Editor *editor) {
    FloorSettings floor = {0.0f, false};
    if (!editor->HasCurrentEffect()) return floor;
    if (const CameraSettings *camera = editor->GetCurrentCameraSettings()) {
        floor.height = camera->floor_height;
        floor.hidden = camera->hide_floor != 0;
    }
    if (!editor->sprite_sheet_drawn) return floor;
    if (const fyr_animation_settings *animation = AnimationSettingsOf(editor->current_effect))
        floor.hidden = (animation->animation_flags & FYR_ANIMATION_SEAMLESS) || animation->camera_hide_floor;
    return floor;
}

void FillPreviewPassData(Editor *editor, PreviewPassData *data) {
    for (u32 i = 0; i < 3; ++i) data->background_color[i] = editor->background_color[i];
    data->grid_scale = editor->grid_scale;
    data->grid_fade_start = editor->grid_fade_start;
    data->grid_fade_end = editor->grid_fade_end;
    data->camera_position = editor->preview_camera.position;
    data->floor = CurrentFloor(editor);
    data->ground_layer = editor->sprite_sheet_drawn ? editor->anim_billboard_layer : editor->preview_render.layer;
    data->preview_layer = editor->preview_render.layer;
    // The import library's set draws through the preview's layer with the
    // import library's shapes and emitter records.
    const bool imported = editor->import_library && editor->preview_library == editor->import_library;
    data->preview_set = imported ? &editor->animation_render : &editor->preview_render;
    data->preset_set = &editor->preset_render;
    data->uniform_buffer = editor->preview_render.uniform_buffer;
    data->pipelines = &editor->pipelines;
    data->default_image_index = editor->default_shape_image_index;
    data->shape_size = ShapeTargetSize(editor);
    static_assert(sizeof data->shape_constants == sizeof editor->shape_preview_constants, "one push block");
    memcpy(data->shape_constants, editor->shape_preview_constants, sizeof data->shape_constants);
    PreviewRibbonData *ribbons = &data->ribbons;
    ribbons->stage = editor->preview_stage;
    ribbons->staging = &editor->preview_ribbon_staging;
    ribbons->lookup = &editor->lookup_buffers;
    ribbons->set = &editor->preview_render;
    ribbons->draw_set = data->preview_set;
    // A paused preview shows the last update itself, not a blend towards it.
    ribbons->lerp = editor->paused ? 1.0f : editor->timer_lerp;
}

}  // namespace fyr_editor
