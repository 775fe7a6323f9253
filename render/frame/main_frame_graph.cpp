// The main frame graph as far as the editor draws today: the swapchain image
// with the user interface drawn into it (or, with nothing to draw, only
// cleared). The preview, sprite-sheet, shape and preset passes join it here
// as their renderers come.
#include "render/frame/main_frame_graph.h"

#include "editor/shell/editor.h"
#include "render/ui/imgui_viewport_passes.h"

namespace fyr_editor {

namespace {

// The task of the pass that only clears the swapchain image.
void DrawNothingTask(vorn_command_list *, void *) {}

MainGraphKey MakeMainGraphKey(Editor *editor) {
    MainGraphKey key = {};
    if (HasImGuiDrawData(&editor->imgui_renderer)) key.view_flags |= kViewInterfaceDrawn;
    key.bloom_mip_levels = kDefaultBloomMipLevels;
    return key;
}

}  // namespace

vorn_frame_graph *Editor::BuildMainFrameGraph() {
    const MainGraphKey key_data = MakeMainGraphKey(this);
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, &key_data, sizeof key_data, kMainFrameGraphName);
    if (vorn_frame_graph *cached = vorn_GetCachedFrameGraph(context, &key)) return cached;
    if (!vorn_BeginFrameGraph(context, kMainFrameGraphName, &key)) return nullptr;
    vorn_ImportSwapchainResource();
    if (!AddImGuiViewportPasses(&imgui_renderer, imgui_renderer.main_viewport)) {
        vorn_BeginRenderPass("Draw Nothing");
        vorn_SetPassTask(DrawNothingTask, nullptr);
    }
    // Either pass clears the swapchain image with the swapchain's clear
    // colour and draws into it.
    vorn_ConnectSwapchainOutput();
    vorn_EndPass();
    return vorn_EndFrameGraph();
}

}  // namespace fyr_editor
