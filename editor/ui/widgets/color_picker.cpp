// The colour picker with the interpolation mode of a gradient: the toolkit's
// picker (whose triangle or square set hue, saturation and lightness in HSL
// mode, with numeric inputs in HSL), then the mode combo, then (in OKLCH mode) a chroma slider drawn as
// a gradient from grey to the most saturated colour inside the sRGB gamut at
// the colour's OKLab lightness and hue.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "editor/ui/widgets/color_picker.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_widgets {

namespace {

const char *const kModeNames[kColorInterpolationModeCount] = {"Linear sRGB", "OKLCH", "HSL", "Linear RGB"};

// Width of the picker's inputs: from the picker's left edge to the right edge
// of its last bar.
float InputsWidth(ImGuiColorEditFlags flags) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const bool alpha_bar = (flags & ImGuiColorEditFlags_AlphaBar) && !(flags & ImGuiColorEditFlags_NoAlpha);
    const float bars_width = ImGui::GetFrameHeight();
    const float bars = (alpha_bar ? 2.0f : 1.0f) * (bars_width + style.ItemInnerSpacing.x);
    const float square = ImMax(bars_width, ImGui::CalcItemWidth() - bars);
    return square + bars;
}

void DrawModeCombo(float width, int *mode) {
    if (!mode) return;
    const int shown = (*mode >= 0 && *mode < kColorInterpolationModeCount) ? *mode : 0;
    ImGui::SetNextItemWidth(width);
    if (!ImGui::BeginCombo("##color_interp_mode", kModeNames[shown])) return;
    for (int i = 0; i < kColorInterpolationModeCount; ++i) {
        if (ImGui::Selectable(kModeNames[i], i == *mode)) *mode = i;
    }
    ImGui::EndCombo();
}

ImU32 OklabColour(float l, float a, float b) {
    float rgb[3];
    OklabToSrgb(l, a, b, &rgb[0], &rgb[1], &rgb[2]);
    return ImGui::GetColorU32(ImVec4(rgb[0], rgb[1], rgb[2], ImGui::GetStyle().Alpha));
}

// The slider's own look over the toolkit slider: the chroma gradient and a
// grab at the colour's chroma.
void DrawChromaLook(ImGuiID id, float l, float hue, float chroma, float max_chroma) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImU32 left = OklabColour(l, 0.0f, 0.0f);
    const ImU32 right = OklabColour(l, max_chroma * std::cos(hue), max_chroma * std::sin(hue));
    ImDrawList *draw_list = ImGui::GetWindowDrawList();
    draw_list->AddRectFilledMultiColor(min, max, left, right, right, left);
    const float grab = ImMax(style.GrabMinSize, ImGui::GetFrameHeight() * 0.5f);
    const float t = max_chroma <= 0.0001f ? 0.0f : chroma / max_chroma;
    const float x = ImClamp(min.x + (max.x - min.x) * t - grab / 2.0f, min.x + 2.0f, max.x - grab - 2.0f);
    const ImGuiCol colour = ImGui::GetActiveID() == id ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab;
    draw_list->AddRectFilled(ImVec2(x, min.y + 2.0f), ImVec2(x + grab, max.y - 2.0f), ImGui::GetColorU32(colour),
                             style.GrabRounding);
}

bool DrawChromaSlider(float colour[4], float width) {
    float l, a, b;
    SrgbToOklab(colour[0], colour[1], colour[2], &l, &a, &b);
    float chroma = std::sqrt(a * a + b * b);
    const float hue = std::atan2(b, a);
    const float max_chroma = MaxGamutChroma(l, hue);
    char text[32];
    std::snprintf(text, sizeof(text), "Chroma: %.3f", chroma);
    const ImGuiStyle &style = ImGui::GetStyle();
    ImGui::PushItemWidth(width - (style.ItemInnerSpacing.x + ImGui::CalcTextSize(text).x));
    const ImGuiID id = ImGui::GetID("##oklch_chroma");
    const bool changed = SliderFloatClamped("##oklch_chroma", &chroma, 0.0f, max_chroma, "");
    if (changed) OklabToSrgb(l, chroma * std::cos(hue), chroma * std::sin(hue), &colour[0], &colour[1], &colour[2]);
    DrawChromaLook(id, l, hue, chroma, max_chroma);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGui::Text("%s", text);
    return changed;
}

