// Sprite sheets on the GPU: how frames are packed into a sheet, the "Image
// Processor" compute that writes a rendered frame into its place in the
// sheet (8-bit colour, the colour option applied), and the immediate graph
// of one exported frame on the export context: the sprite-data playback
// into the frame, optional bloom and tone mapping, then "Correct Alpha".
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/preview/post_process_passes.h"
#include "render/preview/sprite_data_passes.h"

namespace fyr_editor {

// Frame-graph names of the export.
constexpr const char *kExportGraphName = "Export Sprite Sheets";
constexpr const char *kSheetFrameTargetName = "Sprite Sheet Frame Target";
constexpr const char *kSheetTargetName = "Sprite Sheet Target";
constexpr const char *kExportedFrameName = "Exported Frame";
constexpr const char *kCorrectAlphaGraphName = "Correct Alpha";
constexpr const char *kImageProcessorName = "Image Processor";
constexpr const char *kImageProcessorShader = "compute.comp.spv";

// The export options and colour options of the animation settings.
enum SpriteSheetLayoutKind : i32 {
    kExportSpriteSheet = 0,
    kExportAnimationStrip = 1,
    kExportSeparateImages = 2,
};
constexpr u32 kColorFull = 0;
constexpr u32 kColorOneColorAlpha = 1;
constexpr u32 kColorGreyScale = 2;
// Added to the colour option of the first frame: texels outside the frame
// are cleared, so that the sheet starts transparent.
constexpr u32 kImageProcessClearOutside = 0x100;
// Threads of the image processor along each side of a group.
constexpr u32 kImageProcessGroupSide = 16;

// A sheet: its size and how many frames a row holds.
struct SpriteSheetSize {
    u32 width;
    u32 height;
    u32 columns;
};

// The image the frames of an export go into. Separate images: one frame.
// A strip: all frames in one row. A sheet (more than one frame): the width
// is the smallest power of two whose square holds every frame's pixels,
// widened to the next power of two when one frame is wider than that; rows
// of whole frames (width / frame width of them) are stacked until every
// frame has its place. Sides of 0 count as 1.
SpriteSheetSize ComputeSpriteSheetSize(i32 export_option, u32 frame_width, u32 frame_height, u32 frames);
// Where frame `i` goes: its top-left texel. Separate images: (0, 0).
void SpriteSheetFrameOffset(const SpriteSheetSize &sheet, i32 export_option, u32 i, u32 frame_width,
                            u32 frame_height, u32 *x, u32 *y);

// The alpha correction's push constants (20 bytes).
struct ImageProcessPushConstants {
    u32 offset_x;      // of the frame in the sheet
    u32 offset_y;
    u32 color_option;  // 0 full colour, 1 one colour alpha, 2 grey scale; + kImageProcessClearOutside
    u32 source_index;  // the frame as a sampled texture array
    u32 sheet_index;   // storage image of the sheet (RGBA8)
};
static_assert(sizeof(ImageProcessPushConstants) == 20, "the image processor block is 20 bytes");

struct ImageProcessor {
    vorn_handle shader;
    vorn_handle compute;  // "Image Processor"
};
// Loads "compute.comp.spv" and makes the compute; both stay empty when the
// shader is missing.
void CreateImageProcessorCompute(vorn_device *device, ImageProcessor *processor);
void FreeImageProcessorCompute(ImageProcessor *processor);

// What "Correct Alpha" reads: the offsets and colour option (the task fills
// the two indices from its resources) and the compute.
struct CorrectAlphaData {
    ImageProcessPushConstants push;
    vorn_handle compute;
    u32 dispatched_x;  // groups of the last dispatch (for tests)
    u32 dispatched_y;
};
// Reads the input "Exported Frame" and writes "Sprite Sheet Target": (width
// / 16, height / 16) groups, rounded up, over the whole sheet.
void CorrectAlphaTask(vorn_command_list *list, void *user_data);

// One exported frame.
struct SheetFrameJob {
    vorn_context *context;                // the export context
    vorn_execution_timeline *timeline;
    SpriteDataPassData *playback;         // the manager and set to draw; the export layer
    PostProcessPassData *post;            // bloom and tone mapping; null for neither
    bool bloom;
    bool tonemap;
    u32 bloom_mip_levels;
    u32 frame_width, frame_height;
    f32 clear_alpha;                      // the frame's background: 0 transparent, 1 opaque
    vorn_image *frame;                    // the frame's final image: RGBA16F, sampled as an array, transfer target
    vorn_image *sheet;                    // sampled, storage and transfer-source RGBA8
    CorrectAlphaData *alpha;
};
// Declares and runs the frame's immediate graphs, waiting for them: the
// frame rendered into `frame`, then written into its place in `sheet`.
// False when a graph could not be begun or did not run.
bool RunSheetFrameGraph(const SheetFrameJob &job);

}  // namespace fyr_editor
