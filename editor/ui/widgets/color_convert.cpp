// Colour conversions of the picker: the particle library's own, so that the
// picker works in the spaces its colour ramps blend in.
#include <cmath>

#include <sparkweave/model/color_spaces.h>
#include <sparkweave/model/lookup.h>

#include "editor/ui/widgets/color_picker.h"

namespace fyr_widgets {

void HslToRgb(float h, float s, float l, float *r, float *g, float *b) {
    const fyr__color3 rgb = fyr__hsl_to_rgb(h, s, l);
    *r = rgb.c[0], *g = rgb.c[1], *b = rgb.c[2];
}

void RgbToHsl(float r, float g, float b, float *h, float *s, float *l) {
    const fyr__color3 hsl = fyr__rgb_to_hsl(r, g, b);
    *h = hsl.c[0], *s = hsl.c[1], *l = hsl.c[2];
}

void OklabToSrgb(float l, float a, float b, float *red, float *green, float *blue) {
    const fyr_color_rgb rgb = fyr__oklab_to_srgb(l, a, b);
    *red = rgb.r, *green = rgb.g, *blue = rgb.b;
}

void SrgbToOklab(float red, float green, float blue, float *l, float *a, float *b) {
    const fyr__color3 lab = fyr__srgb_to_oklab(red, green, blue);
    *l = lab.c[0], *a = lab.c[1], *b = lab.c[2];
}

// Bisects between zero and 0.4 on the assumption that the chromas inside the gamut form one run
// starting at grey. The result therefore never reaches above 0.4.
float MaxGamutChroma(float l, float hue) {
    float lo = 0.0f;
    float hi = 0.4f;
    for (int step = 0; step < 16; ++step) {
        // lo holds the largest chroma that passed, hi the smallest that failed. The first try is
        // 0.2, then 0.3 if it passed or 0.1 if not; 16 halvings narrow the gap to about 0.000006.
        const float mid = (lo + hi) / 2.0f;
        float rgb[3];
        OklabToSrgb(l, mid * std::cos(hue), mid * std::sin(hue), &rgb[0], &rgb[1], &rgb[2]);
        float back_l, back_a, back_b;
        // Converting back exposes a colour that was altered to fit sRGB: its chroma no longer
        // matches the one asked for.
        SrgbToOklab(rgb[0], rgb[1], rgb[2], &back_l, &back_a, &back_b);
        const float chroma = std::sqrt(back_a * back_a + back_b * back_b);
        bool inside = std::fabs(chroma - mid) < 0.001f;
        // The margin also rejects channels sitting at exactly 0 or 1. Close to black or white
        // every try fails here, so lo stays 0.
        for (float channel : rgb) inside = inside && channel >= 0.001f && channel <= 0.999f;
        if (inside) lo = mid;
        else hi = mid;
    }
    return lo;
}

}  // namespace fyr_widgets
