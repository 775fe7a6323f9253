// The graphics passes of the previews. Each task reads the editor record it
// was given: the background colour, the grid settings, the camera, the
// selection and the render-resource sets.
#include "render/preview/preview_passes.h"

#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/preview/render_resources.h"

namespace fyr_editor {

namespace {

// The shape preview draws one full-screen triangle; the ground grid a quad
// of two triangles built from the vertex index.
constexpr u32 kFullScreenVertices = 3;
constexpr u32 kGroundQuadVertices = 6;

Editor *EditorOf(void *user_data) { return static_cast<Editor *>(user_data); }

// The image of an emitter descriptor (particle or ribbon), or null.
const fyr_image_record *ImageOf(const fyr_effect_descriptor *emitter) {
    return emitter ? static_cast<const fyr_image_record *>(emitter->image) : nullptr;
}

}  // namespace

u32 TargetPixels(f32 value) {
    if (!(value >= 1.0f)) return 0;
    return value >= (f32)kMaxTargetSide ? kMaxTargetSide : (u32)value;
}

TargetSize TargetSizeOf(f32 width, f32 height) { return TargetSize{TargetPixels(width), TargetPixels(height)}; }

GroundGridConstants MakeGroundGridConstants(const Editor *editor, vorn_vec3 camera, f32 floor_height) {
    GroundGridConstants c = {};
    c.grid_scale = editor->grid_scale;
    c.fade_start = editor->grid_fade_start;
    c.fade_end = editor->grid_fade_end;
    c.one = 1.0f;
    for (u32 i = 0; i < 3; ++i) {
        c.background[i] = editor->background_color[i];
        c.line[i] = editor->background_color[i] * 0.5f;
    }
    c.background[3] = 1.0f;
    c.line[3] = 0.5f;
    c.camera[0] = camera.x;
    c.camera[1] = camera.y;
    c.camera[2] = camera.z;
    c.one_w = 1.0f;
    c.floor_height = floor_height;
    c.extent = editor->grid_fade_end;
    c.default_image_index = editor->default_shape_image_index;
    c.repeat_sampler_index = editor->pipelines.repeat_sampler_index;
    vorn_uniform_buffer *uniform = vorn_GetUniformBuffer(editor->preview_render.uniform_buffer);
    c.uniform_index = vorn_GetUniformBufferDescriptorIndex(uniform);
    return c;
}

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

void DrawGroundGrid(vorn_command_list *list, Editor *editor, vorn_layer *layer, vorn_vec3 camera, f32 floor_height) {
    if (!editor || !layer) return;
    vorn_pipeline *pipeline = vorn_GetPipeline(editor->pipelines.templates.ground_plane, list);
    if (!pipeline) return;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_LayerViewport(list, layer);
    const GroundGridConstants constants = MakeGroundGridConstants(editor, camera, floor_height);
    vorn_cmd_SendPushConstants(list, &constants, sizeof constants);
    vorn_cmd_Draw(list, kGroundQuadVertices, 1, 0, 0);
}

void BackgroundPassTask(vorn_command_list *list, void *user_data) {
    Editor *editor = EditorOf(user_data);
    if (!editor) return;
    const FloorSettings floor = CurrentFloor(editor);
    const f32 *color = editor->background_color;
    vorn_SetResourceClearColor(vorn_GetPassOutputResource(list, kBackgroundTargetName), color[0], color[1], color[2],
                               1.0f);
    if (floor.hidden) return;
    const vorn_handle layer = editor->sprite_sheet_drawn ? editor->anim_billboard_layer : editor->preview_render.layer;
    DrawGroundGrid(list, editor, vorn_GetLayer(layer), editor->preview_camera.position, floor.height);
}

void PreviewPassTask(vorn_command_list *list, void *user_data) {
    Editor *editor = EditorOf(user_data);
    if (!editor) return;
    vorn_SetResourceClearColor(vorn_GetPassOutputResource(list, kPreviewTargetName), 0.0f, 0.0f, 0.0f, 0.0f);
    vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer);
    if (!layer) return;
    vorn_cmd_BindVertexBuffer(list, 0, 1, vorn_GetLayerVertexBuffer(layer));
    vorn_cmd_LayerViewport(list, layer);
    // The import library's set draws through the preview's layer with the
    // import library's shapes and emitter records.
    const bool imported = editor->import_library && editor->preview_library == editor->import_library;
    DrawParticleLayer(list, imported ? &editor->animation_render : &editor->preview_render);
}

void PresetPreviewPassTask(vorn_command_list *list, void *user_data) {
    Editor *editor = EditorOf(user_data);
    if (editor) DrawParticleLayer(list, &editor->preset_render);
}

void ShapePreviewPassTask(vorn_command_list *list, void *user_data) {
    Editor *editor = EditorOf(user_data);
    if (!editor) return;
    const TargetSize size = ShapeTargetSize(editor);
    if (!size.width || !size.height) return;
    vorn_pipeline *pipeline = vorn_GetPipeline(editor->pipelines.templates.shape_preview, list);
    if (!pipeline) return;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_Clip(list, 0.0f, 0.0f, (f32)size.width, (f32)size.height, 0.0f, 1.0f);
    vorn_cmd_SendPushConstants(list, editor->shape_preview_constants, sizeof editor->shape_preview_constants);
    vorn_cmd_Draw(list, kFullScreenVertices, 1, 0, 0);
}

}  // namespace fyr_editor
