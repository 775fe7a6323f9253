// What images are made with, without a device: the format table and the
// sizes it gives, the mip chain, aspect and default view an info resolves
// to, and the two sampler presets.
#include <gtest/gtest.h>

#include <vorn_vulkan/resources/image.h>
#include <vorn_vulkan/resources/sampler.h>

#include <cstring>
#include <string>

namespace {

struct FormatCase {
    u32 format;
    vorn_format_info info;
};

TEST(Formats, TableGivesChannelsBytesAndBlocks) {
    const FormatCase cases[] = {
        {0, {1, 1, 1, 1, 1}},      // counted as one byte
        {9, {1, 1, 1, 1, 1}},      // R8_UNORM
        {13, {0, 0, 1, 1, 0}},     // R8_UINT is not listed
        {22, {2, 2, 1, 1, 2}},     // R8G8_SRGB
        {25, {0, 0, 1, 1, 0}},     // R8G8B8_USCALED is not listed
        {36, {3, 3, 1, 1, 3}},     // B8G8R8_SRGB
        {37, {4, 4, 1, 1, 4}},     // R8G8B8A8_UNORM
        {50, {4, 4, 1, 1, 4}},     // B8G8R8A8_SRGB
        {76, {1, 2, 1, 1, 2}},     // R16_SFLOAT
        {97, {4, 8, 1, 1, 8}},     // R16G16B16A16_SFLOAT
        {106, {3, 12, 1, 1, 12}},  // R32G32B32_SFLOAT
        {109, {4, 16, 1, 1, 16}},  // R32G32B32A32_SFLOAT
        {131, {3, 0, 4, 4, 8}},    // BC1 RGB
        {137, {4, 0, 4, 4, 16}},   // BC3
        {140, {1, 0, 4, 4, 8}},    // BC4
        {144, {3, 0, 4, 4, 16}},   // BC6H
        {156, {2, 0, 4, 4, 16}},   // EAC R11G11
        {159, {4, 0, 5, 4, 16}},   // ASTC 5x4
        {172, {4, 0, 8, 8, 16}},   // ASTC 8x8 SRGB
        {184, {4, 0, 12, 12, 16}}, // ASTC 12x12 SRGB
        {185, {0, 0, 1, 1, 0}},
        {0xFFFFFFFFu, {0, 0, 1, 1, 0}},
    };
    for (const FormatCase &c : cases) {
        u32 channels = 99, bytes = 99, width = 99, height = 99, block = 99;
        vorn_GetFormatInfo(c.format, &channels, &bytes, &width, &height, &block);
        EXPECT_EQ(channels, c.info.channels) << "format " << c.format;
        EXPECT_EQ(bytes, c.info.bytes_per_pixel) << "format " << c.format;
        EXPECT_EQ(width, c.info.block_width) << "format " << c.format;
        EXPECT_EQ(height, c.info.block_height) << "format " << c.format;
        EXPECT_EQ(block, c.info.bytes_per_block) << "format " << c.format;
    }
    vorn_GetFormatInfo(37, nullptr, nullptr, nullptr, nullptr, nullptr);  // every output is optional
}

struct SizeCase {
    u32 format, width, height;
    u64 bytes;
};

TEST(Formats, SizesCountWholeBlocksIn64Bits) {
    const SizeCase cases[] = {
        {137, 10, 10, 144},                   // 3 x 3 blocks of 16 bytes
        {131, 4, 4, 8},                       // one block
        {131, 5, 1, 16},                      // a partial block still takes a whole one
        {37, 17, 9, 612},
        {13, 17, 9, 0},                       // no size for an unlisted format
        {109, 16384, 16384, 4294967296ull},   // beyond 32 bits
    };
    for (const SizeCase &c : cases)
        EXPECT_EQ(vorn__image_byte_size(c.format, c.width, c.height), c.bytes)
            << "format " << c.format << " " << c.width << "x" << c.height;
}

struct ResolveCase {
    u32 width, height, depth, mips, layers, format, flags;
    u32 resolved_mips, aspect, view_type;
};

TEST(ImageInfo, ResolvesMipsAspectAndDefaultView) {
    const u32 COLOR = VORN_IMAGE_ASPECT_COLOR, DEPTH = VORN_IMAGE_ASPECT_DEPTH, STENCIL = VORN_IMAGE_ASPECT_STENCIL;
    const u32 V2D = 1, V3D = 2, CUBE = 3, ARRAY = 5, CUBE_ARRAY = 6;  // VkImageViewType
    const ResolveCase cases[] = {
        {1024, 256, 1, 1, 1, 37, VORN_IMAGE_FULL_MIP_CHAIN, 11, COLOR, V2D},
        {256, 1024, 1, 0, 1, 37, VORN_IMAGE_FULL_MIP_CHAIN, 11, COLOR, V2D},  // 0 mips count as 1
        {1, 1, 1, 1, 1, 37, VORN_IMAGE_FULL_MIP_CHAIN, 1, COLOR, V2D},
        {1000, 3, 1, 1, 1, 37, VORN_IMAGE_FULL_MIP_CHAIN, 10, COLOR, V2D},   // floor(log2 1000) + 1
        {1024, 256, 1, 4, 1, 37, VORN_IMAGE_FULL_MIP_CHAIN, 4, COLOR, V2D},  // mips asked for are kept
        {1024, 256, 1, 1, 1, 37, 0, 1, COLOR, V2D},
        {64, 64, 1, 1, 1, 126, 0, 1, DEPTH, V2D},    // D32_SFLOAT
        {64, 64, 1, 1, 1, 130, 0, 1, DEPTH, V2D},    // D32_SFLOAT_S8_UINT: depth only
        {64, 64, 1, 1, 1, 124, 0, 1, DEPTH, V2D},    // D16_UNORM
        {64, 64, 1, 1, 1, 127, 0, 1, STENCIL, V2D},  // S8_UINT
        {64, 64, 1, 1, 6, 37, VORN_IMAGE_CUBE, 1, COLOR, CUBE},
        {64, 64, 1, 1, 12, 37, VORN_IMAGE_CUBE, 1, COLOR, CUBE_ARRAY},
        {64, 64, 1, 1, 2, 37, 0, 1, COLOR, ARRAY},
        {64, 64, 1, 1, 1, 37, VORN_IMAGE_ARRAY_VIEW, 1, COLOR, ARRAY},
        {64, 64, 1, 1, 0, 37, 0, 1, COLOR, V2D},     // 0 layers count as 1
        {64, 64, 4, 1, 1, 37, VORN_IMAGE_CUBE, 1, COLOR, V3D},  // depth decides first
    };
    for (const ResolveCase &c : cases) {
        vorn_image_info info = {c.width, c.height, c.depth, c.mips, c.layers, c.format, 0, 0, c.flags};
        vorn_image_info resolved = vorn__resolve_image_info(&info);
        std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                           std::to_string(c.format) + " layers " + std::to_string(c.layers);
        EXPECT_EQ(resolved.mip_levels, c.resolved_mips) << what;
        EXPECT_EQ(resolved.aspect, c.aspect) << what;
        EXPECT_EQ(vorn__default_view_type(&resolved), c.view_type) << what;
        EXPECT_GE(resolved.layers, 1u) << what;
        EXPECT_EQ(resolved.samples, 1u) << what;
    }
}

TEST(ImageInfo, CreateImageInfoDescribesOneRgbaLayer) {
    vorn_image_info info = vorn_CreateImageInfo(17, 9);
    const vorn_image_info expected = {17, 9, 1, 1, 1, 37, 0, 1, 0};
    EXPECT_EQ(memcmp(&info, &expected, sizeof info), 0);
}

TEST(SamplerInfo, PresetsDifferOnlyInAddressing) {
    vorn_sampler_info clamp = vorn_CreateSamplerInfo();
    EXPECT_EQ(clamp.mag_filter, 1u);
    EXPECT_EQ(clamp.min_filter, 1u);
    EXPECT_EQ(clamp.mipmap_mode, 1u);
    EXPECT_EQ(clamp.address_u, 2u);
    EXPECT_EQ(clamp.address_v, 2u);
    EXPECT_EQ(clamp.address_w, 2u);
    EXPECT_EQ(clamp.border_color, 0u);
    EXPECT_EQ(clamp.mip_lod_bias, 0.0f);
    EXPECT_EQ(clamp.anisotropy_enable, 0u);
    EXPECT_EQ(clamp.max_anisotropy, 1.0f);
    EXPECT_EQ(clamp.compare_enable, 0u);
    EXPECT_EQ(clamp.compare_op, 7u);
    EXPECT_EQ(clamp.min_lod, 0.0f);
    EXPECT_EQ(clamp.max_lod, 14.0f);
    vorn_sampler_info repeat = vorn_CreateSamplerInfoRepeat();
    EXPECT_EQ(repeat.address_u, 0u);
    EXPECT_EQ(repeat.address_v, 0u);
    EXPECT_EQ(repeat.address_w, 0u);
    repeat.address_u = repeat.address_v = repeat.address_w = 2;
    EXPECT_EQ(memcmp(&repeat, &clamp, sizeof clamp), 0);
}

}  // namespace
