// The graphics passes of the previews. Each task reads the plain record it
// was given: the background colour, the grid settings, the camera, the floor,
// the shape to preview and the render-resource sets.
#include "render/preview/preview_passes.h"

#include "render/preview/render_resources.h"

namespace fyr_editor {

namespace {

// The shape preview draws one full-screen triangle; the ground grid a quad
// of two triangles built from the vertex index.
constexpr u32 kFullScreenVertices = 3;
constexpr u32 kGroundQuadVertices = 6;

// The void pointer carries no type check, so each pass using these tasks has to be given a
// PreviewPassData as its user data.
const PreviewPassData *DataOf(void *user_data) { return static_cast<const PreviewPassData *>(user_data); }

}  // namespace

u32 TargetPixels(f32 value) {
    // Written as a negated comparison because a comparison with NaN is false: NaN therefore
    // returns 0 here, just as 0.99 does, and never reaches the cast.
    if (!(value >= 1.0f)) return 0;
    // The limit is tested before the cast, since converting a float too large for u32 is
    // undefined. 1919.7 gives 1919; 20000 and infinity give 16384.
    return value >= (f32)kMaxTargetSide ? kMaxTargetSide : (u32)value;
}

TargetSize TargetSizeOf(f32 width, f32 height) { return TargetSize{TargetPixels(width), TargetPixels(height)}; }

// `data` must not be null; DrawGroundGrid checks it before calling. Null pipelines are tolerated
// and give sampler index 0.
GroundGridConstants MakeGroundGridConstants(const PreviewPassData *data, vorn_vec3 camera, f32 floor_height) {
    GroundGridConstants c = {};
    c.grid_scale = data->grid_scale;
    c.fade_start = data->grid_fade_start;
    c.fade_end = data->grid_fade_end;
    c.one = 1.0f;
    for (u32 i = 0; i < 3; ++i) {
        c.background[i] = data->background_color[i];
        // Colour and alpha are halved alike: a background channel of 0.2 gives a line channel of
        // 0.1, with alpha 0.5 set below.
        c.line[i] = data->background_color[i] * 0.5f;
    }
    c.background[3] = 1.0f;
    c.line[3] = 0.5f;
    c.camera[0] = camera.x;
    c.camera[1] = camera.y;
    c.camera[2] = camera.z;
    c.one_w = 1.0f;
    c.floor_height = floor_height;
    c.extent = data->grid_fade_end;
    c.default_image_index = data->default_image_index;
    c.repeat_sampler_index = data->pipelines ? data->pipelines->repeat_sampler_index : 0;
    // Resolved while recording instead of being kept in the record, because the index belongs to
    // the current frame.
    vorn_uniform_buffer *uniform = vorn_GetUniformBuffer(data->uniform_buffer);
    c.uniform_index = vorn_GetUniformBufferDescriptorIndex(uniform);
    return c;
}

void DrawGroundGrid(vorn_command_list *list, const PreviewPassData *data, vorn_layer *layer, vorn_vec3 camera,
                    f32 floor_height) {
    if (!data || !data->pipelines || !layer) return;
    // The pipeline is fetched before anything is recorded, so a failure leaves the command list as
    // it was.
    vorn_pipeline *pipeline = vorn_GetPipeline(data->pipelines->templates.ground_plane, list);
    if (!pipeline) return;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_LayerViewport(list, layer);
    const GroundGridConstants constants = MakeGroundGridConstants(data, camera, floor_height);
    vorn_cmd_SendPushConstants(list, &constants, sizeof constants);
    vorn_cmd_Draw(list, kGroundQuadVertices, 1, 0, 0);
}

void BackgroundPassTask(vorn_command_list *list, void *user_data) {
    const PreviewPassData *data = DataOf(user_data);
    if (!data) return;
    const f32 *color = data->background_color;
    // Set before the floor is looked at, so a hidden floor still leaves the target in the
    // background colour.
    vorn_SetResourceClearColor(vorn_GetPassOutputResource(list, kBackgroundTargetName), color[0], color[1], color[2],
                               1.0f);
    if (data->floor.hidden) return;
    DrawGroundGrid(list, data, vorn_GetLayer(data->ground_layer), data->camera_position, data->floor.height);
}

void PreviewPassTask(vorn_command_list *list, void *user_data) {
    const PreviewPassData *data = DataOf(user_data);
    if (!data) return;
    // Cleared to transparent black, not to the background colour: tone mapping later lays this
    // image over the separate background target.
    vorn_SetResourceClearColor(vorn_GetPassOutputResource(list, kPreviewTargetName), 0.0f, 0.0f, 0.0f, 0.0f);
    if (vorn_layer *layer = vorn_GetLayer(data->preview_layer)) {
        // The instances and the viewport come from the preview layer, while preview_set may belong
        // to the import library; the two need not be a pair.
        vorn_cmd_BindVertexBuffer(list, 0, 1, vorn_GetLayerVertexBuffer(layer));
        vorn_cmd_LayerViewport(list, layer);
        DrawParticleLayer(list, data->preview_set);
    }
    // Outside the layer check, so a missing layer drops the particles but not the ribbons.
    // Recorded after the particles, they are drawn later in the same pass.
    DrawRibbons(list, &data->ribbons);
}

void PresetPreviewPassTask(vorn_command_list *list, void *user_data) {
    const PreviewPassData *data = DataOf(user_data);
    if (data) DrawParticleLayer(list, data->preset_set);
}

void ShapePreviewPassTask(vorn_command_list *list, void *user_data) {
    const PreviewPassData *data = DataOf(user_data);
    if (!data || !data->pipelines) return;
    const TargetSize size = data->shape_size;
    // One side of 0 is enough to stop, before a pipeline is requested for an empty area.
    if (!size.width || !size.height) return;
    vorn_pipeline *pipeline = vorn_GetPipeline(data->pipelines->templates.shape_preview, list);
    if (!pipeline) return;
    vorn_cmd_BindPipeline(list, pipeline);
    // This pass has no layer to take a viewport from, so the area is built from shape_size.
    vorn_cmd_Clip(list, 0.0f, 0.0f, (f32)size.width, (f32)size.height, 0.0f, 1.0f);
    // The sizeof gives the 56 bytes of the block only because shape_constants is an array inside
    // the record; with a pointer member it would give the pointer's size.
    vorn_cmd_SendPushConstants(list, data->shape_constants, sizeof data->shape_constants);
    vorn_cmd_Draw(list, kFullScreenVertices, 1, 0, 0);
}

}  // namespace fyr_editor