// Where the toolkit's picker puts its hue wheel and triangle, or its
// saturation/value square, for the item width and flags it was drawn with.
struct PickerLayout {
    ImVec2 origin;        // top left of the square or the wheel's box
    float size;           // side of the square; diameter of the wheel
    ImVec2 wheel_centre;
    float triangle_radius;
    bool wheel;
};

PickerLayout MeasurePicker(ImVec2 origin, float item_width, ImGuiColorEditFlags flags) {
    const ImGuiStyle &style = ImGui::GetStyle();
    ImGuiColorEditFlags picker = flags & ImGuiColorEditFlags_PickerMask_;
    if (!picker) picker = GImGui->ColorEditOptions & ImGuiColorEditFlags_PickerMask_;
    const bool alpha_bar = (flags & ImGuiColorEditFlags_AlphaBar) && !(flags & ImGuiColorEditFlags_NoAlpha);
    const float bar = ImGui::GetFrameHeight();
    PickerLayout layout;
    layout.origin = origin;
    layout.size = ImMax(bar, item_width - (alpha_bar ? 2.0f : 1.0f) * (bar + style.ItemInnerSpacing.x));
    layout.wheel = picker == ImGuiColorEditFlags_PickerHueWheel;
    const float outer = layout.size * 0.5f;
    const float inner = outer - layout.size * 0.08f;
    layout.wheel_centre = ImVec2(origin.x + (layout.size + bar) * 0.5f, origin.y + layout.size * 0.5f);
    layout.triangle_radius = inner - (float)(int)(layout.size * 0.027f);
    return layout;
}

// The triangle's corners at hue h: the hue point, black, white.
void TriangleCorners(const PickerLayout &layout, float h, ImVec2 corners[3]) {
    const float angle = h * 2.0f * IM_PI, c = std::cos(angle), s = std::sin(angle), r = layout.triangle_radius;
    const ImVec2 local[3] = {ImVec2(r, 0.0f), ImVec2(-0.5f * r, -0.866025f * r), ImVec2(-0.5f * r, 0.866025f * r)};
    for (int i = 0; i < 3; ++i)
        corners[i] = layout.wheel_centre + ImVec2(local[i].x * c - local[i].y * s, local[i].x * s + local[i].y * c);
}

// The saturation and lightness at the mouse; false when the drag under way
// is not one of the triangle or the square.
bool HslAtMouse(const PickerLayout &layout, float h, float *s, float *l) {
    const ImGuiIO &io = ImGui::GetIO();
    if (!layout.wheel) {
        const float span = ImMax(layout.size - 1.0f, 1.0f);
        *s = ImSaturate((io.MousePos.x - layout.origin.x) / span);
        *l = 1.0f - ImSaturate((io.MousePos.y - layout.origin.y) / span);
        return true;
    }
    ImVec2 t[3];
    TriangleCorners(layout, h, t);
    if (!ImTriangleContainsPoint(t[0], t[1], t[2], io.MouseClickedPos[0])) return false;
    ImVec2 point = io.MousePos;
    if (!ImTriangleContainsPoint(t[0], t[1], t[2], point)) point = ImTriangleClosestPoint(t[0], t[1], t[2], point);
    float u, black, w;
    ImTriangleBarycentricCoords(t[0], t[1], t[2], point, u, black, w);
    *l = ImClamp(u * 0.5f + w, 0.0001f, 0.9999f);
    const float c = 1.0f - std::fabs(2.0f * *l - 1.0f);
    *s = c > 0.0001f ? ImClamp(u / c, 0.0001f, 1.0f) : 0.0f;
    return true;
}

