// The popup "post_processing_controls": one post-processing settings record
// edited control by control in titled groups. Every change goes straight
// into the record and shows in the next rendered frame; the records are
// editor state, so nothing is recorded in the history and the library is
// not marked modified. "Enable Bloom" is the editor-wide `bloom_enabled`.
#include <imgui.h>

#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"
#include "render/preview/post_process.h"

namespace fyr_editor {

namespace {

constexpr f32 kPanelWidth = 400.0f;
constexpr f32 kControlWidth = 150.0f;

// The panel and control widths at the DPI factor: the panel's `x` and the
// controls' `y`.
ImVec2 ScaledWidths(f32 ui_scale) { return ImVec2(kPanelWidth * ui_scale, kControlWidth * ui_scale); }

// A framed group with its title on the top edge of the frame, `widths.x`
// wide, its controls `widths.y` wide (the panel would give them its own
// width, and the longer labels would then widen some panels past the
// others). Returns the width a line may take inside the frame, as far from
// its right edge as the controls are from its left.
f32 BeginTitledPanel(const char *title, ImVec2 widths) {
    fyr_widgets::BeginTitledGroupPanel(ImVec2(widths.x, 0.0f), "%s", title);
    const f32 inside = ImGui::CalcItemWidth() - ImGui::GetFontSize();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::PushItemWidth(widths.y);
    return inside;
}

void EndTitledPanel() {
    ImGui::PopItemWidth();
    fyr_widgets::EndTitledGroupPanel();
    ImGui::Spacing();
}

// A line across the inside of a panel: the toolkit's separator would run
// on to the edge of the popup, past the panel's frame.
void PanelSeparator(f32 inside) {
    ImGui::Dummy(ImVec2(inside, 1.0f));
    const ImVec2 at = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + inside, at.y), ImGui::GetColorU32(ImGuiCol_Separator));
}

// Every control keeps dragged and typed values to its range.
void Drag(const char *label, f32 *value, f32 speed, f32 minimum, f32 maximum, const char *format) {
    fyr_widgets::DragFloatClamped(label, value, speed, minimum, maximum, format);
}

void DrawColorControls(PostProcessSettings *s, ImVec2 widths) {
    BeginTitledPanel("Color Controls", widths);
    Drag("Exposure", &s->exposure, 0.01f, 0.01f, 20.0f, "%.2f");
    Drag("White Point", &s->white_point, 0.05f, 1.0f, 20.0f, "%.2f");
    Drag("Contrast", &s->contrast, 0.01f, 0.1f, 3.0f, "%.2f");
    Drag("Saturation", &s->saturation, 0.01f, 0.0f, 3.0f, "%.2f");
    EndTitledPanel();
}

void DrawBloom(Editor *editor, PostProcessSettings *s, ImVec2 widths) {
    const f32 inside = BeginTitledPanel("Bloom", widths);
    bool enabled = editor->bloom_enabled != 0;
    if (ImGui::Checkbox("Enable Bloom", &enabled)) editor->bloom_enabled = enabled;
    if (enabled) {
        PanelSeparator(inside);
        Drag("Bloom Threshold", &s->bloom_threshold, 0.01f, 0.0f, 10.0f, "%.2f");
        Drag("Bloom Knee", &s->bloom_knee, 0.01f, 0.0f, 2.0f, "%.2f");
        Drag("Bloom Alpha", &s->bloom_alpha, 0.01f, 0.0f, 1.0f, "%.2f");
        fyr_widgets::SliderIntClamped("Bloom Mip Levels", &s->bloom_mip_levels, 2, 8);
    }
    EndTitledPanel();
}

void DrawVignette(PostProcessSettings *s, ImVec2 widths) {
    BeginTitledPanel("Vignette", widths);
    Drag("Vignette Strength", &s->vignette_strength, 0.01f, 0.0f, 3.0f, "%.2f");
    if (s->vignette_strength > 0.0f) Drag("Vignette Radius", &s->vignette_radius, 0.01f, 0.1f, 2.0f, "%.2f");
    EndTitledPanel();
}

void DrawColorGrading(PostProcessSettings *s, ImVec2 widths) {
    BeginTitledPanel("Color Grading", widths);
    fyr_widgets::DragFloatNClamped("Lift (Shadows)", s->lift, 3, 0.005f, -1.0f, 1.0f, "%.3f");
    fyr_widgets::DragFloatNClamped("Gamma (Midtones)", s->gamma, 3, 0.005f, 0.01f, 3.0f, "%.3f");
    fyr_widgets::DragFloatNClamped("Gain (Highlights)", s->gain, 3, 0.005f, 0.0f, 5.0f, "%.3f");
    EndTitledPanel();
}

// The blur's shape controls show only while there is a radial blur, and its
// centre only while it does not follow the effect; hidden values are kept.
void DrawBlurring(PostProcessSettings *s, ImVec2 widths) {
    BeginTitledPanel("Blurring", widths);
    Drag("Chromatic Aberration", &s->chromatic_aberration, 0.001f, 0.0f, 0.1f, "%.3f");
    Drag("Radial Blur", &s->radial_blur, 0.001f, 0.0f, 0.5f, "%.3f");
    if (s->radial_blur > 0.0f) {
        bool follow = s->use_effect_position != 0;
        if (ImGui::Checkbox("Use Effect Position", &follow)) s->use_effect_position = follow;
        if (!follow)
            fyr_widgets::DragFloatNClamped("Blur Center", s->blur_center, 2, 0.005f, 0.0f, 1.0f, "%.3f");
        Drag("Blur Falloff", &s->blur_falloff, 0.01f, 0.0f, 1.0f, "%.2f");
        Drag("Blur Radius", &s->blur_radius, 0.005f, 0.0f, 1.5f, "%.3f");
        Drag("Blur Radius Falloff", &s->blur_radius_falloff, 0.005f, 0.0f, 1.0f, "%.3f");
    }
    EndTitledPanel();
}

}  // namespace

void Editor::DrawPostProcessingControls(PostProcessSettings *settings) {
    if (!settings || !ImGui::BeginPopup("post_processing_controls", 0)) return;
    const ImVec2 widths = ScaledWidths(ui_scale);
    ImGui::PushItemWidth(widths.y);
    DrawColorControls(settings, widths);
    DrawBloom(this, settings, widths);
    DrawVignette(settings, widths);
    DrawColorGrading(settings, widths);
    DrawBlurring(settings, widths);
    Drag("Sharpen", &settings->sharpen, 0.01f, 0.0f, 3.0f, "%.2f");
    settings->reserved = 0;
    ImGui::PopItemWidth();
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

}  // namespace fyr_editor
