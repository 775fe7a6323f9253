// Sprite-sheet alpha correction: one thread per texel of the sheet (the
// frame is read as a sampled texture array, the sheet written as an RGBA8
// storage image); a texel that lies inside the frame placed at the offset
// takes the frame's texel (rendered premultiplied) converted by the colour
// option: 0 full colour (straight alpha, at least as opaque as the colour
// is bright), 1 one colour alpha (white, the colour's luminance as alpha),
// 2 grey scale (the luminance as colour, the alpha kept). Texels outside the
// frame are left alone, or cleared to transparent when the option carries
// the clear bit (the first frame of a sheet).
#version 450
#extension GL_EXT_samplerless_texture_functions : require
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 16, local_size_y = 16) in;
layout(push_constant) uniform Push { ImageProcessPush pc; };

const uint kClearOutside = 0x100u;

void main() {
    ivec2 sheet_size = imageSize(fyr_storage_images_rgba8[pc.sheet_index]);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= sheet_size.x || p.y >= sheet_size.y) return;
    ivec2 q = p - ivec2(pc.offset_x, pc.offset_y);
    ivec2 frame_size = textureSize(fyr_texture_arrays[pc.source_index], 0).xy;
    if (q.x < 0 || q.y < 0 || q.x >= frame_size.x || q.y >= frame_size.y) {
        if ((pc.color_option & kClearOutside) != 0u) imageStore(fyr_storage_images_rgba8[pc.sheet_index], p, vec4(0.0));
        return;
    }
    uint option = pc.color_option & 0xFFu;
    vec4 c = max(texelFetch(fyr_texture_arrays[pc.source_index], ivec3(q, 0), 0), vec4(0.0));
    // Light added without coverage (additive blending) still shows on a
    // transparent sheet: the alpha is at least the brightest channel.
    c.a = clamp(max(c.a, max(c.r, max(c.g, c.b))), 0.0, 1.0);
    vec3 straight = c.a > 1.0e-4 ? c.rgb / c.a : vec3(0.0);
    if (option == 1u) c = vec4(1.0, 1.0, 1.0, fyr_luminance(c.rgb));
    else if (option == 2u) c = vec4(vec3(fyr_luminance(straight)), c.a);
    else c.rgb = straight;
    imageStore(fyr_storage_images_rgba8[pc.sheet_index], p, clamp(c, 0.0, 1.0));
}
