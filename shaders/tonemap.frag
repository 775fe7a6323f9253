// Tone mapping of a rendered image (premultiplied, half float) into the
// displayed image: radial blur towards the blur centre, chromatic aberration,
// sharpening, exposure, extended Reinhard with the white point, lift, gamma
// and gain, contrast about mid grey, saturation; then the result is laid over
// the background (or over magenta when the mask applies) and darkened by the
// vignette.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { TonemapPush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

vec4 source(vec2 uv) { return fyr_sample_array(pc.image_index, pc.sampler_index, clamp(uv, 0.0, 1.0), 0.0); }

vec4 with_aberration(vec2 uv) {
    vec4 c = source(uv);
    if (pc.chromatic_aberration > 0.0) {
        vec2 shift = (uv - 0.5) * pc.chromatic_aberration * 0.02;
        c.r = source(uv + shift).r;
        c.b = source(uv - shift).b;
    }
    return c;
}

vec4 blurred(vec2 uv) {
    if (pc.radial_blur <= 0.0) return with_aberration(uv);
    vec2 centre = vec2(pc.blur_centre_x, pc.blur_centre_y);
    vec2 to_centre = centre - uv;
    float reach = clamp(length(to_centre) / max(pc.blur_radius, 1.0e-4), 0.0, 1.0);
    float amount = pc.radial_blur * pow(reach, max(pc.blur_falloff, 1.0e-3)) *
                   mix(1.0, reach, clamp(pc.blur_radius_falloff, 0.0, 1.0));
    const int taps = 12;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < taps; ++i) sum += with_aberration(uv + to_centre * amount * 0.25 * float(i) / float(taps));
    return sum / float(taps);
}

void main() {
    vec4 c = blurred(in_uv);
    if (pc.sharpen > 0.0) {
        vec2 d = vec2(pc.inverse_width, pc.inverse_height);
        vec4 around = source(in_uv + vec2(d.x, 0.0)) + source(in_uv - vec2(d.x, 0.0)) +
                      source(in_uv + vec2(0.0, d.y)) + source(in_uv - vec2(0.0, d.y));
        c = max(c + pc.sharpen * (4.0 * c - around), vec4(0.0));
    }
    float alpha = clamp(c.a, 0.0, 1.0);
    vec3 rgb = max(c.rgb, vec3(0.0)) * pc.exposure;
    float white = max(pc.white_point, 1.0e-3);
    rgb = rgb * (1.0 + rgb / (white * white)) / (1.0 + rgb);
    rgb = vec3(pc.gain_r, pc.gain_g, pc.gain_b) * (rgb + vec3(pc.lift_r, pc.lift_g, pc.lift_b) * (1.0 - rgb));
    rgb = pow(max(rgb, vec3(0.0)), 1.0 / max(vec3(pc.gamma_r, pc.gamma_g, pc.gamma_b), vec3(1.0e-3)));
    rgb = max((rgb - 0.18) * pc.contrast + 0.18, vec3(0.0));
    rgb = max(mix(vec3(fyr_luminance(rgb)), rgb, pc.saturation), vec3(0.0));

    if (pc.magenta_mask != 0u) {
        rgb += vec3(1.0, 0.0, 1.0) * (1.0 - alpha);
        alpha = 1.0;
    } else if (pc.has_background != 0u) {
        vec4 background = fyr_sample_array(pc.background_index, pc.sampler_index, in_uv, 0.0);
        rgb += background.rgb * (1.0 - alpha);
        alpha = 1.0;
    }
    float edge = length(in_uv - 0.5) * 1.41421356;
    float vignette = 1.0 - pc.vignette_strength * smoothstep(pc.vignette_radius, pc.vignette_radius + 0.5, edge);
    out_color = vec4(rgb * clamp(vignette, 0.0, 1.0), alpha);
}
