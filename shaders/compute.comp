// Sprite-sheet alpha correction: one thread per texel of the sheet; a texel
// that lies inside the frame placed at the offset takes the frame's texel,
// converted by the colour option (0 straight alpha from the premultiplied
// frame, 1 premultiplied as rendered, 2 opaque); other texels are left alone.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 16, local_size_y = 16) in;
layout(push_constant) uniform Push { ImageProcessPush pc; };

void main() {
    ivec2 sheet_size = imageSize(fyr_storage_images_rgba8[pc.sheet_index]);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= sheet_size.x || p.y >= sheet_size.y) return;
    ivec2 q = p - ivec2(pc.offset_x, pc.offset_y);
    ivec2 frame_size = imageSize(fyr_storage_images[pc.source_index]);
    if (q.x < 0 || q.y < 0 || q.x >= frame_size.x || q.y >= frame_size.y) return;
    vec4 c = max(imageLoad(fyr_storage_images[pc.source_index], q), vec4(0.0));
    c.a = min(c.a, 1.0);
    if (pc.color_option == 0u) c.rgb = c.a > 1.0e-4 ? c.rgb / c.a : vec3(0.0);
    else if (pc.color_option == 2u) c.a = 1.0;
    imageStore(fyr_storage_images_rgba8[pc.sheet_index], p, clamp(c, 0.0, 1.0));
}
