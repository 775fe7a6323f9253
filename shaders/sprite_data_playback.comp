// Sprite-data playback: one thread per sprite drawn this frame. The running
// sprite totals of the animation instances tell which instance a thread's
// sprite belongs to; the recorded sprite of the instance's current frame is
// placed at the instance (scaled, then moved) and written as a billboard
// instance whose index word is its own position. A thread with no recorded
// sprite writes a sprite of size 0 whose index word is all ones, which the
// billboard shader drops.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 128) in;
layout(push_constant) uniform Push { SpriteDataPush pc; };

void main() {
    uint t = gl_GlobalInvocationID.x;
    if (t >= pc.sprite_count || t >= uint(fyr_sprite_outputs[pc.billboards_index].sprites.length())) return;
    uint count = min(pc.instance_count, uint(fyr_offsets[pc.offsets_index].offsets.length()));
    count = min(count, uint(fyr_animation_instances[pc.instances_index].instances.length()));
    uint instance = 0u;
    uint before = 0u;
    for (; instance < count; ++instance) {
        uint end = fyr_offsets[pc.offsets_index].offsets[instance];
        if (t < end) break;
        before = end;
    }
    SpriteInstance sprite;
    sprite.position_stretch = vec4(0.0);
    sprite.quaternion_xy = 0u;
    sprite.quaternion_zw = 0x7FFF0000u;
    sprite.size = 0u;
    sprite.alignment = 0u;
    sprite.intensity_gradient = 0u;
    sprite.alpha_age = 0u;
    sprite.image_frame = 0u;
    sprite.captured_index = 0xFFFFFFFFu;
    if (instance < count) {
        AnimationInstance placement = fyr_animation_instances[pc.instances_index].instances[instance];
        uint source = placement.sprite_offset + (t - before);
        if (source < uint(fyr_sprite_buffers[pc.sprites_index].sprites.length())) {
            sprite = fyr_sprite_buffers[pc.sprites_index].sprites[source];
            vec3 at = vec3(placement.position_x, placement.position_y, placement.position_z);
            sprite.position_stretch.xyz = sprite.position_stretch.xyz * placement.scale + at;
            sprite.captured_index = t;
        }
    }
    fyr_sprite_outputs[pc.billboards_index].sprites[t] = sprite;
}
