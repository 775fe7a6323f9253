// The colour picker with the interpolation mode of a gradient: the toolkit's
// picker, then the mode combo, then (in OKLCH mode) a chroma slider drawn as
// a gradient from grey to the most saturated colour inside the sRGB gamut at
// the colour's OKLab lightness and hue.
#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "editor/ui/widgets/color_picker.h"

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
    const bool changed = ImGui::SliderFloat("##oklch_chroma", &chroma, 0.0f, max_chroma, "", 0);
    if (changed) OklabToSrgb(l, chroma * std::cos(hue), chroma * std::sin(hue), &colour[0], &colour[1], &colour[2]);
    DrawChromaLook(id, l, hue, chroma, max_chroma);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGui::Text("%s", text);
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
    bool changed = ImGui::ColorPicker4(label, colour, flags, reference);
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
