// Bitmaps: allocation, copies, channel-layout conversion and the alpha mask.
// Sizes are computed in 64 bits; a bitmap whose row does not fit the 32-bit
// stride is refused, so width x height x bytes per pixel always fits.
#include "bitmap.h"
#include "image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fills the size fields of a bitmap of `format`. 0 when the format has no
// size (after printing the message), or the size is 0 or too large.
static i32 bitmap_layout(vorn_bitmap *header, u32 width, u32 height, u32 format) {
    vorn_format_info info = vorn__format_info(format);
    if (info.bytes_per_pixel == 0) {
        fputs(VORN_BITMAP_FORMAT_MESSAGE, stdout);
        return 0;
    }
    u64 stride = (u64)width * info.bytes_per_pixel;
    if (width == 0 || height == 0 || stride > 0xFFFFFFFFull) {
        printf("Bitmap size not supported: %u x %u\n", width, height);
        return 0;
    }
    *header = vorn_bitmap{};
    header->width = width;
    header->height = height;
    header->channels = info.channels;
    header->bytes_per_pixel = info.bytes_per_pixel;
    header->stride = (u32)stride;
    header->size = stride * height;
    header->format = format;
    return 1;
}

i32 vorn_AllocateBitmap(vorn_bitmap *bitmap, u32 width, u32 height, u32 format) {
    if (!bitmap) return 0;
    vorn_bitmap header;
    if (!bitmap_layout(&header, width, height, format)) return 0;
    header.pixels = (u8 *)calloc(1, header.size);
    if (!header.pixels) return 0;
    // The record's other fields (offset, borrowed) stay as the caller had them;
    // a bitmap that held borrowed pixels now owns new ones.
    header.offset = bitmap->offset;
    *bitmap = header;
    return 1;
}

i32 vorn_CreateBitmap(vorn_bitmap *bitmap, u32 width, u32 height, u32 format) {
    if (!bitmap) return 0;
    *bitmap = vorn_bitmap{};
    return vorn_AllocateBitmap(bitmap, width, height, format);
}

i32 vorn_CopyToBitmap(const vorn_bitmap *source, vorn_bitmap *destination) {
    if (!source || !destination || !source->pixels || source == destination) return 0;
    u8 *copy = (u8 *)malloc(source->size ? source->size : 1);
    if (!copy) return 0;
    memcpy(copy, source->pixels, source->size);
    vorn_FreeBitmap(destination);
    *destination = *source;
    destination->pixels = copy;
    destination->borrowed = 0;
    return 1;
}

void vorn_FreeBitmap(vorn_bitmap *bitmap) {
    if (!bitmap) return;
    if (!bitmap->borrowed) free(bitmap->pixels);
    bitmap->pixels = nullptr;
}

// --- Channel layouts ---

struct pixel4 {
    u8 c0, c1, c2, alpha;
};

static pixel4 read_pixel(const u8 *p, u32 channels, u8 fill) {
    switch (channels) {
    case 1: return {p[0], p[0], p[0], fill};
    case 2: return {p[0], p[0], p[0], p[1]};
    case 3: return {p[0], p[1], p[2], fill};
    case 4: return {p[0], p[1], p[2], p[3]};
    default: return {0, 0, 0, fill};
    }
}

static void write_pixel(u8 *p, u32 channels, pixel4 v) {
    switch (channels) {
    case 1: p[0] = v.c0; break;
    case 2: p[0] = v.c0, p[1] = v.alpha; break;
    case 3: p[0] = v.c0, p[1] = v.c1, p[2] = v.c2; break;
    case 4: p[0] = v.c0, p[1] = v.c1, p[2] = v.c2, p[3] = v.alpha; break;
    default: break;
    }
}

// True for a bitmap of one byte per channel whose pixels cover its header.
static bool byte_channels(const vorn_bitmap *bitmap) {
    return bitmap->pixels && bitmap->channels >= 1 && bitmap->channels == bitmap->bytes_per_pixel &&
           bitmap->size >= (u64)bitmap->width * bitmap->height * bitmap->bytes_per_pixel;
}

i32 vorn_ConvertBitmap(vorn_bitmap *bitmap, u32 format, u8 fill_alpha, u32 eight_bit) {
    if (!bitmap) return 0;
    if (bitmap->format == format) return 1;
    if (!eight_bit || !byte_channels(bitmap)) return 0;
    vorn_format_info target = vorn__format_info(format);
    if (target.channels == 0 || target.channels != target.bytes_per_pixel) return 0;
    vorn_bitmap converted;
    if (!bitmap_layout(&converted, bitmap->width, bitmap->height, format)) return 0;
    converted.pixels = (u8 *)malloc(converted.size);
    if (!converted.pixels) return 0;
    u64 count = (u64)bitmap->width * bitmap->height;
    for (u64 i = 0; i < count; ++i) {
        pixel4 v = read_pixel(bitmap->pixels + i * bitmap->bytes_per_pixel, bitmap->channels, fill_alpha);
        write_pixel(converted.pixels + i * converted.bytes_per_pixel, converted.channels, v);
    }
    vorn_FreeBitmap(bitmap);
    converted.offset = bitmap->offset;
    *bitmap = converted;
    return 1;
}

i32 vorn_ConvertBitmapToAlpha(vorn_bitmap *bitmap) {
    if (!bitmap || !byte_channels(bitmap)) return 0;
    u32 channels = bitmap->channels;
    u64 count = bitmap->size / channels;
    for (u64 i = 0; i < count; ++i) {
        u8 *p = bitmap->pixels + i * channels;
        if (channels == 2) p[0] = 255;
        if (channels < 3) continue;
        f32 luminance = (f32)p[0] * 0.3f + (f32)p[1] * 0.59f + (f32)p[2] * 0.11f;
        if (channels == 3) {
            p[0] = p[1] = p[2] = (u8)luminance;
        } else if (channels == 4) {
            f32 alpha = (f32)p[3] < luminance ? (f32)p[3] : luminance;
            p[0] = p[1] = p[2] = 255;
            p[3] = (u8)alpha;
        }
    }
    return 1;
}
