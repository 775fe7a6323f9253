// Colour conversions of the picker: HSL and RGB, and OKLab and sRGB with the
// sRGB transfer function.
#include <algorithm>
#include <cmath>

#include "editor/ui/widgets/color_picker.h"

namespace fyr_widgets {

namespace {

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

float DecodeSrgb(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

float EncodeSrgb(float x) {
    x = std::max(x, 0.0f);
    return Clamp01(x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f);
}

}  // namespace

void HslToRgb(float h, float s, float l, float *r, float *g, float *b) {
    if (s < 0.00001f) {
        *r = *g = *b = l;
        return;
    }
    const float h6 = 6.0f * h;
    const float k = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
    const float x = k * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
    float rgb[3];
    if (h6 < 1.0f) rgb[0] = k, rgb[1] = x, rgb[2] = 0.0f;
    else if (h6 < 2.0f) rgb[0] = x, rgb[1] = k, rgb[2] = 0.0f;
    else if (h6 < 3.0f) rgb[0] = 0.0f, rgb[1] = k, rgb[2] = x;
    else if (h6 < 4.0f) rgb[0] = 0.0f, rgb[1] = x, rgb[2] = k;
    else if (h6 < 5.0f) rgb[0] = x, rgb[1] = 0.0f, rgb[2] = k;
    else rgb[0] = k, rgb[1] = 0.0f, rgb[2] = x;
    const float m = l - k / 2.0f;
    *r = Clamp01(rgb[0] + m);
    *g = Clamp01(rgb[1] + m);
    *b = Clamp01(rgb[2] + m);
}

void RgbToHsl(float r, float g, float b, float *h, float *s, float *l) {
    const float maximum = std::max({r, g, b});
    const float minimum = std::min({r, g, b});
    *l = (maximum + minimum) / 2.0f;
    const float d = maximum - minimum;
    if (d < 0.00001f) {
        *h = *s = 0.0f;
        return;
    }
    *s = d / (1.0f - std::fabs(2.0f * *l - 1.0f));
    float hue;
    if (r == maximum) {
        hue = std::fmod((g - b) / d, 6.0f);
        if (hue < 0.0f) hue += 6.0f;
    } else if (g == maximum) {
        hue = (b - r) / d + 2.0f;
    } else {
        hue = (r - g) / d + 4.0f;
    }
    *h = hue / 6.0f;
}

void OklabToSrgb(float l, float a, float b, float *red, float *green, float *blue) {
    const float l_ = l + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = l - 0.1055613458f * a - 0.0638541728f * b;
    const float s_ = l - 0.0894841775f * a - 1.2914855480f * b;
    const float L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
    *red = EncodeSrgb(4.0767416621f * L - 3.3077115913f * M + 0.2309699292f * S);
    *green = EncodeSrgb(-1.2684380046f * L + 2.6097574011f * M - 0.3413193965f * S);
    *blue = EncodeSrgb(-0.0041960863f * L - 0.7034186147f * M + 1.7076147010f * S);
}

void SrgbToOklab(float red, float green, float blue, float *l, float *a, float *b) {
    const float r = DecodeSrgb(red), g = DecodeSrgb(green), bl = DecodeSrgb(blue);
    const float L = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * bl);
    const float M = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * bl);
    const float S = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * bl);
    *l = 0.2104542553f * L + 0.7936177850f * M - 0.0040720468f * S;
    *a = 1.9779984951f * L - 2.4285922050f * M + 0.4505937099f * S;
    *b = 0.0259040371f * L + 0.7827717662f * M - 0.8086757660f * S;
}

float MaxGamutChroma(float l, float hue) {
    float lo = 0.0f;
    float hi = 0.4f;
    for (int step = 0; step < 16; ++step) {
        const float mid = (lo + hi) / 2.0f;
        float rgb[3];
        OklabToSrgb(l, mid * std::cos(hue), mid * std::sin(hue), &rgb[0], &rgb[1], &rgb[2]);
        float back_l, back_a, back_b;
        SrgbToOklab(rgb[0], rgb[1], rgb[2], &back_l, &back_a, &back_b);
        const float chroma = std::sqrt(back_a * back_a + back_b * back_b);
        bool inside = std::fabs(chroma - mid) < 0.001f;
        for (float channel : rgb) inside = inside && channel >= 0.001f && channel <= 0.999f;
        if (inside) lo = mid;
        else hi = mid;
    }
    return lo;
}

}  // namespace fyr_widgets
