/*
 * Plain functions over sizes, counts and pixels, with no state kept between calls. The dialog
 * brings its frame numbers into range here before it tests whether their area fits the image. PNG
 * bytes pass through a callback into a stream that the caller owns and frees.
 */
#include "editor/shapes/import_shape_logic.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fyr_editor {

ShapeFrames LimitShapeFrames(ShapeFrames frames) {
    if (frames.frame_count > kMaxShapeFrames) frames.frame_count = kMaxShapeFrames;
    if (frames.frame_count == 0) frames.frame_count = 1;
    if (frames.frame_width <= 0) frames.frame_width = 1;
    if (frames.frame_height <= 0) frames.frame_height = 1;
    return frames;
}

u32 FramesThatFit(u32 image_width, u32 image_height, i32 frame_width, i32 frame_height) {
    const f32 frame_area = (f32)std::max(frame_width, 1) * (f32)std::max(frame_height, 1);
    const f32 count = (f32)image_width * (f32)image_height / frame_area;
    // 4294967295.0f is stored as 2^32, and converting a float that large to u32 is undefined, so
    // it is caught first. A 128 x 64 image with 32 x 32 frames gives 8192 / 1024 = 8.
    return count >= 4294967295.0f ? 0xFFFFFFFFu : (u32)count;
}

bool FramesFitImage(u32 image_width, u32 image_height, ShapeFrames frames) {
    const u64 image_area = (u64)image_width * image_height;
    const u64 frame_area = (u64)std::max(frames.frame_width, 0) * (u64)std::max(frames.frame_height, 0);
    return (u64)frames.frame_count * frame_area <= image_area;
}

f32 ClampShapeScale(f32 scale) {
    // std::clamp would pass a NaN through, so scales that are not finite become 1 before it.
    if (!std::isfinite(scale)) return 1.0f;
    return std::clamp(scale, kMinShapeScale, kMaxShapeScale);
}

ScaledSize ScaleShapeSize(u32 width, u32 height, f32 scale, u32 max_side) {
    const f64 w = std::floor((f64)width * scale), h = std::floor((f64)height * scale);
    ScaledSize size = {0, 0, false};
    // The negated test also refuses NaN. 5 x 40 at 0.125 floors to 0 x 5 and is refused.
    if (!(w >= 1.0 && h >= 1.0) || w > (f64)max_side || h > (f64)max_side) return size;
    size.width = (u32)w;
    size.height = (u32)h;
    size.valid = true;
    return size;
}

bool IsWhiteImage(const vorn_bitmap *image) {
    if (!image || !image->pixels) return true;
    const u64 pixels = (u64)image->width * image->height;
    for (u64 i = 0; i < pixels; ++i) {
        const u8 *p = image->pixels + i * 4;
        if (p[0] != 255 || p[1] != 255 || p[2] != 255) return false;
    }
    return true;
}

void WritePngToStream(void *context, void *bytes, int length) {
    fyr_stream *stream = (fyr_stream *)context;
    if (!stream || !bytes || length <= 0) return;
    if (!fyr__stream_resize(stream, (u64)length)) {
        stream->size = 0;
        return;
    }
    memcpy(stream->data, bytes, (size_t)length);
}

bool WriteBitmapAsPng(const vorn_bitmap *image, fyr_stream *out) {
    out->size = 0;
    if (!image || !image->pixels || image->width == 0 || image->height == 0) return false;
    const int written = stbi_write_png_to_func(WritePngToStream, out, (int)image->width, (int)image->height, 4,
                                               image->pixels, (int)image->stride);
    // A failed resize in the callback leaves the size at 0, which the writer's own result does not
    // tell.
    return written != 0 && out->size > 0;
}

}  // namespace fyr_editor
