// The render targets of the main frame graph as the frame sees them: their
// sizes, applied at every execution of a cached graph from the frame's plain
// record, and the common part of the callbacks through which the user
// interface shows them.
#include <imgui.h>

#include "render/frame/main_frame_graph.h"

namespace fyr_editor {

namespace {

// The size callbacks' common part: the node's record, and the node given the
// size `size_of` reads from it.
vorn_image_view *ApplySize(vorn_resource_node *node, TargetSize (*size_of)(const MainFrameData *)) {
    if (const auto *data = static_cast<const MainFrameData *>(vorn_GetResourceUserData(node))) {
        const TargetSize size = size_of(data);
        vorn_SetResourceWidth(node, size.width);
        vorn_SetResourceHeight(node, size.height);
    }
    return nullptr;
}

TargetSize PreviewSize(const MainFrameData *data) { return data->preview_size; }
TargetSize SpriteSheetTargetSize(const MainFrameData *data) { return data->sprite_sheet_size; }
TargetSize ShapeSize(const MainFrameData *data) { return data->passes.shape_size; }

}  // namespace

vorn_resource_node *FindRenderedTarget(vorn_command_list *list) { return FindRenderedImage(list); }

vorn_image_view *PreviewTargetSizeCallback(vorn_context *, vorn_resource_node *node) {
    return ApplySize(node, PreviewSize);
}

vorn_image_view *SpriteSheetTargetSizeCallback(vorn_context *, vorn_resource_node *node) {
    return ApplySize(node, SpriteSheetTargetSize);
}

vorn_image_view *ShapeTargetSizeCallback(vorn_context *, vorn_resource_node *node) {
    return ApplySize(node, ShapeSize);
}

vorn_image_view *BackgroundTargetCallback(vorn_context *, vorn_resource_node *node) {
    if (const auto *data = static_cast<const MainFrameData *>(vorn_GetResourceUserData(node))) {
        const f32 *color = data->passes.background_color;
        vorn_SetResourceClearColor(node, color[0], color[1], color[2], 1.0f);
    }
    return ApplySize(node, PreviewSize);
}

vorn_pipeline *ShowTargetImage(ImGuiCallbackContext *context, const char *const *names, u32 name_count,
                               vorn_atlas_region *region, vorn_pipeline_template *pipeline_template) {
    if (!context || !context->list) return nullptr;
    vorn_resource_node *target = nullptr;
    for (u32 i = 0; i < name_count && !target; ++i) target = vorn_GetPassInputResource(context->list, names[i]);
    region->image_index = target
                              ? vorn_GetTransientImageBindlessIndex(context->list, target, VORN_GLOBAL_TEXTURE_ARRAYS)
                              : VORN_NO_BINDLESS_INDEX;
    vorn_pipeline *pipeline = vorn_GetPipeline(pipeline_template, context->list);
    if (context->current_pipeline) *context->current_pipeline = pipeline;
    return pipeline;
}

}  // namespace fyr_editor
