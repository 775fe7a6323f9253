// The main frame graph: what the renderer executes at the end of each
// displayed frame. Compiling a graph is costly, so it is cached under a key of
// the view it draws; a frame with the same view reuses the compiled graph, and
// what changes from frame to frame without changing the graph's shape (sizes,
// clear colours, push constants, instance counts) is read by callbacks when
// the graph executes.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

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
// Bloom mip levels of the key when no effect's post-processing applies.
constexpr u32 kDefaultBloomMipLevels = 7;

// The user data hashed into the cache key together with the swapchain's
// size and format (8 bytes).
struct MainGraphKey {
    u32 view_flags;
    u32 bloom_mip_levels;
};
static_assert(sizeof(MainGraphKey) == 8, "the main graph's key data is 8 bytes");

// The current pass's input named "Preview Tab Target", else "Sprite Sheet Tab
// Target", else "Sprite Sheet Frame Target"; null when none.
vorn_resource_node *FindRenderedTarget(vorn_command_list *list);

}  // namespace fyr_editor
