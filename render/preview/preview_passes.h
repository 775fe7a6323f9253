// The graphics passes of the previews: the background with its ground grid,
// the live preview's particles, the preset thumbnail and the emitter's shape
// preview. The main frame graph adds the passes; their tasks run when the
// graph executes and read what changes from frame to frame (colours, camera,
// sizes, the selection) from the plain record given as their user data,
// which the editor fills before the graph executes (editor/preview/).
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <cstddef>

#include "render/pipelines/pipeline_records.h"
#include "render/preview/render_sets.h"
#include "render/preview/ribbon_passes.h"

namespace fyr_editor {

// Names of the frame-graph nodes the preview passes write and read.
constexpr const char *kPreviewTargetName = "Preview Tab Target";
constexpr const char *kBackgroundTargetName = "Background Target";
constexpr const char *kPreviewDepthName = "Preview Depth Buffer";
constexpr const char *kShapeTargetName = "Shape Target";
constexpr const char *kPresetTargetName = "Preset Target";

// The preset thumbnail's size in pixels, whatever shows it.
constexpr u32 kPresetPreviewSize = 256;
// The largest side a preview target is given.
constexpr u32 kMaxTargetSide = 16384;

// A target side from a size in floats: truncated; 0 below 1 (and for NaN),
// at most kMaxTargetSide.
u32 TargetPixels(f32 value);

// A render target's size in pixels.
struct TargetSize {
    u32 width;
    u32 height;
};
// Both sides through TargetPixels.
TargetSize TargetSizeOf(f32 width, f32 height);

// The push constants of a ground-grid draw (84 bytes).
struct GroundGridConstants {
    f32 grid_scale;           // "Grid Scale"
    f32 fade_start;           // "Grid Fade Start"
    f32 fade_end;             // "Grid Fade End"
    f32 one;
    f32 background[4];        // background colour, alpha 1
    f32 line[4];              // background colour x 0.5
    f32 camera[3];            // preview camera position
    f32 one_w;
    f32 floor_height;
    f32 extent;               // "Grid Fade End" again: how far the ground quad reaches
    u32 default_image_index;  // the default shape image (2D textures)
    u32 repeat_sampler_index;
    u32 uniform_index;        // the preview set's "fyr uniform" of this frame
};
static_assert(sizeof(GroundGridConstants) == 84, "the ground grid's push block is 84 bytes");
static_assert(offsetof(GroundGridConstants, background) == 16 && offsetof(GroundGridConstants, line) == 32 &&
                  offsetof(GroundGridConstants, camera) == 48 && offsetof(GroundGridConstants, floor_height) == 64 &&
                  offsetof(GroundGridConstants, default_image_index) == 72 &&
                  offsetof(GroundGridConstants, uniform_index) == 80,
              "the ground grid's push block as the shaders read it");

// The floor the background draws.
struct FloorSettings {
    f32 height;
    bool hidden;
};

// Bytes of the "Draw Shape Preview" push block.
constexpr u32 kShapePreviewConstantsSize = 56;

// What the preview passes read when they execute; a zero-filled record
// draws nothing.
struct PreviewPassData {
    f32 background_color[3];
    f32 grid_scale;       // "Grid Scale"
    f32 grid_fade_start;  // "Grid Fade Start"
    f32 grid_fade_end;    // "Grid Fade End"
    vorn_vec3 camera_position;  // the preview camera's
    FloorSettings floor;
    vorn_handle ground_layer;   // whose viewport the ground grid takes
    vorn_handle preview_layer;  // the live preview's particles
    ParticleRenderResources *preview_set;  // what the live preview's particles are drawn with
    ParticleRenderResources *preset_set;   // what the preset thumbnail is drawn with
    vorn_handle uniform_buffer;            // the preview set's "fyr uniform"
    const EditorPipelines *pipelines;
    u32 default_image_index;  // the default shape image (2D textures)
    TargetSize shape_size;    // "Shape Target"'s size; 0 x 0 without a shape to preview
    u8 shape_constants[kShapePreviewConstantsSize];  // the "Draw Shape Preview" push block
    PreviewRibbonData ribbons;  // the live preview's ribbon chain
};

// The block from the record's grid settings and background colour, the
// camera position and the floor height.
GroundGridConstants MakeGroundGridConstants(const PreviewPassData *data, vorn_vec3 camera, f32 floor_height);

// Pass tasks; the user data is a PreviewPassData.
// "Background Pass": clears the background target to the background colour
// and, unless the floor is hidden, draws the ground grid.
void BackgroundPassTask(vorn_command_list *list, void *user_data);
// "Preview Pass": the preview layer's particles (drawn with the import
// library's set when the previewed effect comes from the import library),
// then the preview stage's ribbons when the pass reads their geometry.
void PreviewPassTask(vorn_command_list *list, void *user_data);
// "Preset Preview Pass": the preset layer's particles with the preset set.
void PresetPreviewPassTask(vorn_command_list *list, void *user_data);
// "Draw Shape Preview": the selected emitter's shape as the colour gradient
// editor describes it, over the whole shape target.
void ShapePreviewPassTask(vorn_command_list *list, void *user_data);

// Records the ground grid with `layer`'s viewport: the "Ground Plane"
// pipeline, the 84-byte block, 6 vertices. Nothing when the pipeline cannot
// be had for the pass.
void DrawGroundGrid(vorn_command_list *list, const PreviewPassData *data, vorn_layer *layer, vorn_vec3 camera,
                    f32 floor_height);

}  // namespace fyr_editor
