// Post-processing of a rendered half-float image: the bloom chain (a compute
// downsample through the mips of "Downsampler", a compute upsample back
// through "Upsampler" down to its full-size mip 0, and an additive composite
// of that mip into "Composite Target"),
// then tone mapping into "Tonemapped Target" (or the export's "Post Process
// Output"), which lays the image over the background and draws the viewport
// widgets on top. The passes read what changes from frame to frame from the
// plain PostProcessPassData given as their user data, which the editor fills
// before the graph executes (editor/frame/).
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <cstddef>

#include "render/pipelines/pipeline_records.h"
#include "render/preview/post_process.h"
#include "render/preview/render_sets.h"

namespace fyr_editor {

// Names of the frame-graph nodes of the chain.
constexpr const char *kDownsamplerName = "Downsampler";
constexpr const char *kUpsamplerName = "Upsampler";
constexpr const char *kCompositeTargetName = "Composite Target";
constexpr const char *kTonemappedTargetName = "Tonemapped Target";
constexpr const char *kPostProcessOutputName = "Post Process Output";
constexpr const char *kDownsamplerComputeName = "Downsampler Compute";
constexpr const char *kUpsamplerComputeName = "Upsampler Compute";
// The images a bloom chain may post-process, in the order they are looked
// for among a pass's inputs.
constexpr const char *kRenderedTargetNames[] = {"Preview Tab Target", "Sprite Sheet Tab Target",
                                                "Sprite Sheet Frame Target"};

// Threads of a bloom compute group along each side.
constexpr u32 kBloomGroupSide = 8;
// The range of "Bloom Mip Levels".
constexpr i32 kMinBloomMipLevels = 2;
constexpr i32 kMaxBloomMipLevels = 8;

// The two bloom computes and their shaders ("downsample_comp.spv",
// "upsample_comp.spv"); they live as long as the device.
struct BloomComputes {
    vorn_handle downsample_shader;
    vorn_handle upsample_shader;
    vorn_handle downsampler;  // "Downsampler Compute"
    vorn_handle upsampler;    // "Upsampler Compute"
};

// Loads the two shaders from the resources package and makes the computes;
// one that cannot be made stays the empty handle (its pass then records
// nothing).
void CreateBloomComputes(vorn_device *device, BloomComputes *computes);
// Frees the computes, then their shaders; zero-fills the record.
void FreeBloomComputes(BloomComputes *computes);

// The downsample and upsample push constants (24 bytes).
struct BloomPushConstants {
    u32 target_index;  // storage index of the mip being written
    u32 source_index;  // sampled index of the source
    u32 second_index;  // upsample: sampled index of Downsampler mip i+1; downsample: 0
    u32 sampler_index;
    f32 threshold;     // first downsample only
    f32 knee;          // first downsample only
};
static_assert(sizeof(BloomPushConstants) == 24, "the bloom push block is 24 bytes");

// The composite's push constants (28 bytes).
struct CompositePushConstants {
    u32 image_index;  // the rendered image (2D textures)
    u32 bloom_index;  // "Upsampler" mip 0 (2D textures)
    u32 sampler_index;
    f32 bloom_alpha;
    u32 reserved;     // 0
    u32 bloom_width;  // the bloom images' mip 0
    u32 bloom_height;
};
static_assert(sizeof(CompositePushConstants) == 28, "the composite push block is 28 bytes");

// The tone-mapping push constants (120 bytes).
struct TonemapPushConstants {
    u32 image_index;       // 0 the image to tone-map (texture arrays)
    u32 background_index;  // 4 "Background Target" (texture arrays), 0 when it is not an input
    u32 sampler_index;     // 8
    f32 exposure;          // 12
    f32 white_point;
    f32 contrast;
    f32 saturation;
    f32 vignette_strength;  // 28
    f32 vignette_radius;
    f32 chromatic_aberration;
    f32 lift[3];            // 40
    f32 gamma[3];           // 52
    f32 gain[3];            // 64
    f32 radial_blur;        // 76
    f32 blur_center[2];     // 80
    f32 blur_falloff;       // 88
    f32 blur_radius;
    f32 blur_radius_falloff;
    f32 sharpen;            // 100
    f32 inverse_width;      // 104
    f32 inverse_height;     // 108
    u32 magenta_mask;       // 112
    u32 has_background;     // 116
};
static_assert(sizeof(TonemapPushConstants) == 120, "the tone-mapping push block is 120 bytes");
static_assert(offsetof(TonemapPushConstants, lift) == 40 && offsetof(TonemapPushConstants, radial_blur) == 76 &&
                  offsetof(TonemapPushConstants, inverse_width) == 104 &&
                  offsetof(TonemapPushConstants, magenta_mask) == 112,
              "the tone-mapping push block as the shader reads it");

// What the post-processing passes read when they execute. The editor
// resolves which settings record applies; the blur centre of `tonemap` is
// already the one to send (the effect's projected position when the record
// asks for it).
struct PostProcessPassData {
    PostProcessSettings bloom;    // threshold, knee and alpha of the bloom chain
    PostProcessSettings tonemap;  // everything the tone mapping applies
    u32 sampler_index;            // the preview set's
    u32 magenta_mask;             // 1 when the mask applies (animation preview)
    const BloomComputes *computes;
    const EditorPipelines *pipelines;
    // The viewport widgets drawn over the tone-mapped image.
    WidgetGeometryBuffers *widgets;
    const WidgetMesh *widget_mesh;
    vorn_handle uniform_buffer;  // the preview set's "fyr uniform"
    vorn_handle widget_layer;    // whose viewport the widgets take (the preview set's layer)
};

// The settings the passes use without an effect: neutral tone mapping,
// bloom threshold 1, knee 0.5, alpha 0.4.
PostProcessSettings PostProcessDefaults();

// The push blocks as the tasks send them (the indices are filled by the
// tasks from the resources of the pass).
// Step i (1 to n-1) of the downsample: threshold and knee at step 1 only.
BloomPushConstants DownsampleConstants(const PostProcessSettings &settings, u32 step, u32 target, u32 source,
                                       u32 sampler);
// The 120 bytes for the settings: the indices, the output's reciprocal size
// (0 for a side of 0), the magenta mask and whether "Background Target" is an
// input (its index is 0 when it is not).
TonemapPushConstants MakeTonemapConstants(const PostProcessSettings &settings, u32 image_index, u32 background_index,
                                          bool has_background, u32 sampler_index, u32 output_width,
                                          u32 output_height, u32 magenta_mask);

// Groups of one bloom dispatch over a mip of that size: 8 x 8 threads a
// group, at least one group each way.
u32 BloomGroups(u32 side);
// Groups of one upsample dispatch over a mip of that size: each thread
// writes a 2 x 2 block of texels.
u32 BloomBlockGroups(u32 side);

// Declares the bloom chain on `rendered` (the image to post-process) while a
// graph is declared: "Downsampler" and "Upsampler" from `bloom_info`,
// "Composite Target" from `composite_info`, each with `size_callback` (and
// `callback_data` as its user data) when one is given; then "Downsampler
// Pass" (compute), "Upsampler Pass" (compute) and "Final Render" (render)
// with `data` as their user data. The "Composite Target" node.
vorn_resource_node *AddBloomPasses(vorn_resource_node *rendered, const vorn_image_resource_info *bloom_info,
                                   const vorn_image_resource_info *composite_info,
                                   vorn_resource_image_callback size_callback, void *callback_data,
                                   PostProcessPassData *data);

// Pass tasks; the user data is a PostProcessPassData.
void DownsamplePassTask(vorn_command_list *list, void *user_data);
void UpsamplePassTask(vorn_command_list *list, void *user_data);
void CompositeBloomPassTask(vorn_command_list *list, void *user_data);
// "Tonemap Pass": the input "Composite Target", else the first rendered
// target among the inputs, tone-mapped over "Background Target" (when it is
// an input) into "Tonemapped Target" or "Post Process Output", then the
// viewport widgets of this frame.
void TonemapPassTask(vorn_command_list *list, void *user_data);

// The current pass's input among kRenderedTargetNames, or null.
vorn_resource_node *FindRenderedImage(vorn_command_list *list);

}  // namespace fyr_editor