// In HSL mode a drag on the triangle or the square sets hue, saturation and
// lightness rather than hue, saturation and value. The picker's remembered
// hue is kept for the new colour, so a grey keeps its hue.
void ApplyHslDrag(const char *label, const PickerLayout &layout, float colour[4]) {
    ImGui::PushID(label);
    const ImGuiID id = ImGui::GetID(layout.wheel ? "hsv" : "sv");
    ImGui::PopID();
    ImGuiContext &g = *GImGui;
    if (g.ActiveId != id || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
    const float h = g.ColorEditLastHue;
    float s, l;
    if (!HslAtMouse(layout, h, &s, &l)) return;
    HslToRgb(h, s, l, &colour[0], &colour[1], &colour[2]);
    float hue, saturation, value;
    ImGui::ColorConvertRGBtoHSV(colour[0], colour[1], colour[2], hue, saturation, value);
    g.ColorEditLastHue = h;
    g.ColorEditLastSat = saturation;
    g.ColorEditLastColor = ImGui::ColorConvertFloat4ToU32(ImVec4(colour[0], colour[1], colour[2], 0));
}

// The square shows saturation across and lightness upwards in HSL mode: the
// toolkit's picker is given the colour whose saturation and value are the
// colour's HSL saturation and lightness, so that its cursor sits at the
// colour's HSL position and its drags and hue bar work in HSL.
void HslProxy(const float colour[4], float hue, float proxy[4]) {
    float h, s, l;
    RgbToHsl(colour[0], colour[1], colour[2], &h, &s, &l);
    if (s <= 0.0f) h = hue;
    ImGui::ColorConvertHSVtoRGB(h, s, l, proxy[0], proxy[1], proxy[2]);
    proxy[3] = colour[3];
}

void FromHslProxy(const float proxy[4], float hue, float colour[4]) {
    float h, s, v;
    ImGui::ColorConvertRGBtoHSV(proxy[0], proxy[1], proxy[2], h, s, v);
    if (s <= 0.0f || v <= 0.0f) h = hue;
    HslToRgb(h, s, v, &colour[0], &colour[1], &colour[2]);
    colour[3] = proxy[3];
}

// The hue the HSL inputs and the square keep while the colour is a grey (a
// grey has no hue of its own): remembered per picker.
float RememberedHue(const float colour[4], ImGuiID key) {
    ImGuiStorage *storage = ImGui::GetStateStorage();
    float h, s, l;
    RgbToHsl(colour[0], colour[1], colour[2], &h, &s, &l);
    if (s > 0.0f && l > 0.0f && l < 1.0f) storage->SetFloat(key, h);
    return storage->GetFloat(key, h);
}

// One row of numeric inputs over hue, saturation, lightness (and alpha),
// shown as the toolkit shows its HSV row: 0-255 integers, or 0-1 floats with
// ImGuiColorEditFlags_Float.
bool DrawHslInputs(float colour[4], float width, ImGuiColorEditFlags flags, float hue) {
    float hsla[4];
    RgbToHsl(colour[0], colour[1], colour[2], &hsla[0], &hsla[1], &hsla[2]);
    if (hsla[1] <= 0.0f || hsla[2] <= 0.0f || hsla[2] >= 1.0f) hsla[0] = hue;
    hsla[3] = colour[3];
    const int count = (flags & ImGuiColorEditFlags_NoAlpha) ? 3 : 4;
    static const char *const kIds[4] = {"##h", "##s", "##l", "##a"};
    static const char *const kIntFormats[4] = {"H:%3d", "S:%3d", "L:%3d", "A:%3d"};
    static const char *const kFloatFormats[4] = {"H:%0.3f", "S:%0.3f", "L:%0.3f", "A:%0.3f"};
    const bool floats = flags & ImGuiColorEditFlags_Float;
    bool changed = false;
    ImGui::PushID("hsl_inputs");
    ImGui::PushMultiItemsWidths(count, width);
    for (int i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
        if (floats) {
            changed |= DragFloatClamped(kIds[i], &hsla[i], 1.0f / 255.0f, 0.0f, 1.0f, kFloatFormats[i]);
        } else {
            int value = (int)(hsla[i] * 255.0f + 0.5f);
            if (ImGui::DragInt(kIds[i], &value, 1.0f, 0, 255, kIntFormats[i], ImGuiSliderFlags_AlwaysClamp)) {
                hsla[i] = (float)value / 255.0f;
                changed = true;
            }
        }
        ImGui::PopItemWidth();
    }
    ImGui::PopID();
    if (!changed) return false;
    HslToRgb(hsla[0], hsla[1], hsla[2], &colour[0], &colour[1], &colour[2]);
    colour[3] = hsla[3];
    return true;
}

// The numeric inputs under the picker in HSL mode: the RGB row, the HSL row
// in place of the HSV row and the hexadecimal row, as the display flags ask
// (all three when they ask for none).
bool DrawHslModeInputs(float colour[4], float width, ImGuiColorEditFlags flags, float hue) {
    const ImGuiColorEditFlags display = flags & ImGuiColorEditFlags_DisplayMask_;
    const ImGuiColorEditFlags kept = flags & (ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_Float |
                                             ImGuiColorEditFlags_Uint8 | ImGuiColorEditFlags_AlphaBar);
    const ImGuiColorEditFlags edit = kept | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoSmallPreview |
                                     ImGuiColorEditFlags_NoOptions | ImGuiColorEditFlags_NoPicker |
                                     ImGuiColorEditFlags_NoTooltip;
    bool changed = false;
    ImGui::PushItemWidth(width);
    if (!display || (display & ImGuiColorEditFlags_DisplayRGB))
        changed |= ImGui::ColorEdit4("##rgb", colour, edit | ImGuiColorEditFlags_DisplayRGB);
    if (!display || (display & ImGuiColorEditFlags_DisplayHSV)) changed |= DrawHslInputs(colour, width, flags, hue);
    if (!display || (display & ImGuiColorEditFlags_DisplayHex))
        changed |= ImGui::ColorEdit4("##hex", colour, edit | ImGuiColorEditFlags_DisplayHex);
    ImGui::PopItemWidth();
    return changed;
}

// The picker itself in HSL mode: the square through its HSL stand-in colour,
// the wheel's triangle (which places a colour at the same point in HSV and
// HSL) with the HSL drag, and the HSL inputs.
bool HslPicker(const char *label, float colour[4], ImGuiColorEditFlags flags, const float *reference,
               const PickerLayout &layout, float width) {
    ImGui::PushID(label);
    const float hue = RememberedHue(colour, ImGui::GetID("##hsl_hue"));
    ImGui::PopID();
    bool changed = false;
    if (layout.wheel) {
        const float before[3] = {colour[0], colour[1], colour[2]};
        changed = ImGui::ColorPicker4(label, colour, flags | ImGuiColorEditFlags_NoInputs, reference);
        ApplyHslDrag(label, layout, colour);
        changed = changed || colour[0] != before[0] || colour[1] != before[1] || colour[2] != before[2];
    } else {
        // The side preview would show the stand-in colour: it is left out.
        const ImGuiColorEditFlags picker_flags =
            flags | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoSidePreview;
        float proxy[4];
        HslProxy(colour, hue, proxy);
        if (ImGui::ColorPicker4(label, proxy, picker_flags, reference)) {
            FromHslProxy(proxy, hue, colour);
            changed = true;
        }
    }
    if (!(flags & ImGuiColorEditFlags_NoInputs)) {
        ImGui::PushID(label);
        changed = DrawHslModeInputs(colour, width, flags, hue) || changed;
        ImGui::PopID();
    }
    return changed;
}

}  // namespace

