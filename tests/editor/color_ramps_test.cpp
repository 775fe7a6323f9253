// The colour-ramp texture of a render-resource set on lavapipe with
// validation on: a library without ramps still gets a sampled 256 x 256 image
// and an index, ramp layers become the layers of a texture array in the
// library's order (each layer read back whole), and rebuilds let the image
// they replace go through deferred destruction, so two rebuilds in a frame
// leave one live image.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/preview/color_ramps.h"
#include "support/render_set_test.h"

namespace {

using fyr_editor_test::BytesOf;

constexpr u32 kRampSide = 256;
constexpr u32 kHalfFloatRgba = 97;

// Appends a ramp layer to the library whose every texel is a half-float
// colour of its own: (layer + 1, x / 256, y / 256, 1).
void AddRampLayer(fyr_effect_library *library) {
    fyr_color_ramp_registry *ramps = &library->color_ramps;
    const u32 layer = ramps->pages.count;
    u16 *pixels = (u16 *)fyr__allocate_aligned(FYR_COLOR_RAMP_PAGE_SIZE, 16);
    ASSERT_NE(pixels, nullptr);
    for (u32 y = 0; y < kRampSide; ++y)
        for (u32 x = 0; x < kRampSide; ++x) {
            u16 *texel = pixels + (y * kRampSide + x) * 4;
            texel[0] = fyr__f32_to_f16((f32)(layer + 1));
            texel[1] = fyr__f32_to_f16((f32)x / 256.0f);
            texel[2] = fyr__f32_to_f16((f32)y / 256.0f);
            texel[3] = fyr__f32_to_f16(1.0f);
        }
    fyr_color_ramp_page page = {kRampSide, kRampSide, FYR_COLOR_RAMP_TEXEL_BYTES, 1, FYR_COLOR_RAMP_ROW_PITCH, 0,
                                FYR_COLOR_RAMP_PAGE_SIZE, pixels};
    ASSERT_NE(fyr__vector_push_back<fyr_color_ramp_page>(&ramps->pages, page), nullptr);
}

vorn_image *ImageOf(vorn_handle handle) { return (vorn_image *)vorn_GetByHandle(&handle); }

class ColorRampsTest : public fyr_editor_test::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        if (HasFatalFailure()) return;
        set = &editor->preview_render;
        MakeSet(set);
    }
    void Build(fyr_effect_library *library) {
        fyr_editor::CreateColorRampImage(editor->context, editor->preview_render.sampler_index, &set->ramp_image, library, &set->ramp_collection, &set->ramp_texture_index);
    }
    fyr_editor::ParticleRenderResources *set = nullptr;
};

TEST_F(ColorRampsTest, ALibraryWithoutRampsGetsASampledImageAndAnIndex) {
    fyr_effect_library *library = MakeLibrary();
    ASSERT_EQ(fyr_GetColorRampBitmapCount(library), 0u);
    Build(library);
    vorn_image *image = ImageOf(set->ramp_image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->info.width, kRampSide);
    EXPECT_EQ(image->info.height, kRampSide);
    EXPECT_EQ(vorn__image_layer_count(image), 1u);
    EXPECT_EQ(image->layout, (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_NE(image->info.flags & VORN_IMAGE_ARRAY_VIEW, 0u);  // sampled through the texture-array binding
    EXPECT_NE(set->ramp_texture_index, VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(image->bindless_indices[VORN_GLOBAL_TEXTURE_ARRAYS], set->ramp_texture_index);
}

TEST_F(ColorRampsTest, ThreeRampLayersBecomeThreeArrayLayersInLibraryOrder) {
    fyr_effect_library *library = MakeLibrary();
    for (u32 i = 0; i < 3; ++i) AddRampLayer(library);
    Build(library);
    vorn_image *image = ImageOf(set->ramp_image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->info.format, kHalfFloatRgba);
    EXPECT_EQ(image->info.width, kRampSide);
    EXPECT_EQ(image->info.height, kRampSide);
    ASSERT_EQ(vorn__image_layer_count(image), 3u);
    EXPECT_EQ(image->bindless_indices[VORN_GLOBAL_TEXTURE_ARRAYS], set->ramp_texture_index);
    std::vector<u8> layer(FYR_COLOR_RAMP_PAGE_SIZE);
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        ASSERT_EQ(vorn__copy_image_layer_to_memory(device, image, i, layer.data(), layer.size()), 1);
        EXPECT_EQ(layer, BytesOf(fyr_GetColorRampBitmap(library, i)->pixels, FYR_COLOR_RAMP_PAGE_SIZE));
        EXPECT_EQ(set->ramp_collection.regions[i].layer, i);
        EXPECT_EQ(set->ramp_collection.regions[i].image_index, set->ramp_texture_index);
        EXPECT_EQ(set->ramp_collection.regions[i].layer_value, set->sampler_index);
    }
}

TEST_F(ColorRampsTest, TwoRebuildsInOneFrameLeaveOneLiveImage) {
    editor->library = MakeLibrary();
    AddRampLayer(editor->library);
    Build(editor->library);
    const vorn_handle first = set->ramp_image;
    ASSERT_NE(ImageOf(first), nullptr);
    const u32 live_images = vorn__store_live_count(&device->image_store);

    editor->UploadColorRamps();
    const vorn_handle second = set->ramp_image;
    editor->UploadColorRamps();
    const vorn_handle third = set->ramp_image;
    ASSERT_NE(ImageOf(third), nullptr);
    EXPECT_NE(second.value, first.value);
    EXPECT_NE(third.value, second.value);
    EXPECT_EQ(ImageOf(third)->bindless_indices[VORN_GLOBAL_TEXTURE_ARRAYS], set->ramp_texture_index);

    // The replaced images wait for the frames that may still use them.
    vorn_WaitForIdleDevice(device);
    for (u32 update = 0; update < 3; ++update) vorn_UpdateDevice(device);
    EXPECT_EQ(ImageOf(first), nullptr);
    EXPECT_EQ(ImageOf(second), nullptr);
    EXPECT_NE(ImageOf(third), nullptr);
    EXPECT_EQ(vorn__store_live_count(&device->image_store), live_images);
}

}  // namespace
