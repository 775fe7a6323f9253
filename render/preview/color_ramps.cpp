// The colour-ramp texture of a render-resource set (or of the sprite-data
// playback): the ramp atlas's layers (256 x 256 half-float RGBA bitmaps,
// a library's or an animation manager's) uploaded as one texture array
// that the particle and ribbon shaders sample through binding 3. An atlas
// without ramps gets a plain 256 x 256 image instead, so the shaders always
// have something valid to sample. The texture is rebuilt whole at every
// change; the image it replaces goes through the renderer's deferred
// destruction, so frames still in flight finish with it.
#include "render/preview/color_ramps.h"

namespace fyr_editor {

namespace {

// Every ramp layer is a 256 x 256 bitmap of R16G16B16A16_SFLOAT.
constexpr u32 kRampFormat = 97;
constexpr u32 kRampLayerSize = 256;
// The texture array: device local, sampled, transfer destination, and
// transfer source so that its layers can be read back.
constexpr u32 kRampArrayFlags =
    VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_SRC | VORN_IMAGE_TRANSFER_DST;
// The stand-in without ramps: the same, with a 2D-array view of its one layer.
constexpr u32 kEmptyRampFlags = kRampArrayFlags | VORN_IMAGE_ARRAY_VIEW;
// One-time command buffers of the graphics queue; the shader-read layout.
constexpr u32 kGraphicsQueue = 1;
constexpr u32 kShaderReadLayout = 1;

// A texture array of the atlas's ramp layers in layer order, packed from a
// new collection in `ramps`; the empty handle when a layer cannot be added
// or the array cannot be made.
vorn_handle CreateRampArray(vorn_context *ctx, fyr_color_ramp_registry *registry, vorn_image_collection *ramps,
                            u32 count) {
    *ramps = vorn_CreateImageCollection(kRampFormat, count);
    for (u32 i = 0; i < count; ++i) {
        const fyr_color_ramp_page *page = fyr__get_color_ramp_page(registry, i);
        // A layer left out would move every later ramp to the wrong layer.
        if (!page || !vorn_AddImageCollectionPixels(ramps, page->pixels, page->size, page->width, page->height,
                                                    kRampFormat))
            return vorn_handle{};
    }
    return vorn_CreateImageArray(ctx, ramps, kRampLayerSize, kRampLayerSize, kRampArrayFlags);
}

// A single 256 x 256 image moved once to the shader-read layout, without
// content; the empty handle when it cannot be made or moved.
vorn_handle CreateEmptyRampImage(vorn_device *device) {
    vorn_image_info info = vorn_CreateImageInfo(kRampLayerSize, kRampLayerSize);
    info.flags = kEmptyRampFlags;
    vorn_handle image = vorn_CreateImage(device, &info);
    vorn_image *record = (vorn_image *)vorn_GetByHandle(&image);
    if (!record) return vorn_handle{};
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, kGraphicsQueue);
    const bool moved = recorder && vorn_imm_TransitionImage(recorder, record, kShaderReadLayout, 0, 1, 0, 1) != 0;
    if (recorder && vorn_imm_EndCommandBuffer(recorder) && moved) return image;
    vorn_FreeImage(image);
    return vorn_handle{};
}

}  // namespace

void CreateColorRampImage(vorn_context *context, u32 sampler_index, vorn_handle *image,
                          fyr_color_ramp_registry *registry, vorn_image_collection *ramps, u32 *texture_index) {
    vorn_device *device = vorn_GetDevice(context);
    if (!device || !image || !ramps || !texture_index) return;
    vorn_FreeImageCollection(ramps);
    const u32 count = fyr__get_color_ramp_page_count(registry);
    vorn_handle built = count > 0 ? CreateRampArray(context, registry, ramps, count) : CreateEmptyRampImage(device);
    // On failure the set keeps the texture it had.
    if (!built.value) return;
    const u32 index = vorn_AcquireSampledImageIndex(device, built, VORN_GLOBAL_TEXTURE_ARRAYS);
    vorn_BindImageCollectionToImage(ramps, sampler_index, built, VORN_GLOBAL_TEXTURE_ARRAYS);
    // A set that already had a texture (a library loaded over another) lets
    // it go once the frames in flight are done with it; its index goes with it.
    if (image->value) vorn_FreeImage(*image);
    *image = built;
    *texture_index = index;
}

void CreateColorRampImage(vorn_context *context, u32 sampler_index, vorn_handle *image, fyr_effect_library *library,
                          vorn_image_collection *ramps, u32 *texture_index) {
    CreateColorRampImage(context, sampler_index, image, library ? &library->color_ramps : nullptr, ramps,
                         texture_index);
}

}  // namespace fyr_editor
