// The colour picker of gradients and colour rows: the toolkit's colour picker
// extended by the colour interpolation mode of a gradient (a combo under the
// picker), an HSL working space in HSL mode and a chroma slider in OKLCH mode;
// and the colour conversions it uses. Colours are gamma-encoded sRGB floats
// 0-1; hue, saturation and lightness are 0-1. Knows nothing of the editor
// record.
#pragma once

#include <imgui.h>

namespace fyr_widgets {

// How a gradient blends its colours; the picker's combo shows these texts.
enum ColorInterpolationMode : int {
    kColorInterpolationLinearSrgb = 0,
    kColorInterpolationOklch = 1,
    kColorInterpolationHsl = 2,
    kColorInterpolationLinearRgb = 3,
};
constexpr int kColorInterpolationModeCount = 4;
// "Linear sRGB", "OKLCH", "HSL", "Linear RGB"; null outside 0-3.
const char *ColorInterpolationModeName(int mode);

// The picker with the mode combo ("##color_interp_mode"). A mode chosen in the
// combo is written through `mode` at once and does not by itself make the
// picker return true (callers compare the mode before and after). True when
// the colour differs from its value at the call. `reference` may be null.
// In HSL mode the numeric row shows hue, saturation and lightness, and the
// square (PickerHueBar) has saturation across and lightness upwards, its
// cursor at the colour's HSL position; it then draws no side preview.
bool ColorPicker4Interp(const char *label, float colour[4], ImGuiColorEditFlags flags, int *mode,
                        const float *reference);
// Three channels: alpha 1, no alpha bar, no reference colour.
bool ColorPicker3Interp(const char *label, float colour[3], ImGuiColorEditFlags flags, int *mode);

// Conversions.
void HslToRgb(float h, float s, float l, float *r, float *g, float *b);
void RgbToHsl(float r, float g, float b, float *h, float *s, float *l);
void OklabToSrgb(float l, float a, float b, float *red, float *green, float *blue);
void SrgbToOklab(float red, float green, float blue, float *l, float *a, float *b);
// The largest chroma inside the sRGB gamut at OKLab lightness `l` and hue
// angle `hue` (radians), found by 16 bisection steps; 0 when none passes.
float MaxGamutChroma(float l, float hue);

}  // namespace fyr_widgets
