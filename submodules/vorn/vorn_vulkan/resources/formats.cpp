// Properties of the Vulkan formats the renderer sizes: channels, bytes per
// pixel and the block a compressed format is stored in. Every size the
// renderer computes for an upload or a read-back comes from this table.
#include "image.h"

namespace {

// A run of consecutive format numbers that share their properties.
struct format_run {
    u32 first;
    u32 last;
    vorn_format_info info;
};

// Uncompressed formats have a 1 x 1 block of bytes-per-pixel bytes; block
// formats have 0 bytes per pixel.
constexpr vorn_format_info plain(u32 channels, u32 bytes) { return {channels, bytes, 1, 1, bytes}; }
constexpr vorn_format_info block(u32 channels, u32 width, u32 height, u32 bytes) {
    return {channels, 0, width, height, bytes};
}

const format_run format_runs[] = {
    // R8 UNORM, SNORM, SRGB (and format 0, which the renderer treats as one byte).
    {0, 0, plain(1, 1)},
    {9, 10, plain(1, 1)},
    {15, 15, plain(1, 1)},
    // R8G8 UNORM, SNORM, UINT, SINT, SRGB.
    {16, 17, plain(2, 2)},
    {20, 22, plain(2, 2)},
    // R8G8B8 and B8G8R8 UNORM, SNORM, UINT, SINT, SRGB.
    {23, 24, plain(3, 3)},
    {27, 31, plain(3, 3)},
    {34, 36, plain(3, 3)},
    // R8G8B8A8 and B8G8R8A8 UNORM, SNORM, UINT, SINT, SRGB.
    {37, 38, plain(4, 4)},
    {41, 45, plain(4, 4)},
    {48, 50, plain(4, 4)},
    // 16-bit channels: UINT, SINT, SFLOAT.
    {74, 76, plain(1, 2)},
    {81, 83, plain(2, 4)},
    {88, 90, plain(3, 6)},
    {95, 97, plain(4, 8)},
    // 32-bit channels: UINT, SINT, SFLOAT.
    {98, 100, plain(1, 4)},
    {101, 103, plain(2, 8)},
    {104, 106, plain(3, 12)},
    {107, 109, plain(4, 16)},
    // Block-compressed formats.
    {131, 132, block(3, 4, 4, 8)},    // BC1 RGB
    {133, 134, block(4, 4, 4, 8)},    // BC1 RGBA
    {135, 138, block(4, 4, 4, 16)},   // BC2, BC3
    {139, 140, block(1, 4, 4, 8)},    // BC4
    {141, 142, block(2, 4, 4, 16)},   // BC5
    {143, 144, block(3, 4, 4, 16)},   // BC6H
    {145, 146, block(4, 4, 4, 16)},   // BC7
    {147, 148, block(3, 4, 4, 8)},    // ETC2 R8G8B8
    {149, 150, block(4, 4, 4, 8)},    // ETC2 R8G8B8A1
    {151, 152, block(4, 4, 4, 16)},   // ETC2 R8G8B8A8
    {153, 154, block(1, 4, 4, 8)},    // EAC R11
    {155, 156, block(2, 4, 4, 16)},   // EAC R11G11
    {157, 158, block(4, 4, 4, 16)},   // ASTC 4x4
};

// ASTC 5x4 (159, 160) up to 12x12 (183, 184): one block size per UNORM/SRGB pair.
const u8 astc_blocks[][2] = {{5, 4},  {5, 5},  {6, 5},   {6, 6},   {8, 5},   {8, 6},  {8, 8},
                             {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
constexpr u32 ASTC_FIRST = 159;
constexpr u32 ASTC_LAST = 184;

}  // namespace

vorn_format_info vorn__format_info(u32 format) {
    for (const format_run &run : format_runs)
        if (format >= run.first && format <= run.last) return run.info;
    if (format >= ASTC_FIRST && format <= ASTC_LAST) {
        const u8 *size = astc_blocks[(format - ASTC_FIRST) / 2];
        return block(4, size[0], size[1], 16);
    }
    return {0, 0, 1, 1, 0};
}

void vorn_GetFormatInfo(u32 format, u32 *channels, u32 *bytes_per_pixel, u32 *block_width, u32 *block_height,
                        u32 *bytes_per_block) {
    vorn_format_info info = vorn__format_info(format);
    if (channels) *channels = info.channels;
    if (bytes_per_pixel) *bytes_per_pixel = info.bytes_per_pixel;
    if (block_width) *block_width = info.block_width;
    if (block_height) *block_height = info.block_height;
    if (bytes_per_block) *bytes_per_block = info.bytes_per_block;
}

u64 vorn__image_byte_size(u32 format, u32 width, u32 height) {
    vorn_format_info info = vorn__format_info(format);
    u64 columns = ((u64)width + info.block_width - 1) / info.block_width;
    u64 rows = ((u64)height + info.block_height - 1) / info.block_height;
    return columns * rows * info.bytes_per_block;
}
