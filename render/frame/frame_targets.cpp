// The render targets of the main frame graph as the frame sees them: their
// sizes, applied at every execution of a cached graph, and the callbacks
// through which the user interface shows them.
#include <imgui.h>

#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/frame/main_frame_graph.h"
#include "render/preview/preview_passes.h"

namespace fyr_editor {

namespace {

Editor *EditorOf(vorn_resource_node *node) { return static_cast<Editor *>(vorn_GetResourceUserData(node)); }

// The current effect's animation settings, or null.
const fyr_animation_settings *CurrentAnimation(Editor *editor) {
    return editor->HasCurrentEffect() ? AnimationSettingsOf(editor->current_effect) : nullptr;
}

TargetSize PreviewTargetSize(Editor *editor) {
    const fyr_animation_settings *animation = editor->sprite_sheet_drawn ? CurrentAnimation(editor) : nullptr;
    if (animation) return TargetSizeOf(animation->frame_width, animation->frame_height);
    return TargetSizeOf(editor->preview_render_size.x, editor->preview_render_size.y);
}

TargetSize SpriteSheetTargetSize(Editor *editor) {
    const fyr_animation_settings *animation = CurrentAnimation(editor);
    return animation ? TargetSizeOf(animation->frame_width, animation->frame_height) : TargetSize{};
}

// The size callbacks' common part: the node's editor, and the node given the
// size `size_of` has for it.
vorn_image_view *ApplySize(vorn_resource_node *node, TargetSize (*size_of)(Editor *)) {
    if (Editor *editor = EditorOf(node)) {
        const TargetSize size = size_of(editor);
        vorn_SetResourceWidth(node, size.width);
        vorn_SetResourceHeight(node, size.height);
    }
    return nullptr;
}

// The image callbacks' common part: the target's index into the region, then
// the pipeline the region draws with made current. A target's index holds
// for one execution only, so a region whose target the pass does not read
// gets no index (its image is not drawn) rather than keep one that may name
// another image by now.
vorn_pipeline *ShowTarget(const ImDrawCmd *command, const char *const *names, u32 name_count,
                          vorn_atlas_region *(*region_of)(Editor *), vorn_pipeline_template *(*template_of)(Editor *)) {
    auto *context = static_cast<ImGuiCallbackContext *>(command->UserCallbackData);
    Editor *editor = context ? static_cast<Editor *>(context->user_data) : nullptr;
    if (!editor || !context->list) return nullptr;
    vorn_resource_node *target = nullptr;
    for (u32 i = 0; i < name_count && !target; ++i) target = vorn_GetPassInputResource(context->list, names[i]);
    region_of(editor)->image_index =
        target ? vorn_GetTransientImageBindlessIndex(context->list, target, VORN_GLOBAL_TEXTURE_ARRAYS)
               : VORN_NO_BINDLESS_INDEX;
    vorn_pipeline *pipeline = vorn_GetPipeline(template_of(editor), context->list);
    if (context->current_pipeline) *context->current_pipeline = pipeline;
    return pipeline;
}

vorn_pipeline_template *InterfaceTemplate(Editor *editor) { return editor->imgui_renderer.pipeline; }
vorn_pipeline_template *SpriteBlendTemplate(Editor *editor) { return editor->pipelines.templates.imgui_sprite_blend; }

}  // namespace

vorn_resource_node *FindRenderedTarget(vorn_command_list *list) {
    for (const char *name : {kPreviewTargetName, kSpriteSheetTargetName, kSpriteSheetFrameTargetName})
        if (vorn_resource_node *node = vorn_GetPassInputResource(list, name)) return node;
    return nullptr;
}

vorn_image_view *PreviewTargetSizeCallback(vorn_context *, vorn_resource_node *node) {
    return ApplySize(node, PreviewTargetSize);
}

vorn_image_view *SpriteSheetTargetSizeCallback(vorn_context *, vorn_resource_node *node) {
    return ApplySize(node, SpriteSheetTargetSize);
}

vorn_image_view *ShapeTargetSizeCallback(vorn_context *, vorn_resource_node *node) {
    return ApplySize(node, ShapeTargetSize);
}

vorn_image_view *BackgroundTargetCallback(vorn_context *, vorn_resource_node *node) {
    if (Editor *editor = EditorOf(node)) {
        const f32 *color = editor->background_color;
        vorn_SetResourceClearColor(node, color[0], color[1], color[2], 1.0f);
    }
    return ApplySize(node, PreviewTargetSize);
}

void PresetTargetImageCallback(const ImDrawList *, const ImDrawCmd *command) {
    static const char *const names[] = {kPresetTargetName};
    ShowTarget(command, names, 1, [](Editor *e) { return &e->preset_image_region; }, InterfaceTemplate);
}

void PreviewImageCallback(const ImDrawList *, const ImDrawCmd *command) {
    static const char *const names[] = {kTonemappedTargetName};
    ShowTarget(command, names, 1, [](Editor *e) { return &e->preview_image_region; }, InterfaceTemplate);
}

void ShapeImageCallback(const ImDrawList *, const ImDrawCmd *command) {
    static const char *const names[] = {kShapeTargetName};
    ShowTarget(command, names, 1, [](Editor *e) { return &e->shape_image_region; }, SpriteBlendTemplate);
}

void SpriteSheetImageCallback(const ImDrawList *, const ImDrawCmd *command) {
    static const char *const names[] = {kTonemappedTargetName, kCompositeTargetName, kSpriteSheetTargetName};
    ShowTarget(command, names, 3, [](Editor *e) { return &e->sprite_sheet_image_region; }, InterfaceTemplate);
}

}  // namespace fyr_editor
