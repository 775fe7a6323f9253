// The debug overlay's font: one 8 x 8 layer of an R8 array image per glyph,
// with a linear clamping sampler, both reachable by index through the global
// descriptor set. Made once per device.
#include "../device/device.h"
#include "../resources/bindless.h"
#include "../resources/image.h"
#include "../resources/sampler.h"
#include "font_glyphs.h"

#include <cstring>

static constexpr u32 FORMAT_R8_UNORM = 9;
static constexpr u32 FONT_IMAGE_FLAGS = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
static constexpr u32 LAYER_BYTES = VORN_FONT_GLYPH_SIZE * VORN_FONT_GLYPH_SIZE;

// Texel (x, y) of layer g is 255 when bit 7 - x of row y of glyph g is set.
// The layers thus hold each glyph mirrored; text quads put u = 1 on their
// left edge, which shows bit 0 on the left.
static void expand_glyphs(u8 *texels) {
    for (u32 g = 0; g < VORN_FONT_GLYPH_COUNT; ++g)
        for (u32 y = 0; y < VORN_FONT_GLYPH_SIZE; ++y)
            for (u32 x = 0; x < VORN_FONT_GLYPH_SIZE; ++x)
                texels[g * LAYER_BYTES + y * VORN_FONT_GLYPH_SIZE + x] =
                    (vorn__font_glyphs[g][y] >> (7 - x)) & 1 ? 255 : 0;
}

// The font image, live and filled, or the empty handle.
static vorn_handle create_font_image(vorn_device *device) {
    vorn_image_info info = vorn_CreateImageInfo(VORN_FONT_GLYPH_SIZE, VORN_FONT_GLYPH_SIZE);
    info.layers = VORN_FONT_GLYPH_COUNT;
    info.format = FORMAT_R8_UNORM;
    info.flags = FONT_IMAGE_FLAGS;
    u8 texels[VORN_FONT_GLYPH_COUNT * LAYER_BYTES];  // 6 KiB
    expand_glyphs(texels);
    return vorn__create_image_with_layers(device, &info, texels, sizeof texels, LAYER_BYTES);
}

i32 vorn__initialise_debug_font(vorn_device *device) {
    device->font_image_index = VORN_NO_BINDLESS_INDEX;
    device->font_sampler_index = VORN_NO_BINDLESS_INDEX;
    device->font_image = create_font_image(device);
    if (!device->font_image.store) return 0;
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&device->font_image);
    if (device->global_layout)
        device->font_image_index =
            vorn__acquire_bindless_image_index(device, image, image->default_view, device->global_layout,
                                               device->global_set, VORN_GLOBAL_TEXTURE_ARRAYS, VORN_BINDING_SAMPLED_IMAGE);
    vorn_sampler_info sampler = vorn_CreateSamplerInfo();  // linear, clamp to edge, LOD 0 to 14
    device->font_sampler = vorn_CreateSampler(device, &sampler);
    if (!device->font_sampler.store) return 0;
    device->font_sampler_index = vorn_AcquireSamplerIndex(device, device->font_sampler);
    return 1;
}
