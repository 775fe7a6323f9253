// What the main frame graph draws this frame, read from the editor record:
// the view flags of its key, the sizes of its targets, what the sprite-data
// draw task draws, and the preview passes' record. The graph itself is
// render/'s; a frame whose view was built before reuses that compiled graph,
// which reads the refreshed record when it executes.
#include "editor/frame/main_frame.h"

#include <imgui.h>

#include "editor/library/effect_records.h"
#include "editor/preview/post_process_view.h"
#include "editor/preview/preview_view.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/ui/imgui_viewport_passes.h"

namespace fyr_editor {

namespace {

// What one frame draws.
struct FrameView {
    MainGraphKey key;
    bool preview_ribbons;
    bool preset_ribbons;
    bool effect;  // a live effect is current
};

bool SpriteDataReady(Editor *editor) {
    return editor->sprite_data_ready.load() == 1 && editor->HasLiveAnimationManager();
}

// "Bloom Mip Levels" of the post-processing the view applies: the sprite
// sheet's while it is shown, else the preview's; the default without a
// current effect or without its record.
u32 KeyBloomMipLevels(Editor *editor, bool effect, u32 view_flags) {
    const EffectEditorRecord *record = effect ? editor->GetEffectRecord(editor->current_effect->user_data) : nullptr;
    if (!record) return kDefaultBloomMipLevels;
    const PostProcessSettings &post = (view_flags & kViewSpriteSheet) ? record->animation_post : record->preview_post;
    return (u32)post.bloom_mip_levels;
}

// Whether the live preview's image stays as it was cleared this frame: no
// sprites and no ribbons to draw, and neither sprite data nor the sprite
// sheet in its place. Its bloom would add nothing to it (every mip is zero),
// so the frame does without the bloom chain, its costliest part on a CPU
// driver.
bool PreviewImageEmpty(Editor *editor, u32 view_flags) {
    if (!(view_flags & kViewLivePreview) || (view_flags & kViewPreviewRibbons)) return false;
    if (view_flags & (kViewSpriteDataDrawn | kViewSpriteSheet)) return false;
    vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer);
    return layer && !vorn_LayerHasDraws(layer);
}

FrameView ReadFrameView(Editor *editor) {
    FrameView view = {};
    view.effect = editor->HasCurrentEffect();
    // Null would ask about every stage.
    view.preview_ribbons = editor->preview_stage && fyr_StageHasRibbons(editor->preview_stage);
    view.preset_ribbons = editor->preset_stage && fyr_StageHasRibbons(editor->preset_stage);
    // The preset stage's ribbons of this frame go to the staging of the
    // current frame in flight, cached graph or not.
    if (view.preset_ribbons) CopyPresetRibbons(editor->context, editor->preset_stage, &editor->preset_ribbon_staging);
    u32 flags = 0;
    if (editor->live_preview_drawn) flags |= kViewLivePreview;
    if (view.preview_ribbons) flags |= kViewPreviewRibbons;
    if (editor->sprite_data_drawn && SpriteDataReady(editor)) flags |= kViewSpriteData;
    if (editor->sprite_data_drawn) flags |= kViewSpriteDataDrawn;
    if (editor->sprite_sheet_drawn) flags |= kViewSpriteSheet;
    if (SelectedEmitter(editor)) flags |= kViewEmitterSelected;
    if (editor->preset_preview_hovered) flags |= kViewPresetPreview;
    if (editor->tonemap_on) flags |= kViewTonemap;
    if (editor->bloom_enabled && !PreviewImageEmpty(editor, flags)) flags |= kViewBloom;
    if (editor->magenta_mask) flags |= kViewMagentaMask;
    if (view.preset_ribbons) flags |= kViewPresetRibbons;
    if (HasImGuiDrawData(&editor->imgui_renderer)) flags |= kViewInterfaceDrawn;
    view.key = MainGraphKey{flags, KeyBloomMipLevels(editor, view.effect, flags)};
    return view;
}

// What the sprite-data draw task draws into this frame.
void RefreshSpriteDataDraw(Editor *editor, const FrameView &view) {
    SpriteDataDrawSettings *draw = &editor->sprite_data_draw;
    const bool sheet = (view.key.view_flags & kViewSpriteSheet) != 0;
    *draw = SpriteDataDrawSettings{};
    draw->target_name = sheet ? kSpriteSheetTargetName : kPreviewTargetName;
    draw->layer = sheet ? editor->anim_billboard_layer : editor->preview_render.layer;
    draw->draw_ground = 1;
    const fyr_animation_settings *animation =
        sheet && view.effect ? AnimationSettingsOf(editor->current_effect) : nullptr;
    if (animation) draw->tiled = (u8)(animation->animation_flags & FYR_ANIMATION_SEAMLESS);
}

// The current effect's animation settings, or null.
const fyr_animation_settings *CurrentAnimation(Editor *editor) {
    return editor->HasCurrentEffect() ? AnimationSettingsOf(editor->current_effect) : nullptr;
}

// The preview's targets: while the sprite sheet is shown and an effect is
// current, the effect's animation frame size; otherwise `preview_render_size`.
TargetSize PreviewTargetSize(Editor *editor) {
    const fyr_animation_settings *animation = editor->sprite_sheet_drawn ? CurrentAnimation(editor) : nullptr;
    if (animation) return TargetSizeOf(animation->frame_width, animation->frame_height);
    return TargetSizeOf(editor->preview_render_size.x, editor->preview_render_size.y);
}

// The current effect's animation frame size; 0 x 0 without an effect.
TargetSize SpriteSheetTargetSize(Editor *editor) {
    const fyr_animation_settings *animation = CurrentAnimation(editor);
    return animation ? TargetSizeOf(animation->frame_width, animation->frame_height) : TargetSize{};
}

// The image callbacks' common part: the editor given as the callback data,
// then the target shown through its region.
vorn_pipeline *ShowTarget(const ImDrawCmd *command, const char *const *names, u32 name_count,
                          vorn_atlas_region *(*region_of)(Editor *), vorn_pipeline_template *(*template_of)(Editor *)) {
    auto *context = static_cast<ImGuiCallbackContext *>(command->UserCallbackData);
    Editor *editor = context ? static_cast<Editor *>(context->user_data) : nullptr;
    if (!editor) return nullptr;
    return ShowTargetImage(context, names, name_count, region_of(editor), template_of(editor));
}

vorn_pipeline_template *InterfaceTemplate(Editor *editor) { return editor->imgui_renderer.pipeline; }
vorn_pipeline_template *SpriteBlendTemplate(Editor *editor) { return editor->pipelines.templates.imgui_sprite_blend; }

}  // namespace

