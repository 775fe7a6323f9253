// Colour conversions the colour ramps blend in (lookup.cpp), for users that
// work in the same spaces: OKLab and HSL from and to gamma-encoded sRGB.
// fyr__oklab_to_srgb is declared with the ramps in lookup.h.
#pragma once

#include "sparkweave/core/platform.h"

// Three values of a colour in another space (L, a, b or hue, saturation,
// lightness).
struct fyr__color3 {
    f32 c[3];
};

// Gamma-encoded sRGB to OKLab.
fyr__color3 fyr__srgb_to_oklab(f32 r, f32 g, f32 b);
// RGB to hue, saturation and lightness, each 0 to 1.
fyr__color3 fyr__rgb_to_hsl(f32 r, f32 g, f32 b);
// Hue, saturation and lightness to RGB, each channel clamped to 0..1.
fyr__color3 fyr__hsl_to_rgb(f32 h, f32 s, f32 l);
