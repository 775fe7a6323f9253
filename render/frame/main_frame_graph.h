// The main frame graph: what the renderer executes at the end of each
// displayed frame. Compiling a graph is costly, so it is cached under a key of
// the view it draws; a frame with the same view reuses the compiled graph, and
// what changes from frame to frame without changing the graph's shape (sizes,
// clear colours, push constants, instance counts) is read by callbacks when
// the graph executes, from a plain record that the editor fills before each
// execution (editor/frame/).
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/preview/post_process_passes.h"
#include "render/preview/preview_passes.h"
#include "render/preview/sprite_data_passes.h"
#include "render/ui/imgui_renderer.h"

namespace fyr_editor {

// The graph's name, also the name its cache key carries.
constexpr const char *kMainFrameGraphName = "Main Frame Graph";

// View flags of the key (0x200 and 0x800 are never set).
constexpr u32 kViewLivePreview = 0x1;       // the preview tab drew the live effect preview
constexpr u32 kViewPreviewRibbons = 0x2;    // the preview stage has live ribbons
constexpr u32 kViewSpriteData = 0x4;        // the sprite-data preview was drawn and its data is ready
constexpr u32 kViewSpriteSheet = 0x8;       // the animation tab drew the sprite sheet
constexpr u32 kViewEmitterSelected = 0x10;  // a particle or ribbon emitter is selected
constexpr u32 kViewPresetPreview = 0x20;    // a preset menu item is hovered
constexpr u32 kViewTonemap = 0x40;
constexpr u32 kViewBloom = 0x80;
constexpr u32 kViewMagentaMask = 0x100;
constexpr u32 kViewPresetRibbons = 0x400;   // the preset stage has live ribbons
constexpr u32 kViewInterfaceDrawn = 0x1000; // the user interface has something to draw
// The preview tab drew the sprite-data preview, baked or not: the graph then
// has the preview's target even before there is data to play back.
constexpr u32 kViewSpriteDataDrawn = 0x2000;

// Targets besides the preview's (preview_passes.h) that the interface shows.
constexpr const char *kSpriteSheetTargetName = "Sprite Sheet Tab Target";
constexpr const char *kSpriteSheetFrameTargetName = "Sprite Sheet Frame Target";

// Bloom mip levels of the key when no effect's post-processing applies.
constexpr u32 kDefaultBloomMipLevels = 7;

// The user data hashed into the cache key together with the swapchain's
// size and format (8 bytes).
struct MainGraphKey {
    u32 view_flags;
    u32 bloom_mip_levels;
};
static_assert(sizeof(MainGraphKey) == 8, "the main graph's key data is 8 bytes");

// What the main frame graph is declared from, and what its callbacks and
// pass tasks read when it executes. A compiled graph keeps pointing at the
// record (its user data), so the record outlives the graphs, and is filled
// again before every execution.
struct MainFrameData {
    // Read when the graph is declared.
    vorn_context *context;
    MainGraphKey key;
    fyr_vec2 preview_render_size;   // pixels of the preview tab's image
    vorn_handle preset_layer;       // the preset set's layer
    PresetRibbonPassContext *preset_ribbon_pass;  // filled when the graph declares the preset ribbons
    fyr_stage *preset_stage;
    RibbonStagingBuffers *preset_ribbon_staging;
    GraphLookupBuffers *lookup_buffers;
    ImGuiRenderer *imgui_renderer;
    // Read when it executes (and for the first sizes when it is declared).
    TargetSize preview_size;       // of the preview's targets
    TargetSize sprite_sheet_size;  // of the sprite sheet's
    PreviewPassData passes;
    PostProcessPassData post;  // the preview's bloom and tone mapping
    SpriteDataPassData *sprite_data;  // the sprite-data playback chain's record
};

// The main frame graph of the record's view: the cached graph of its key
// when there is one (the preset ribbon tasks then pointed back at its
// nodes), else a new graph declared and compiled. Null when no graph could
// be begun.
vorn_frame_graph *MainFrameGraphOf(MainFrameData *data);

// The preview area's part of the main frame graph, declared into the calling
// thread's graph as the main frame graph declares it for these view flags:
// the preview's targets, "Background Pass", the preview's content and its
// bloom and tone mapping. The node of the image the interface shows
// ("Tonemapped Target", else "Composite Target", else "Preview Tab
// Target"); null when the flags draw no preview.
vorn_resource_node *DeclarePreviewPasses(MainFrameData *data, u32 view_flags);

// The preset stage's ribbons of this frame into the host-visible staging of
// the current frame in flight.
void CopyPresetRibbons(vorn_context *context, fyr_stage *stage, RibbonStagingBuffers *staging);

// The current pass's input named "Preview Tab Target", else "Sprite Sheet Tab
// Target", else "Sprite Sheet Frame Target"; null when none.
vorn_resource_node *FindRenderedTarget(vorn_command_list *list);

// Image size callbacks of the graph's targets (user data: the
// MainFrameData). The renderer runs them at every execution, so a cached
// graph follows the current sizes; each sets the node's width and height and
// returns null.
// The preview: `preview_size`.
vorn_image_view *PreviewTargetSizeCallback(vorn_context *context, vorn_resource_node *node);
// `sprite_sheet_size`.
vorn_image_view *SpriteSheetTargetSizeCallback(vorn_context *context, vorn_resource_node *node);
// The shape preview's size (`passes.shape_size`).
vorn_image_view *ShapeTargetSizeCallback(vorn_context *context, vorn_resource_node *node);
// "Background Target": the preview size, and its clear colour, the
// background colour (a pass begins, and clears, before its task runs).
vorn_image_view *BackgroundTargetCallback(vorn_context *context, vorn_resource_node *node);

// The common part of the user-interface image callbacks, while the viewport
// pass draws: finds the first of `names` among the pass's inputs, writes its
// texture-array index into `region` (no index when none is found: a
// target's index holds for one execution only, so a region whose target the
// pass does not read shows nothing rather than another image), and makes
// `pipeline_template`'s pipeline the current one. That pipeline; null
// without a pass.
vorn_pipeline *ShowTargetImage(ImGuiCallbackContext *context, const char *const *names, u32 name_count,
                               vorn_atlas_region *region, vorn_pipeline_template *pipeline_template);

}  // namespace fyr_editor
