// The arithmetic of the Import Shape dialog, apart from its widgets: frame
// counts from frame sizes, the limits every edit is brought back within,
// scaling sizes and the test for white images. Sizes are multiplied in 64
// bits.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

constexpr u32 kMaxShapeFrames = 256;
constexpr f32 kMinShapeScale = 0.1f;
constexpr f32 kMaxShapeScale = 16.0f;

struct ShapeFrames {
    i32 frame_width;
    i32 frame_height;
    u32 frame_count;
};

// Frame width and height of 0 or less become 1, the count is limited to
// 256 and a count of 0 becomes 1.
ShapeFrames LimitShapeFrames(ShapeFrames frames);
// How many frames of that size the image holds: the integer part of
// (width x height) / (frame width x frame height) in single-precision floats,
// after frame sizes of 0 or less became 1.
u32 FramesThatFit(u32 image_width, u32 image_height, i32 frame_width, i32 frame_height);
// Whether `frames` frames of that size fit the image's area.
bool FramesFitImage(u32 image_width, u32 image_height, ShapeFrames frames);
f32 ClampShapeScale(f32 scale);

struct ScaledSize {
    u32 width;
    u32 height;
    bool valid;  // both sides at least 1 and within `max_side`
};
// The integer parts of width x scale and height x scale.
ScaledSize ScaleShapeSize(u32 width, u32 height, f32 scale, u32 max_side);

// Every pixel's red, green and blue bytes are 255 (no pixels: white).
bool IsWhiteImage(const vorn_bitmap *image);

// The stb_image_write callback: the whole PNG arrives in one call; the
// stream (the context) keeps exactly those bytes.
void WritePngToStream(void *stream, void *bytes, int length);
// The pixels as PNG bytes into `out` (emptied first); false when writing
// failed.
bool WriteBitmapAsPng(const vorn_bitmap *image, fyr_stream *out);

}  // namespace fyr_editor
