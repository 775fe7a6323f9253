// The post-processing settings the preview, the sprite sheet and the export
// apply to an effect: tone mapping, colour grading, bloom, vignette, blurs and
// sharpening. Each effect's editor record holds two: one for the live and
// sprite-data preview, one for the sprite sheet and the export. They are
// editor state: not written into the library file and not recorded in the
// history.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct PostProcessSettings {
    f32 exposure;
    f32 white_point;
    f32 contrast;
    f32 saturation;
    f32 bloom_threshold;
    f32 bloom_knee;
    f32 bloom_alpha;
    i32 bloom_mip_levels;  // 2 to 8
    f32 vignette_strength;
    f32 vignette_radius;
    f32 chromatic_aberration;
    f32 lift[3];
    f32 gamma[3];
    f32 gain[3];
    f32 radial_blur;
    f32 blur_center[2];  // 0 to 1 across the image
    f32 blur_falloff;
    f32 blur_radius;
    f32 blur_radius_falloff;
    f32 sharpen;
    u8 use_effect_position;
    u8 reserved;  // 0
};

// Bloom mip levels of a new record's sprite-sheet settings.
constexpr i32 kAnimationBloomMipLevels = 4;

// The settings of a new record: neutral colour, bloom threshold 1, knee 0.5,
// alpha 0.4 over 7 mip levels, no vignette (radius 0.65), no blur (centre in
// the middle, falloff, radius 1, radius falloff 0.5), no sharpening, the
// blur centred on the effect's position.
constexpr PostProcessSettings DefaultPostProcessSettings() {
    PostProcessSettings s = {};
    s.exposure = 1.0f;
    s.white_point = 1.0f;
    s.contrast = 1.0f;
    s.saturation = 1.0f;
    s.bloom_threshold = 1.0f;
    s.bloom_knee = 0.5f;
    s.bloom_alpha = 0.4f;
    s.bloom_mip_levels = 7;
    s.vignette_radius = 0.65f;
    for (int i = 0; i < 3; ++i) s.gamma[i] = s.gain[i] = 1.0f;
    s.blur_center[0] = s.blur_center[1] = 0.5f;
    s.blur_falloff = 1.0f;
    s.blur_radius = 1.0f;
    s.blur_radius_falloff = 0.5f;
    s.use_effect_position = 1;
    return s;
}

}  // namespace fyr_editor
