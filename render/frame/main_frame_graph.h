// The main frame graph: what the renderer executes at the end of each
// displayed frame. Compiling a graph is costly, so it is cached under a key of
// the view it draws; a frame with the same view reuses the compiled graph.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The graph's name, also the name its cache key carries.
constexpr const char *kMainFrameGraphName = "Main Frame Graph";

// View flags of the key: the user interface has something to draw.
constexpr u32 kViewInterfaceDrawn = 0x1000;
// Bloom mip levels of the key when no effect's post-processing applies.
constexpr u32 kDefaultBloomMipLevels = 7;

// The user data hashed into the cache key together with the swapchain's
// size and format (8 bytes).
struct MainGraphKey {
    u32 view_flags;
    u32 bloom_mip_levels;
};
static_assert(sizeof(MainGraphKey) == 8, "the main graph's key data is 8 bytes");

}  // namespace fyr_editor
