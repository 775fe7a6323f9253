// Rendered targets compared with reference images: half-float texels turned
// into bytes, and a small PNG under tests/data/editor/ that the pixels must
// match within a tolerance per channel. Setting FYR_WRITE_REFERENCE_IMAGES=1
// writes the PNG from what the test renders instead of comparing (run the
// test once that way to make or renew a reference, then look at the image
// before committing it).
#pragma once

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sparkweave/sparkweave.h>

namespace fyr_editor_test {

inline f32 HalfToFloat(u16 h) {
    const u32 sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    f32 value = exponent == 0    ? std::ldexp((f32)mantissa, -24)
                : exponent == 31 ? INFINITY
                                 : std::ldexp((f32)(mantissa | 0x400), (int)exponent - 25);
    return sign ? -value : value;
}

inline u32 ToByte(f32 value) { return (u32)(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f + 0.5f); }

// RGBA bytes, top row first, from RGBA half floats clamped to 0-1.
inline std::vector<u8> HalfTexelsToBytes(const std::vector<u16> &halves) {
    std::vector<u8> bytes(halves.size());
    for (size_t i = 0; i < halves.size(); ++i) bytes[i] = (u8)ToByte(HalfToFloat(halves[i]));
    return bytes;
}

// Whether a pixel belongs to a colour family: channel 0 red, 1 green, 2 blue
// well above the other two; 3 white, all three bright and near each other.
// Dark pixels belong to none.
inline bool InColourFamily(u32 r, u32 g, u32 b, u32 channel) {
    const u32 rgb[3] = {r, g, b};
    if (std::max({r, g, b}) < 32) return false;
    if (channel == 3) return r > 96 && g > 96 && b > 96 && std::abs((int)r - (int)b) < 48;
    const u32 other = std::max(rgb[(channel + 1) % 3], rgb[(channel + 2) % 3]);
    return rgb[channel] > 2 * other + 16;
}

// Pixels of RGBA bytes in a colour family (InColourFamily).
inline u32 CountColourFamily(const std::vector<u8> &rgba, u32 channel) {
    u32 count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) count += InColourFamily(rgba[i], rgba[i + 1], rgba[i + 2], channel);
    return count;
}

// Pixels further than `tolerance` in some channel from the PNG reference
// `name` in tests/data/editor/; the first few are reported. All of them
// when the reference cannot be read or differs in size.
inline u32 CompareWithPngReference(const std::vector<u8> &rgba, u32 width, u32 height, const char *name,
                                   u32 tolerance) {
    const std::string path = std::string(FYR_TEST_DATA_DIR) + "/editor/" + name;
    const char *write = getenv("FYR_WRITE_REFERENCE_IMAGES");
    if (write && strcmp(write, "1") == 0) {
        EXPECT_NE(stbi_write_png(path.c_str(), (int)width, (int)height, 4, rgba.data(), (int)width * 4), 0) << path;
        return 0;
    }
    int w = 0, h = 0, channels = 0;
    u8 *reference = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!reference || (u32)w != width || (u32)h != height) {
        ADD_FAILURE() << "cannot read " << path << " as a " << width << " x " << height << " image";
        if (reference) stbi_image_free(reference);
        return width * height;
    }
    u32 wrong = 0;
    for (u32 i = 0; i < width * height; ++i) {
        bool near = true;
        for (u32 c = 0; c < 4; ++c) near = near && (u32)std::abs((int)rgba[i * 4 + c] - (int)reference[i * 4 + c]) <= tolerance;
        if (near) continue;
        if (++wrong <= 5)
            ADD_FAILURE() << name << ": (" << i % width << ", " << i / width << ") differs from the reference";
    }
    stbi_image_free(reference);
    return wrong;
}

}  // namespace fyr_editor_test
