// The main frame graph: every image the editor shows in a frame, drawn into
// transient targets that the user-interface pass reads, then the interface
// drawn into the swapchain image. The graph's shape depends only on the view
// flags of the key; a frame whose view was built before reuses that compiled
// graph, and sizes, clear colours and instance data reach it through
// callbacks and the frame's plain record when it executes.
#include "render/frame/main_frame_graph.h"

#include <initializer_list>

#include "render/preview/graph_declaration.h"
#include "render/preview/preset_ribbon_passes.h"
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

bool Has(const MainFrameData *data, u32 flag) { return (data->key.view_flags & flag) != 0; }

u32 AtLeastOne(u32 value) { return value ? value : 1; }

// --- Declarations ---

vorn_resource_node *AddTarget(const char *name, u32 format, u8 flags, u32 width, u32 height, u32 mips,
                              vorn_resource_image_callback callback, MainFrameData *data) {
    const vorn_image_resource_info info = {format, flags, width, height, mips, 1};
    return AddGraphImage(name, &info, callback, data);
}

vorn_resource_node *AddBuffer(const char *name, u32 flags, u64 size) {
    const vorn_buffer_resource_info info = {flags, size};
    return vorn_AddTransientBufferResource(name, &info);
}

// The preview's image is post-processed in this graph: bloom is on and the
// sprite sheet is not shown (while it is, the preview is shown as rendered).
bool PreviewBloom(const MainFrameData *data) { return Has(data, kViewBloom) && !Has(data, kViewSpriteSheet); }
bool PreviewTonemap(const MainFrameData *data) { return Has(data, kViewTonemap) && !Has(data, kViewSpriteSheet); }

// The targets of the preview area: its image (when the preview tab shows
// one), the background and the depth buffer the ground grid writes.
struct PreviewTargets {
    vorn_resource_node *image;
    vorn_resource_node *background;
    vorn_resource_node *depth;
};