void FillMainFrameData(Editor *editor, MainGraphKey key) {
    MainFrameData *data = &editor->main_frame_data;
    data->context = editor->context;
    data->key = key;
    data->preview_render_size = editor->preview_render_size;
    data->preset_layer = editor->preset_render.layer;
    data->preset_ribbon_pass = &editor->preset_ribbon_pass;
    data->preset_stage = editor->preset_stage;
    data->preset_ribbon_staging = &editor->preset_ribbon_staging;
    data->lookup_buffers = &editor->lookup_buffers;
    data->imgui_renderer = &editor->imgui_renderer;
    data->preview_size = PreviewTargetSize(editor);
    data->sprite_sheet_size = SpriteSheetTargetSize(editor);
    FillPreviewPassData(editor, &data->passes);
    FillPostProcessPassData(editor, &data->post);
    editor->FillSpriteDataPass();
    data->sprite_data = &editor->sprite_data_pass;
}

vorn_resource_node *DeclarePreviewPasses(Editor *editor, u32 view_flags) {
    FillMainFrameData(editor, MainGraphKey{view_flags, kDefaultBloomMipLevels});
    return DeclarePreviewPasses(&editor->main_frame_data, view_flags);
}

vorn_frame_graph *Editor::BuildMainFrameGraph() {
    vorn_BeginCPUProfileZone(context, "Build Main Frame Graph");
    const FrameView view = ReadFrameView(this);
    RefreshSpriteDataDraw(this, view);
    FillMainFrameData(this, view.key);
    vorn_frame_graph *graph = MainFrameGraphOf(&main_frame_data);
    vorn_EndCPUProfileZone(context);
    return graph;
}

void PresetTargetImageCallback(const ImDrawList *, const ImDrawCmd *command) {
    static const char *const names[] = {kPresetTargetName};
    ShowTarget(command, names, 1, [](Editor *e) { return &e->preset_image_region; }, InterfaceTemplate);
}

void PreviewImageCallback(const ImDrawList *, const ImDrawCmd *command) {
    static const char *const names[] = {kTonemappedTargetName, kCompositeTargetName, kPreviewTargetName};
    ShowTarget(command, names, 3, [](Editor *e) { return &e->preview_image_region; }, InterfaceTemplate);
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