const char *ColorInterpolationModeName(int mode) {
    return mode >= 0 && mode < kColorInterpolationModeCount ? kModeNames[mode] : nullptr;
}

bool ColorPicker4Interp(const char *label, float colour[4], ImGuiColorEditFlags flags, int *mode,
                        const float *reference) {
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    const float width = InputsWidth(flags);
    const PickerLayout layout = MeasurePicker(ImGui::GetCursorScreenPos(), ImGui::CalcItemWidth(), flags);
    bool changed = mode && *mode == kColorInterpolationHsl ? HslPicker(label, colour, flags, reference, layout, width)
                                                           : ImGui::ColorPicker4(label, colour, flags, reference);
    ImGui::PushID(label);
    DrawModeCombo(width, mode);
    if (mode && *mode == kColorInterpolationOklch) changed = DrawChromaSlider(colour, width) || changed;
    ImGui::PopID();
    return changed;
}

bool ColorPicker3Interp(const char *label, float colour[3], ImGuiColorEditFlags flags, int *mode) {
    float colour4[4] = {colour[0], colour[1], colour[2], 1.0f};
    if (!ColorPicker4Interp(label, colour4, flags | ImGuiColorEditFlags_NoAlpha, mode, nullptr)) return false;
    colour[0] = colour4[0];
    colour[1] = colour4[1];
    colour[2] = colour4[2];
    return true;
}

}  // namespace fyr_widgets
