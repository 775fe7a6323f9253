// The render resources, uploads and what the preview passes and the main
// frame graph read (editor/preview/, editor/frame/, render/).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <atomic>

#include "render/frame/main_frame_graph.h"
#include "render/preview/render_sets.h"

namespace fyr_editor {

// What the sprite-data draw task draws and where; the main frame graph
// refreshes it each frame and the export fills it for its own graph.
struct SpriteDataDrawSettings {
    const char *target_name;  // the output to clear and draw into
    f32 clear_color[4];
    vorn_handle layer;        // whose viewport the draw uses
    u8 draw_ground;
    u8 tiled;                 // nine copies, for seamless sheets
};

struct PreviewRenderState {
    fyr_effect_library *preview_library;  // the library of the effect in the preview
    fyr_effect_library *import_library;   // the library of the Import Library window; null when none
    RibbonStagingBuffers preset_ribbon_staging;
    PresetRibbonPassContext preset_ribbon_pass;
    GraphLookupBuffers lookup_buffers;
    vorn_buffer *lookup_staging_buffer;  // host-visible; made by the first lookup upload, only grown
    WidgetGeometryBuffers widget_geometry;
    WidgetMesh widget_mesh;                 // "Widget Mesh Layer" and its sphere
    vorn_handle default_shape_image;        // 16 x 16 checker
    u32 default_shape_image_index;          // its sampled-image index (2D textures)
    const char *default_shape_image_name;   // "default_shape"
    vorn_handle anim_billboard_layer;       // "Anim Billboard Layer"
    // Through these the user interface shows render targets: the image
    // callbacks of the main frame graph write the target's index into them.
    vorn_atlas_region preview_image_region;
    vorn_atlas_region preset_image_region;  // 256 x 256
    vorn_atlas_region sprite_sheet_image_region;
    vorn_atlas_region shape_image_region;
    vorn_context *export_context;        // headless, for exports and bounds measurement
    vorn_handle export_billboard_layer;  // "Export Billboard Layer", on the export context
    fyr_vec2 sprite_sheet_frame_size;    // 256 x 256 at start
    u32 sprite_data_frame_count;         // 32 at start; the baking writes its frame count here
    u32 sprite_data_frame_limit;         // 32 at start
    f32 grid_scale;       // "Grid Scale", 1 at start
    f32 grid_fade_start;  // "Grid Fade Start", 50 at start
    f32 grid_fade_end;    // "Grid Fade End", 150 at start
    u8 shape_preview_constants[56];  // the "Draw Shape Preview" push block, written by the gradient editor
    // Per-frame view flags, cleared by DrawUI before the tabs draw.
    u8 live_preview_drawn;
    u8 sprite_data_drawn;
    u8 sprite_sheet_drawn;
    std::atomic<u8> sprite_data_ready;  // 1 once the baking thread has finished
    u8 tonemap_on;              // 1 at start
    u8 bloom_enabled;           // "Enable Bloom", 1 at start
    u8 preset_preview_hovered;  // a preset menu item is hovered: its preview renders
    fyr_vec2 preview_render_size;  // pixels of the preview tab's image
    SpriteDataDrawSettings sprite_data_draw;  // refreshed by the main frame graph each frame
    MainFrameData main_frame_data;  // what the main frame graph's callbacks and passes read; refreshed each frame
};

}  // namespace fyr_editor
