// The sprite-data shape image (sprite_data_passes.h): the played-back
// effect's shapes, frame by frame, in a half-float texture array of small
// layers of its own, so that the playback does not depend on the library's
// shape atlas staying as it was when the effect was set up.
#include "render/preview/sprite_data_passes.h"

#include <sparkweave/model/lookup.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <vector>

namespace fyr_editor {

namespace {

// The shape atlas holds RGBA8 pixels.
constexpr u32 kSourceFormat = 37;
constexpr u32 kSourceBytesPerPixel = 4;

// RGBA8 pixels of one frame, as the source collection holds them.
struct FramePixels {
    const u8 *pixels;
    u32 width;
    u32 height;
    u32 stride;
};

// The source bitmap of frame `frame` of the shape whose first region is
// `region`; false when the region is not one of the collection's or the
// bitmap is not RGBA8.
bool SourceFrame(const vorn_image_collection *source, const void *region, u32 frame, FramePixels *out) {
    const auto *first = static_cast<const vorn_atlas_region *>(region);
    if (!source || !source->regions || !first || first < source->regions ||
        first >= source->regions + source->count)
        return false;
    const u32 index = (u32)(first - source->regions) + frame;
    if (index >= source->count) return false;
    const vorn_bitmap *bitmap = &source->bitmaps[index];
    if (!bitmap->pixels || bitmap->format != kSourceFormat || bitmap->bytes_per_pixel != kSourceBytesPerPixel ||
        bitmap->width == 0 || bitmap->height == 0)
        return false;
    *out = {bitmap->pixels, bitmap->width, bitmap->height, bitmap->stride};
    return true;
}

// The frame's size in a layer: as it is, or scaled down (keeping its shape)
// to fit kSpriteDataShapeLayerSize on its longer side.
void FittedSize(u32 width, u32 height, u32 *fitted_width, u32 *fitted_height) {
    const u32 longer = std::max(width, height);
    if (longer <= kSpriteDataShapeLayerSize) {
        *fitted_width = width;
        *fitted_height = height;
        return;
    }
    *fitted_width = std::max<u32>(1, (u32)((u64)width * kSpriteDataShapeLayerSize / longer));
    *fitted_height = std::max<u32>(1, (u32)((u64)height * kSpriteDataShapeLayerSize / longer));
}

// Adds one frame to the collection in half floats (0..1 as the RGBA8 atlas
// is sampled). A frame that cannot be read becomes one white texel, so that
// the frames after it keep their places.
vorn_atlas_region *AddHalfFloatFrame(vorn_image_collection *collection, const FramePixels *frame) {
    static const u8 kWhite[4] = {255, 255, 255, 255};
    const FramePixels white = {kWhite, 1, 1, 4};
    const FramePixels *use = frame ? frame : &white;
    u32 width = 0, height = 0;
    FittedSize(use->width, use->height, &width, &height);
    std::vector<u8> scaled;
    const u8 *rgba = use->pixels;
    u32 stride = use->stride;
    if (width != use->width || height != use->height) {
        scaled.resize((size_t)width * height * 4);
        stbir_resize_uint8_generic(use->pixels, (int)use->width, (int)use->height, (int)use->stride, scaled.data(),
                                   (int)width, (int)height, (int)width * 4, 4, 3, 0, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
        rgba = scaled.data();
        stride = width * 4;
    }
    std::vector<u16> halves((size_t)width * height * 4);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width * 4; ++x)
            halves[(size_t)y * width * 4 + x] = fyr__f32_to_f16((f32)rgba[(size_t)y * stride + x] / 255.0f);
    return vorn_AddImageCollectionPixels(collection, halves.data(), (u64)halves.size() * 2, width, height,
                                         kSpriteDataShapeFormat);
}

// Frames the gpu-shapes builder makes for a record: the whole part of its
// frame count, none below 1, at most FYR_MAX_IMAGE_FRAMES.
u32 RecordFrames(const fyr_image_record *record) {
    const f32 count = record->frame_count;
    if (!(count >= 1.0f)) return 0;
    if (count >= (f32)FYR_MAX_IMAGE_FRAMES) return FYR_MAX_IMAGE_FRAMES;
    return (u32)count;
}

u32 ManagerShapeFrames(fyr_animation_manager *manager) {
    u32 frames = 0;
    for (u32 r = 0; r < manager->shapes.values.count; ++r)
        frames += RecordFrames(fyr__vector_at<fyr_image_record>(&manager->shapes.values, r));
    return frames;
}

// Every frame of every shape record, in the records' order (the order the
// gpu-shapes list is built in); each record's first new region is stored in
// `firsts`. False when a frame could not be added.
bool CollectShapeFrames(vorn_image_collection *collection, fyr_animation_manager *manager,
                        const vorn_image_collection *source, std::vector<vorn_atlas_region *> *firsts) {
    for (u32 r = 0; r < manager->shapes.values.count; ++r) {
        const fyr_image_record *record = fyr__vector_at<fyr_image_record>(&manager->shapes.values, r);
        const u32 frames = RecordFrames(record);
        firsts->push_back(collection->count < collection->capacity ? &collection->regions[collection->count] : nullptr);
        for (u32 i = 0; i < frames; ++i) {
            FramePixels frame;
            const bool found = SourceFrame(source, record->image, i, &frame);
            if (!AddHalfFloatFrame(collection, found ? &frame : nullptr)) return false;
        }
    }
    return true;
}

void DropShapeImage(SpriteDataShapeImage *shapes, bool now) {
    // The image's sampled-image index is given back when the image goes:
    // at once at shut-down, else once the frames still drawing with it are
    // done.
    if (shapes->image.value) {
        if (now) vorn_FreeImageNow(shapes->image);
        else vorn_FreeImage(shapes->image);
    }
    vorn_FreeImageCollection(&shapes->collection);
    shapes->image = vorn_handle{};
    shapes->index = VORN_NO_BINDLESS_INDEX;
}

}  // namespace

bool SetUpSpriteDataShapes(vorn_context *context, SpriteDataGpu *gpu, fyr_animation_manager *manager,
                           const vorn_image_collection *source, u32 sampler_index) {
    if (!gpu) return false;
    DropShapeImage(&gpu->shapes, false);
    if (!context || !fyr__has_object_tag(manager, fyr_object_kind_animation_manager)) return false;
    const u32 frames = ManagerShapeFrames(manager);
    if (frames == 0) return false;
    SpriteDataShapeImage *shapes = &gpu->shapes;
    shapes->collection = vorn_CreateImageCollection(kSpriteDataShapeFormat, frames);
    std::vector<vorn_atlas_region *> firsts;
    if (CollectShapeFrames(&shapes->collection, manager, source, &firsts))
        shapes->image = vorn_CreateImageArray(context, &shapes->collection, kSpriteDataShapeLayerSize,
                                              kSpriteDataShapeLayerSize, kSpriteDataShapeImageFlags);
    if (!shapes->image.value) {
        DropShapeImage(shapes, false);
        return false;
    }
    shapes->index = vorn_AcquireSampledImageIndex(vorn_GetDevice(context), shapes->image, VORN_GLOBAL_TEXTURE_ARRAYS);
    vorn_BindImageCollectionToImage(&shapes->collection, sampler_index, shapes->image, VORN_GLOBAL_TEXTURE_ARRAYS);
    ++shapes->created;
    // The records now name the new regions: the gpu-shapes list built from
    // them holds this image's layers and UVs.
    for (u32 r = 0; r < manager->shapes.values.count; ++r)
        fyr__vector_at<fyr_image_record>(&manager->shapes.values, r)->image = firsts[r];
    return shapes->index != VORN_NO_BINDLESS_INDEX;
}

void FreeSpriteDataShapes(SpriteDataGpu *gpu) {
    if (gpu) DropShapeImage(&gpu->shapes, true);
}

}  // namespace fyr_editor