PreviewTargets AddPreviewTargets(MainFrameData *data) {
    const u32 width = AtLeastOne(TargetPixels(data->preview_render_size.x));
    const u32 height = AtLeastOne(TargetPixels(data->preview_render_size.y));
    const bool bloom = Has(data, kViewBloom);
    PreviewTargets targets = {};
    if (Has(data, kViewLivePreview) || Has(data, kViewSpriteDataDrawn)) {
        // The bloom chain samples it as a plain 2D image; otherwise the tone
        // mapping or the interface reads it as a texture array.
        const u8 flags = PreviewBloom(data) ? kCopyFlags : kShownFlags;
        targets.image = AddTarget(kPreviewTargetName, kHalfFloatRgba, flags, width, height,
                                  bloom ? kBloomPreviewMips : 1, PreviewTargetSizeCallback, data);
        vorn_SetResourceClearColor(targets.image, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    targets.background = AddTarget(kBackgroundTargetName, kUnormRgba, kShownFlags, width, height, 1,
                                   BackgroundTargetCallback, data);
    targets.depth = AddTarget(kPreviewDepthName, VORN_DEVICE_DEPTH_FORMAT, bloom ? kCopyFlags : 0, width, height, 1,
                              PreviewTargetSizeCallback, data);
    // The background pass writes the depth buffer, so it is never culled.
    vorn_FlagResourceAsEssential(targets.depth);
    return targets;
}

// The live preview's ribbon chain, sized for the preview stage's maxima:
// the staged data copied to the device, then turned into geometry. The
// vertex and index buffers, for the preview pass to read.
struct RibbonGeometry {
    vorn_resource_node *vertices;
    vorn_resource_node *indices;
};

u64 AtLeastFour(u64 size) { return size >= 4 ? size : 4; }

RibbonGeometry AddPreviewRibbons(MainFrameData *data) {
    fyr_stage *stage = data->passes.ribbons.stage;
    PreviewRibbonData *ribbons = &data->passes.ribbons;
    vorn_resource_node *segments = AddBuffer(kRibbonSegmentBufferName, 0, AtLeastFour(fyr_GetRibbonSegmentBufferSize(stage)));
    vorn_resource_node *instances =
        AddBuffer(kRibbonInstanceBufferName, 0, AtLeastFour(fyr_GetRibbonInstanceBufferSize(stage)));
    vorn_resource_node *emitters = AddBuffer(kRibbonEmitterBufferName, 0, AtLeastFour(fyr_GetRibbonEmitterBufferSize(stage)));
    const RibbonGeometry geometry = {
        AddBuffer(kRibbonVertexBufferName, VORN_BUFFER_RESOURCE_VERTEX,
                  AtLeastFour(fyr_GetRibbonVertexBufferSize(stage, kDefaultRibbonVertexSize))),
        AddBuffer(kRibbonIndexBufferName, VORN_BUFFER_RESOURCE_INDEX, AtLeastFour(fyr_GetRibbonIndexBufferSize(stage)))};
    AddGraphPass(vorn_BeginTransferPass, "Transfer Ribbon Data", {}, {segments, instances, emitters},
                 TransferRibbonDataTask, ribbons);
    AddGraphPass(vorn_BeginComputePass, "Compute Ribbons", {segments, instances, emitters},
                 {geometry.vertices, geometry.indices}, ComputeRibbonsTask, ribbons);
    return geometry;
}

// The live preview: the preview layer's instances uploaded and drawn, with
// the preview stage's ribbons when it has live ones.
void AddLivePreview(MainFrameData *data, vorn_resource_node *image) {
    vorn_layer *layer = vorn_GetLayer(data->passes.preview_layer);
    vorn_resource_node *written = vorn_AddTransientLayerResource("Write particle buffer", layer, 0);
    vorn_resource_node *read = vorn_AddTransientLayerResource("Read particle buffer", layer, 1);
    AddGraphPass(vorn_BeginTransferPass, "Upload FYR Pass", {}, {written, read}, vorn_UploadInstanceLayerData, layer);
    const RibbonGeometry ribbons = Has(data, kViewPreviewRibbons) ? AddPreviewRibbons(data) : RibbonGeometry{};
    AddGraphPass(vorn_BeginRenderPass, "Preview Pass", {written, read, ribbons.vertices, ribbons.indices}, {image},
                 PreviewPassTask, &data->passes);
}

// Bloom and tone mapping of the preview's image. The image the interface
// shows: "Tonemapped Target", else "Composite Target", else the image.
vorn_resource_node *AddPreviewPostProcessing(MainFrameData *data, const PreviewTargets &preview) {
    vorn_resource_node *image = preview.image;
    if (!image) return nullptr;
    const u32 width = vorn_GetResourceWidth(image), height = vorn_GetResourceHeight(image);
    if (PreviewBloom(data)) {
        const vorn_image_resource_info bloom = {kHalfFloatRgba, kCopyFlags, width, height,
                                                data->key.bloom_mip_levels, 1};
        // Read as a texture array by the tone mapping and the interface.
        const vorn_image_resource_info composite = {kHalfFloatRgba, kShownFlags, width, height, 1, 1};
        image = AddBloomPasses(image, &bloom, &composite, PreviewTargetSizeCallback, data, &data->post);
    }
    if (!PreviewTonemap(data)) return image;
    vorn_resource_node *tonemapped =
        AddTarget(kTonemappedTargetName, kHalfFloatRgba, kShownFlags, width, height, 1, PreviewTargetSizeCallback, data);
    vorn_SetResourceClearColor(tonemapped, 0.0f, 0.0f, 0.0f, 0.0f);
    AddGraphPass(vorn_BeginRenderPass, "Tonemap Pass", {image, preview.background}, {tonemapped}, TonemapPassTask,
                 &data->post);
    return tonemapped;
}

// The sprite-data preview: the playback chain once there is data to play,
// else its target only cleared.
void AddSpriteDataPreview(MainFrameData *data, vorn_resource_node *image) {
    if (Has(data, kViewSpriteData) && data->sprite_data) AddSpriteDataPlaybackPasses(image, data->sprite_data);
    else AddGraphPass(vorn_BeginRenderPass, "Sprite Data Pass", {}, {image}, ClearOnlyTask, nullptr);
}

vorn_resource_node *AddShapePreview(MainFrameData *data) {
    const TargetSize size = data->passes.shape_size;
    vorn_resource_node *target = AddTarget(kShapeTargetName, kHalfFloatRgba, kShownFlags, AtLeastOne(size.width),
                                           AtLeastOne(size.height), 1, ShapeTargetSizeCallback, data);
    vorn_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 0.0f);
    AddGraphPass(vorn_BeginRenderPass, "Draw Shape Preview", {}, {target}, ShapePreviewPassTask, &data->passes);
    return target;
}

// The preset stage's ribbons drawn over the thumbnail: copied to the
// device, turned into geometry, drawn.
void AddPresetRibbons(MainFrameData *data, vorn_resource_node *target) {
    PresetRibbonPassContext *pass = data->preset_ribbon_pass;
    InitPresetRibbonPassContext(pass, data->preset_stage, data->preset_ribbon_staging, data->passes.preset_set,
                                data->lookup_buffers);
    pass->segment_buffer = AddBuffer(kPresetRibbonSegmentBufferName, 0, fyr_GetTotalRibbonSegmentBufferSize());
    pass->instance_buffer = AddBuffer(kPresetRibbonInstanceBufferName, 0, fyr_GetTotalRibbonInstanceBufferSize());
    pass->emitter_buffer = AddBuffer(kPresetEmitterBufferName, 0, fyr_GetTotalRibbonEmitterBufferSize());
    pass->vertex_buffer = AddBuffer(kPresetRibbonVertexBufferName, VORN_BUFFER_RESOURCE_VERTEX,
                                    fyr_GetTotalRibbonVertexBufferSize(kDefaultRibbonVertexSize));
    pass->index_buffer =
        AddBuffer(kPresetRibbonIndexBufferName, VORN_BUFFER_RESOURCE_INDEX, fyr_GetTotalRibbonIndexBufferSize());
    AddGraphPass(vorn_BeginTransferPass, "Transfer Ribbon Data", {},
                 {pass->segment_buffer, pass->instance_buffer, pass->emitter_buffer}, TransferPresetRibbonDataTask,
                 pass);
    AddGraphPass(vorn_BeginComputePass, "Compute Ribbons",
                 {pass->segment_buffer, pass->instance_buffer, pass->emitter_buffer},
                 {pass->vertex_buffer, pass->index_buffer}, ComputePresetRibbonsTask, pass);
    AddGraphPass(vorn_BeginRenderPass, "Draw Ribbons Pass", {pass->vertex_buffer, pass->index_buffer}, {target},
                 DrawPresetRibbonsTask, pass);
}

vorn_resource_node *AddPresetPreview(MainFrameData *data) {
    vorn_layer *layer = vorn_GetLayer(data->preset_layer);
    vorn_resource_node *written = vorn_AddTransientLayerResource("Preset Write particle buffer", layer, 0);
    vorn_resource_node *read = vorn_AddTransientLayerResource("Preset Read particle buffer", layer, 1);
    vorn_resource_node *target = AddTarget(kPresetTargetName, kUnormRgba, kShownFlags, kPresetPreviewSize,
                                           kPresetPreviewSize, 1, nullptr, nullptr);
    vorn_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
    AddGraphPass(vorn_BeginTransferPass, "Upload Preset FYR Pass", {}, {written, read}, vorn_UploadInstanceLayerData,
                 layer);
    AddGraphPass(vorn_BeginRenderPass, "Preset Preview Pass", {written, read}, {target}, PresetPreviewPassTask,
                 &data->passes);
    if (Has(data, kViewPresetRibbons)) AddPresetRibbons(data, target);
    return target;
}

// The interface pass reads every image it shows (which keeps them alive) and
// writes the swapchain image; with nothing to draw, the swapchain image is
// only cleared.
void AddInterface(MainFrameData *data, std::initializer_list<vorn_resource_node *> shown) {
    if (AddImGuiViewportPasses(data->imgui_renderer, data->imgui_renderer->main_viewport)) {
        for (vorn_resource_node *node : shown)
            if (node) vorn_ConnectInput(node);
    } else {
        vorn_BeginRenderPass("Draw Nothing");
        vorn_SetPassTask(ClearOnlyTask, nullptr);
    }
    vorn_ConnectSwapchainOutput();
    vorn_EndPass();
}

vorn_resource_node *DeclarePreview(MainFrameData *data, vorn_resource_node **background = nullptr) {
    const PreviewTargets preview = AddPreviewTargets(data);
    if (background) *background = preview.background;
    AddGraphPass(vorn_BeginRenderPass, "Background Pass", {}, {preview.background, preview.depth}, BackgroundPassTask,
                 &data->passes);
    if (Has(data, kViewLivePreview)) AddLivePreview(data, preview.image);
    else if (Has(data, kViewSpriteDataDrawn)) AddSpriteDataPreview(data, preview.image);
    return AddPreviewPostProcessing(data, preview);
}

// The animation tab's sprite sheet: the playback chain into "Sprite Sheet
// Tab Target" (ready or not: without data the target is only cleared),
// bloom, and tone mapping when it is on or the magenta mask applies. The
// sheet's final image.
vorn_resource_node *AddSpriteSheet(MainFrameData *data, vorn_resource_node *background) {
    const u32 width = AtLeastOne(data->sprite_sheet_size.width), height = AtLeastOne(data->sprite_sheet_size.height);
    const bool bloom = Has(data, kViewBloom);
    vorn_resource_node *sheet = AddTarget(kSpriteSheetTargetName, kHalfFloatRgba, bloom ? kCopyFlags : kShownFlags, width,
                                          height, bloom ? data->key.bloom_mip_levels : 1, SpriteSheetTargetSizeCallback,
                                          data);
    vorn_SetResourceClearColor(sheet, 0.0f, 0.0f, 0.0f, 0.0f);
    if (data->sprite_data) AddSpriteDataPlaybackPasses(sheet, data->sprite_data);
    else AddGraphPass(vorn_BeginRenderPass, "Sprite Data Pass", {}, {sheet}, ClearOnlyTask, nullptr);
    vorn_resource_node *image = sheet;
    if (bloom) {
        const vorn_image_resource_info info = {kHalfFloatRgba, kCopyFlags, width, height, data->key.bloom_mip_levels, 1};
        const vorn_image_resource_info composite = {kHalfFloatRgba, kShownFlags, width, height, 1, 1};
        image = AddBloomPasses(sheet, &info, &composite, SpriteSheetTargetSizeCallback, data, &data->post);
    }
    if (!Has(data, kViewTonemap) && !Has(data, kViewMagentaMask)) return image;
    vorn_resource_node *tonemapped = AddTarget(kTonemappedTargetName, kHalfFloatRgba, kShownFlags, width, height, 1,
                                               SpriteSheetTargetSizeCallback, data);
    vorn_SetResourceClearColor(tonemapped, 0.0f, 0.0f, 0.0f, 0.0f);
    AddGraphPass(vorn_BeginRenderPass, "Tonemap Pass", {image, background}, {tonemapped}, TonemapPassTask, &data->post);
    return tonemapped;
}

vorn_frame_graph *DeclareMainFrameGraph(MainFrameData *data) {
    vorn_ImportSwapchainResource();
    vorn_resource_node *background = nullptr;
    vorn_resource_node *preview = DeclarePreview(data, &background);
    vorn_resource_node *sheet = Has(data, kViewSpriteSheet) ? AddSpriteSheet(data, background) : nullptr;
    vorn_resource_node *shape = Has(data, kViewEmitterSelected) ? AddShapePreview(data) : nullptr;
    vorn_resource_node *preset = Has(data, kViewPresetPreview) ? AddPresetPreview(data) : nullptr;
    AddInterface(data, {preview, sheet, shape, preset});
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
void PointPresetRibbonsAt(PresetRibbonPassContext *pass, vorn_frame_graph *graph) {
    pass->segment_buffer = GraphResource(graph, kPresetRibbonSegmentBufferName);
    pass->instance_buffer = GraphResource(graph, kPresetRibbonInstanceBufferName);
    pass->emitter_buffer = GraphResource(graph, kPresetEmitterBufferName);
    pass->vertex_buffer = GraphResource(graph, kPresetRibbonVertexBufferName);
    pass->index_buffer = GraphResource(graph, kPresetRibbonIndexBufferName);
}

}  // namespace

vorn_resource_node *DeclarePreviewPasses(MainFrameData *data, u32 view_flags) {
    data->key = MainGraphKey{view_flags, kDefaultBloomMipLevels};
    return DeclarePreview(data);
}

vorn_frame_graph *MainFrameGraphOf(MainFrameData *data) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, data->context, &data->key, sizeof data->key, kMainFrameGraphName);
    if (vorn_frame_graph *cached = vorn_GetCachedFrameGraph(data->context, &key)) {
        if (Has(data, kViewPresetPreview) && Has(data, kViewPresetRibbons))
            PointPresetRibbonsAt(data->preset_ribbon_pass, cached);
        return cached;
    }
    if (!vorn_BeginFrameGraph(data->context, kMainFrameGraphName, &key)) return nullptr;
    return DeclareMainFrameGraph(data);
}

void CopyPresetRibbons(vorn_context *context, fyr_stage *stage, RibbonStagingBuffers *staging) {
    const u32 fif = vorn_CurrentFIF(context) % kFramesInFlight;
    vorn_buffer *segments = staging->segments[fif], *instances = staging->instances[fif];
    vorn_buffer *emitters = staging->emitters[fif];
    if (!segments || !instances) return;
    fyr_CopyRibbonData(stage, vorn_BufferData(segments), vorn_BufferSize(segments), vorn_BufferData(instances),
                       vorn_BufferSize(instances), emitters ? vorn_BufferData(emitters) : nullptr,
                       emitters ? vorn_BufferSize(emitters) : 0);
}

}  // namespace fyr_editor
