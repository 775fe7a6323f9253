// Sprite sheets on the GPU (sprite_sheet_export.h): the packing of frames,
// the image processor and the graph of one exported frame.
#include "render/preview/sprite_sheet_export.h"

#include "render/preview/graph_declaration.h"
#include "render/resources/shader_loading.h"

namespace fyr_editor {

namespace {

constexpr u32 kHalfFloatRgba = 97;
constexpr u8 kCopyFlags = VORN_IMAGE_RESOURCE_TRANSFER_SRC | VORN_IMAGE_RESOURCE_TRANSFER_DST;
constexpr u8 kShownFlags = VORN_IMAGE_RESOURCE_ARRAY_VIEW;

u32 AtLeastOne(u32 value) { return value ? value : 1; }

u32 GroupsOver(u32 side) { return (side + kImageProcessGroupSide - 1) / kImageProcessGroupSide; }

vorn_compute *ComputeOf(vorn_handle handle) { return (vorn_compute *)vorn_GetByHandle(&handle); }

}  // namespace

SpriteSheetSize ComputeSpriteSheetSize(i32 export_option, u32 frame_width, u32 frame_height, u32 frames) {
    const u32 fw = AtLeastOne(frame_width), fh = AtLeastOne(frame_height), n = AtLeastOne(frames);
    if (export_option == kExportAnimationStrip) return SpriteSheetSize{fw * n, fh, n};
    if (export_option == kExportSeparateImages || n <= 1) return SpriteSheetSize{fw, fh, 1};
    const u64 area = (u64)n * fw * fh;
    u64 side = 1;
    while (side * side < area) side *= 2;
    // A frame wider than the sheet would be cut at its right edge.
    while (side < fw) side *= 2;
    const u32 columns = (u32)(side / fw);
    const u32 rows = (n + columns - 1) / columns;
    return SpriteSheetSize{(u32)side, rows * fh, columns};
}

void SpriteSheetFrameOffset(const SpriteSheetSize &sheet, i32 export_option, u32 i, u32 frame_width,
                            u32 frame_height, u32 *x, u32 *y) {
    const u32 columns = AtLeastOne(sheet.columns);
    if (export_option == kExportSeparateImages) {
        *x = *y = 0;
        return;
    }
    *x = (i % columns) * AtLeastOne(frame_width);
    *y = (i / columns) * AtLeastOne(frame_height);
}

void CreateImageProcessorCompute(vorn_device *device, ImageProcessor *processor) {
    *processor = ImageProcessor{};
    if (!device) return;
    processor->shader = LoadResourceShader(device, kImageProcessorShader);
    if (processor->shader.value) processor->compute = vorn_CreateCompute(device, kImageProcessorName, processor->shader);
}

void FreeImageProcessorCompute(ImageProcessor *processor) {
    // The compute first: it takes itself off its shader's list.
    if (processor->compute.value) vorn__cleanup_compute(ComputeOf(processor->compute));
    if (processor->shader.value) vorn_FreeShader(processor->shader);
    *processor = ImageProcessor{};
}

void CorrectAlphaTask(vorn_command_list *list, void *user_data) {
    auto *data = static_cast<CorrectAlphaData *>(user_data);
    vorn_compute *compute = data ? ComputeOf(data->compute) : nullptr;
    vorn_resource_node *source = vorn_GetPassInputResource(list, kExportedFrameName);
    vorn_resource_node *sheet = vorn_GetPassOutputResource(list, kSheetTargetName);
    if (!compute || !source || !sheet) return;
    ImageProcessPushConstants push = data->push;
    push.source_index = vorn_GetTransientImageBindlessIndex(list, source, VORN_GLOBAL_TEXTURE_ARRAYS);
    push.sheet_index = vorn_GetTransientImageBindlessIndex(list, sheet, VORN_GLOBAL_STORAGE_IMAGES);
    if (push.source_index == VORN_NO_BINDLESS_INDEX || push.sheet_index == VORN_NO_BINDLESS_INDEX) return;
    data->dispatched_x = GroupsOver(vorn_GetResourceWidth(sheet));
    data->dispatched_y = GroupsOver(vorn_GetResourceHeight(sheet));
    vorn_cmd_BindComputePipeline(list, compute);
    vorn_cmd_SendPushConstants(list, &push, sizeof push);
    vorn_cmd_DispatchCompute(list, data->dispatched_x, data->dispatched_y, 1);
}

namespace {

// Bloom and tone mapping of the frame into "Post Process Output" (no
// background: the sheet keeps the effect's own alpha). The image the alpha
// correction reads.
vorn_resource_node *AddFramePostProcessing(const SheetFrameJob &job, vorn_resource_node *frame) {
    const u32 w = job.frame_width, h = job.frame_height;
    vorn_resource_node *image = frame;
    if (job.bloom) {
        const vorn_image_resource_info bloom = {kHalfFloatRgba, kCopyFlags, w, h, job.bloom_mip_levels, 1};
        const vorn_image_resource_info composite = {kHalfFloatRgba, kShownFlags, w, h, 1, 1};
        image = AddBloomPasses(frame, &bloom, &composite, nullptr, nullptr, job.post);
    }
    if (!job.tonemap) return image;
    const vorn_image_resource_info output = {kHalfFloatRgba, kShownFlags, w, h, 1, 1};
    vorn_resource_node *post = vorn_AddTransientImageResource(kPostProcessOutputName, &output);
    vorn_SetResourceClearColor(post, 0.0f, 0.0f, 0.0f, 0.0f);
    AddGraphPass(vorn_BeginRenderPass, "Tonemap Pass", {image}, {post}, TonemapPassTask, job.post);
    return post;
}

}  // namespace

namespace {

// The pass's one input copied into its one output.
void CopyFrameTask(vorn_command_list *list, void *) {
    vorn_resource_node *frame = vorn_GetPassOutputResource(list, kExportedFrameName);
    vorn_resource_node *source = vorn_GetPassInputResource(list, kPostProcessOutputName);
    if (!source) source = vorn_GetPassInputResource(list, kCompositeTargetName);
    if (!source) source = vorn_GetPassInputResource(list, kSheetFrameTargetName);
    if (source && frame) vorn_cmd_CopyImage(list, source, frame, 0, 0);
}

bool Run(vorn_execution_timeline *timeline) {
    vorn_SignalTimeline(timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    return graph && graph->status == 0 && vorn_FlushFrameGraph(graph) == 0;
}

// The frame rendered and post-processed, then copied into the exported
// frame image.
bool RenderExportedFrame(const SheetFrameJob &job) {
    if (!vorn_BeginImmediateFrameGraph(job.context, kExportGraphName, nullptr)) return false;
    const bool post = job.post && (job.bloom || job.tonemap);
    // Bloom samples the frame as a plain image; the tone mapping reads it as
    // a texture array.
    const u8 flags = post && job.bloom ? kCopyFlags : kShownFlags;
    const vorn_image_resource_info info = {kHalfFloatRgba, flags, job.frame_width, job.frame_height,
                                           post && job.bloom ? job.bloom_mip_levels : 1u, 1};
    vorn_resource_node *frame = vorn_AddTransientImageResource(kSheetFrameTargetName, &info);
    vorn_SetResourceClearColor(frame, 0.0f, 0.0f, 0.0f, job.clear_alpha);
    AddSpriteDataPlaybackPasses(frame, job.playback);
    vorn_resource_node *last = post ? AddFramePostProcessing(job, frame) : frame;
    last->image.info.flags |= VORN_IMAGE_TRANSFER_SRC;
    vorn_resource_node *copy = vorn_ImportImageResource(kExportedFrameName, job.frame, nullptr);
    AddGraphPass(vorn_BeginComputePass, "Copy Frame", {last}, {copy}, CopyFrameTask, nullptr);
    return Run(job.timeline);
}

}  // namespace

// Two graphs: the alpha correction reads the frame from a submission of its
// own, so that its shader's texture arrays hold nothing that the frame's
// passes are still writing or reading in another stage.
bool RunSheetFrameGraph(const SheetFrameJob &job) {
    if (!job.context || !job.sheet || !job.frame || !job.playback || !job.alpha) return false;
    if (!RenderExportedFrame(job)) return false;
    if (!vorn_BeginImmediateFrameGraph(job.context, kCorrectAlphaGraphName, nullptr)) return false;
    vorn_resource_node *frame = vorn_ImportImageResource(kExportedFrameName, job.frame, nullptr);
    vorn_resource_node *sheet = vorn_ImportImageResource(kSheetTargetName, job.sheet, nullptr);
    AddGraphPass(vorn_BeginComputePass, "Correct Alpha", {frame}, {sheet}, CorrectAlphaTask, job.alpha);
    return Run(job.timeline);
}

}  // namespace fyr_editor
