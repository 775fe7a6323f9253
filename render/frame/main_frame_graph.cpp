// The main frame graph: every image the editor shows in a frame, drawn into
// transient targets that the user-interface pass reads, then the interface
// drawn into the swapchain image. The graph's shape depends only on the view
// flags of the key; a frame whose view was built before reuses that compiled
// graph, and sizes, clear colours and instance data reach it through
// callbacks and the editor record when it executes.
#include "render/frame/main_frame_graph.h"

#include <initializer_list>

#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/preview/preset_ribbon_passes.h"
#include "render/preview/preview_passes.h"
#include "render/ui/imgui_viewport_passes.h"

namespace fyr_editor {

namespace {

// Vulkan formats and transient image flags of the targets.
constexpr u32 kHalfFloatRgba = 97;  // R16G16B16A16_SFLOAT
constexpr u32 kUnormRgba = 37;      // R8G8B8A8_UNORM
constexpr u8 kCopyFlags = VORN_IMAGE_RESOURCE_TRANSFER_SRC | VORN_IMAGE_RESOURCE_TRANSFER_DST;
constexpr u8 kShownFlags = VORN_IMAGE_RESOURCE_ARRAY_VIEW;  // sampled by the interface as a texture array
constexpr u32 kBloomPreviewMips = 7;
// What the ribbon vertex buffers are sized for (the default ribbon vertex).
constexpr i32 kDefaultRibbonVertexSize = 0;

// A pass that records nothing: its outputs are only cleared.
void ClearOnlyTask(vorn_command_list *, void *) {}

// What one frame draws.
struct FrameView {
    MainGraphKey key;
    bool preview_ribbons;
    bool preset_ribbons;
    bool effect;  // a live effect is current
};

bool Has(const FrameView &view, u32 flag) { return (view.key.view_flags & flag) != 0; }

u32 AtLeastOne(u32 value) { return value ? value : 1; }

bool SpriteDataReady(Editor *editor) {
    return editor->sprite_data_ready.load() == 1 && editor->HasLiveAnimationManager();
}

// The preset stage's ribbons of this frame go to the host-visible staging of
// the current frame in flight, cached graph or not.
void CopyPresetRibbons(Editor *editor) {
    RibbonStagingBuffers *staging = &editor->preset_ribbon_staging;
    const u32 fif = vorn_CurrentFIF(editor->context) % kFramesInFlight;
    vorn_buffer *segments = staging->segments[fif], *instances = staging->instances[fif];
    vorn_buffer *emitters = staging->emitters[fif];
    if (!segments || !instances) return;
    fyr_CopyRibbonData(editor->preset_stage, vorn_BufferData(segments), vorn_BufferSize(segments),
                       vorn_BufferData(instances), vorn_BufferSize(instances),
                       emitters ? vorn_BufferData(emitters) : nullptr, emitters ? vorn_BufferSize(emitters) : 0);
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

FrameView ReadFrameView(Editor *editor) {
    FrameView view = {};
    view.effect = editor->HasCurrentEffect();
    // Null would ask about every stage.
    view.preview_ribbons = editor->preview_stage && fyr_StageHasRibbons(editor->preview_stage);
    view.preset_ribbons = editor->preset_stage && fyr_StageHasRibbons(editor->preset_stage);
    if (view.preset_ribbons) CopyPresetRibbons(editor);
    u32 flags = 0;
    if (editor->live_preview_drawn) flags |= kViewLivePreview;
    if (view.preview_ribbons) flags |= kViewPreviewRibbons;
    if (editor->sprite_data_drawn && SpriteDataReady(editor)) flags |= kViewSpriteData;
    if (editor->sprite_data_drawn) flags |= kViewSpriteDataDrawn;
    if (editor->sprite_sheet_drawn) flags |= kViewSpriteSheet;
    if (SelectedEmitter(editor)) flags |= kViewEmitterSelected;
    if (editor->preset_preview_hovered) flags |= kViewPresetPreview;
    if (editor->tonemap_on) flags |= kViewTonemap;
    if (editor->bloom_enabled) flags |= kViewBloom;
    if (editor->magenta_mask) flags |= kViewMagentaMask;
    if (view.preset_ribbons) flags |= kViewPresetRibbons;
    if (HasImGuiDrawData(&editor->imgui_renderer)) flags |= kViewInterfaceDrawn;
    view.key = MainGraphKey{flags, KeyBloomMipLevels(editor, view.effect, flags)};
    return view;
}

// What the sprite-data draw task draws into this frame.
void RefreshSpriteDataDraw(Editor *editor, const FrameView &view) {
    SpriteDataDrawSettings *draw = &editor->sprite_data_draw;
    const bool sheet = Has(view, kViewSpriteSheet);
    *draw = SpriteDataDrawSettings{};
    draw->target_name = sheet ? kSpriteSheetTargetName : kPreviewTargetName;
    draw->layer = sheet ? editor->anim_billboard_layer : editor->preview_render.layer;
    draw->draw_ground = 1;
    const fyr_animation_settings *animation =
        sheet && view.effect ? AnimationSettingsOf(editor->current_effect) : nullptr;
    if (animation) draw->tiled = (u8)(animation->animation_flags & FYR_ANIMATION_SEAMLESS);
}

// --- Declarations ---

vorn_resource_node *AddTarget(const char *name, u32 format, u8 flags, u32 width, u32 height, u32 mips,
                              vorn_resource_image_callback callback, Editor *editor) {
    const vorn_image_resource_info info = {format, flags, width, height, mips, 1};
    vorn_resource_node *node = vorn_AddTransientImageResource(name, &info);
    vorn_SetResourceUserData(node, editor);
    if (callback) vorn_SetResourceImageCallback(node, callback);
    return node;
}

vorn_resource_node *AddBuffer(const char *name, u32 flags, u64 size) {
    const vorn_buffer_resource_info info = {flags, size};
    return vorn_AddTransientBufferResource(name, &info);
}

void AddPass(vorn_pass_node *(*begin)(const char *), const char *name, std::initializer_list<vorn_resource_node *> in,
             std::initializer_list<vorn_resource_node *> out, vorn_pass_callback task, void *user_data) {
    begin(name);
    for (vorn_resource_node *node : in) vorn_ConnectInput(node);
    for (vorn_resource_node *node : out) vorn_ConnectOutput(node);
    vorn_SetPassTask(task, user_data);
    vorn_EndPass();
}

// The targets of the preview area: its image (when the preview tab shows
// one), the background and the depth buffer the ground grid writes.
struct PreviewTargets {
    vorn_resource_node *image;
    vorn_resource_node *background;
    vorn_resource_node *depth;
};

PreviewTargets AddPreviewTargets(Editor *editor, const FrameView &view) {
    const u32 width = AtLeastOne(TargetPixels(editor->preview_render_size.x));
    const u32 height = AtLeastOne(TargetPixels(editor->preview_render_size.y));
    const bool bloom = Has(view, kViewBloom);
    PreviewTargets targets = {};
    if (Has(view, kViewLivePreview) || Has(view, kViewSpriteDataDrawn)) {
        targets.image = AddTarget(kPreviewTargetName, kHalfFloatRgba, bloom ? kCopyFlags : kShownFlags, width, height,
                                  bloom ? kBloomPreviewMips : 1, PreviewTargetSizeCallback, editor);
        vorn_SetResourceClearColor(targets.image, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    targets.background = AddTarget(kBackgroundTargetName, kUnormRgba, kShownFlags, width, height, 1,
                                   BackgroundTargetCallback, editor);
    targets.depth = AddTarget(kPreviewDepthName, VORN_DEVICE_DEPTH_FORMAT, bloom ? kCopyFlags : 0, width, height, 1,
                              PreviewTargetSizeCallback, editor);
    // The background pass writes the depth buffer, so it is never culled.
    vorn_FlagResourceAsEssential(targets.depth);
    return targets;
}

// The live preview: the preview layer's instances uploaded and drawn.
void AddLivePreview(Editor *editor, vorn_resource_node *image) {
    vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer);
    vorn_resource_node *written = vorn_AddTransientLayerResource("Write particle buffer", layer, 0);
    vorn_resource_node *read = vorn_AddTransientLayerResource("Read particle buffer", layer, 1);
    AddPass(vorn_BeginTransferPass, "Upload FYR Pass", {}, {written, read}, vorn_UploadInstanceLayerData, layer);
    AddPass(vorn_BeginRenderPass, "Preview Pass", {written, read}, {image}, PreviewPassTask, editor);
}

// The sprite-data preview: its target cleared.
void AddSpriteDataPreview(vorn_resource_node *image) {
    AddPass(vorn_BeginRenderPass, "Sprite Data Pass", {}, {image}, ClearOnlyTask, nullptr);
}

vorn_resource_node *AddShapePreview(Editor *editor) {
    const TargetSize size = ShapeTargetSize(editor);
    vorn_resource_node *target = AddTarget(kShapeTargetName, kHalfFloatRgba, kShownFlags, AtLeastOne(size.width),
                                           AtLeastOne(size.height), 1, ShapeTargetSizeCallback, editor);
    vorn_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 0.0f);
    AddPass(vorn_BeginRenderPass, "Draw Shape Preview", {}, {target}, ShapePreviewPassTask, editor);
    return target;
}

// The preset stage's ribbons drawn over the thumbnail: copied to the
// device, turned into geometry, drawn.
void AddPresetRibbons(Editor *editor, vorn_resource_node *target) {
    PresetRibbonPassContext *pass = &editor->preset_ribbon_pass;
    InitPresetRibbonPassContext(pass, editor->preset_stage, &editor->preset_ribbon_staging, &editor->preset_render,
                                &editor->lookup_buffers);
    pass->segment_buffer = AddBuffer(kPresetRibbonSegmentBufferName, 0, fyr_GetTotalRibbonSegmentBufferSize());
    pass->instance_buffer = AddBuffer(kPresetRibbonInstanceBufferName, 0, fyr_GetTotalRibbonInstanceBufferSize());
    pass->emitter_buffer = AddBuffer(kPresetEmitterBufferName, 0, fyr_GetTotalRibbonEmitterBufferSize());
    pass->vertex_buffer = AddBuffer(kPresetRibbonVertexBufferName, VORN_BUFFER_RESOURCE_VERTEX,
                                    fyr_GetTotalRibbonVertexBufferSize(kDefaultRibbonVertexSize));
    pass->index_buffer =
        AddBuffer(kPresetRibbonIndexBufferName, VORN_BUFFER_RESOURCE_INDEX, fyr_GetTotalRibbonIndexBufferSize());
    AddPass(vorn_BeginTransferPass, "Transfer Ribbon Data", {},
            {pass->segment_buffer, pass->instance_buffer, pass->emitter_buffer}, TransferPresetRibbonDataTask, pass);
    AddPass(vorn_BeginComputePass, "Compute Ribbons",
            {pass->segment_buffer, pass->instance_buffer, pass->emitter_buffer},
            {pass->vertex_buffer, pass->index_buffer}, ComputePresetRibbonsTask, pass);
    AddPass(vorn_BeginRenderPass, "Draw Ribbons Pass", {pass->vertex_buffer, pass->index_buffer}, {target},
            DrawPresetRibbonsTask, pass);
}

vorn_resource_node *AddPresetPreview(Editor *editor, const FrameView &view) {
    vorn_layer *layer = vorn_GetLayer(editor->preset_render.layer);
    vorn_resource_node *written = vorn_AddTransientLayerResource("Preset Write particle buffer", layer, 0);
    vorn_resource_node *read = vorn_AddTransientLayerResource("Preset Read particle buffer", layer, 1);
    vorn_resource_node *target = AddTarget(kPresetTargetName, kUnormRgba, kShownFlags, kPresetPreviewSize,
                                           kPresetPreviewSize, 1, nullptr, nullptr);
    vorn_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
    AddPass(vorn_BeginTransferPass, "Upload Preset FYR Pass", {}, {written, read}, vorn_UploadInstanceLayerData, layer);
    AddPass(vorn_BeginRenderPass, "Preset Preview Pass", {written, read}, {target}, PresetPreviewPassTask, editor);
    if (Has(view, kViewPresetRibbons)) AddPresetRibbons(editor, target);
    return target;
}

// The interface pass reads every image it shows (which keeps them alive) and
// writes the swapchain image; with nothing to draw, the swapchain image is
// only cleared.
void AddInterface(Editor *editor, std::initializer_list<vorn_resource_node *> shown) {
    if (AddImGuiViewportPasses(&editor->imgui_renderer, editor->imgui_renderer.main_viewport)) {
        for (vorn_resource_node *node : shown)
            if (node) vorn_ConnectInput(node);
    } else {
        vorn_BeginRenderPass("Draw Nothing");
        vorn_SetPassTask(ClearOnlyTask, nullptr);
    }
    vorn_ConnectSwapchainOutput();
    vorn_EndPass();
}

vorn_resource_node *DeclarePreview(Editor *editor, const FrameView &view) {
    const PreviewTargets preview = AddPreviewTargets(editor, view);
    AddPass(vorn_BeginRenderPass, "Background Pass", {}, {preview.background, preview.depth}, BackgroundPassTask,
            editor);
    if (Has(view, kViewLivePreview)) AddLivePreview(editor, preview.image);
    else if (Has(view, kViewSpriteDataDrawn)) AddSpriteDataPreview(preview.image);
    return preview.image;
}

vorn_frame_graph *DeclareMainFrameGraph(Editor *editor, const FrameView &view) {
    vorn_ImportSwapchainResource();
    vorn_resource_node *preview = DeclarePreview(editor, view);
    vorn_resource_node *shape = Has(view, kViewEmitterSelected) ? AddShapePreview(editor) : nullptr;
    vorn_resource_node *preset = Has(view, kViewPresetPreview) ? AddPresetPreview(editor, view) : nullptr;
    AddInterface(editor, {preview, shape, preset});
    return vorn_EndFrameGraph();
}

// The node of that name a compiled graph declared, or null.
vorn_resource_node *GraphResource(vorn_frame_graph *graph, const char *name) {
    auto **found = (vorn_resource_node **)vorn__graph_map_find(&graph->resources_by_name, sizeof(vorn_resource_node *),
                                                               vorn__graph_name_key(name));
    return found ? *found : nullptr;
}

// The preset ribbon tasks find their buffers through the editor's one
// context record, which the graph declared last filled: a cached graph
// that is reused points it back at its own nodes.
void PointPresetRibbonsAt(Editor *editor, vorn_frame_graph *graph) {
    PresetRibbonPassContext *pass = &editor->preset_ribbon_pass;
    pass->segment_buffer = GraphResource(graph, kPresetRibbonSegmentBufferName);
    pass->instance_buffer = GraphResource(graph, kPresetRibbonInstanceBufferName);
    pass->emitter_buffer = GraphResource(graph, kPresetEmitterBufferName);
    pass->vertex_buffer = GraphResource(graph, kPresetRibbonVertexBufferName);
    pass->index_buffer = GraphResource(graph, kPresetRibbonIndexBufferName);
}

}  // namespace

vorn_resource_node *DeclarePreviewPasses(Editor *editor, u32 view_flags) {
    FrameView view = {};
    view.key = MainGraphKey{view_flags, kDefaultBloomMipLevels};
    return DeclarePreview(editor, view);
}

namespace {

vorn_frame_graph *BuildGraph(Editor *editor) {
    const FrameView view = ReadFrameView(editor);
    RefreshSpriteDataDraw(editor, view);
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, editor->context, &view.key, sizeof view.key, kMainFrameGraphName);
    if (vorn_frame_graph *cached = vorn_GetCachedFrameGraph(editor->context, &key)) {
        if (Has(view, kViewPresetPreview) && Has(view, kViewPresetRibbons)) PointPresetRibbonsAt(editor, cached);
        return cached;
    }
    if (!vorn_BeginFrameGraph(editor->context, kMainFrameGraphName, &key)) return nullptr;
    return DeclareMainFrameGraph(editor, view);
}

}  // namespace

vorn_frame_graph *Editor::BuildMainFrameGraph() {
    vorn_BeginCPUProfileZone(context, "Build Main Frame Graph");
    vorn_frame_graph *graph = BuildGraph(this);
    vorn_EndCPUProfileZone(context);
    return graph;
}

}  // namespace fyr_editor
