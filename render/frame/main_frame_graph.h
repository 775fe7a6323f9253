// The main frame graph: what the renderer executes at the end of each
// displayed frame. Compiling a graph is costly, so it is cached under a key of
// the view it draws; a frame with the same view reuses the compiled graph, and
// what changes from frame to frame without changing the graph's shape (sizes,
// clear colours, push constants, instance counts) is read by callbacks when
// the graph executes.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/ui/imgui_renderer.h"

namespace fyr_editor {

class Editor;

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
constexpr const char *kTonemappedTargetName = "Tonemapped Target";
constexpr const char *kCompositeTargetName = "Composite Target";

// Bloom mip levels of the key when no effect's post-processing applies.
constexpr u32 kDefaultBloomMipLevels = 7;

// The user data hashed into the cache key together with the swapchain's
// size and format (8 bytes).
struct MainGraphKey {
    u32 view_flags;
    u32 bloom_mip_levels;
};
static_assert(sizeof(MainGraphKey) == 8, "the main graph's key data is 8 bytes");

// The preview area's part of the main frame graph, declared into the calling
// thread's graph as the main frame graph declares it for these view flags:
// the preview's targets, "Background Pass" and the preview's content. The
// preview's image node; null when the flags draw no preview.
vorn_resource_node *DeclarePreviewPasses(Editor *editor, u32 view_flags);

// The current pass's input named "Preview Tab Target", else "Sprite Sheet Tab
// Target", else "Sprite Sheet Frame Target"; null when none.
vorn_resource_node *FindRenderedTarget(vorn_command_list *list);

// Image size callbacks of the graph's targets (user data: the editor). The
// renderer runs them at every execution, so a cached graph follows the
// current sizes; each sets the node's width and height and returns null.
// The preview: while the sprite sheet is shown and an effect is current,
// the effect's animation frame size; otherwise `preview_render_size`.
vorn_image_view *PreviewTargetSizeCallback(vorn_context *context, vorn_resource_node *node);
// The current effect's animation frame size; 0 x 0 without an effect.
vorn_image_view *SpriteSheetTargetSizeCallback(vorn_context *context, vorn_resource_node *node);
// The selected emitter's image size; 0 x 0 without an emitter or image.
vorn_image_view *ShapeTargetSizeCallback(vorn_context *context, vorn_resource_node *node);
// "Background Target": the preview size, and its clear colour, the
// background colour (a pass begins, and clears, before its task runs).
vorn_image_view *BackgroundTargetCallback(vorn_context *context, vorn_resource_node *node);

// User-interface image callbacks, added to a draw list before the image of a
// render target (callback data: the editor). While the viewport pass draws,
// each finds its target among the pass's inputs, writes the target's
// texture-array index into the atlas region the interface draws, and makes
// the pipeline the region draws with the current one.
// "Preset Target" into `preset_image_region`, "pipeline_imgui".
void PresetTargetImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);
// "Tonemapped Target" into `preview_image_region`, "pipeline_imgui".
void PreviewImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);
// "Shape Target" into `shape_image_region`, "ImGui Sprite Blend".
void ShapeImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);
// "Tonemapped Target", else "Composite Target", else "Sprite Sheet Tab
// Target" into `sprite_sheet_image_region`, "pipeline_imgui".
void SpriteSheetImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);

}  // namespace fyr_editor
