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

// A framed group with its title on the top edge of the frame, `width` wide,
// its controls `control_width` wide (the panel would give them its own
// width, and the longer labels would then widen some panels past the
// others). Returns the width a line may take inside the frame, as far from
// its right edge as the controls are from its left.
f32 BeginTitledPanel(const char *title, f32 width, f32 control_width) {
    fyr_widgets::BeginTitledGroupPanel(ImVec2(width, 0.0f), "%s", title);
    const f32 inside = ImGui::CalcItemWidth() - ImGui::GetFontSize();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::PushItemWidth(control_width);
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

void Drag(const char *label, f32 *value, f32 speed, f32 minimum, f32 maximum, const char *format) {
    ImGui::DragFloat(label, value, speed, minimum, maximum, format, ImGuiSliderFlags_AlwaysClamp);
}

void DrawColorControls(PostProcessSettings *s, f32 control) {
    BeginTitledPanel("Color Controls", kPanelWidth, control);
    Drag("Exposure", &s->exposure, 0.01f, 0.01f, 20.0f, "%.2f");
    Drag("White Point", &s->white_point, 0.05f, 1.0f, 20.0f, "%.2f");
    Drag("Contrast", &s->contrast, 0.01f, 0.1f, 3.0f, "%.2f");
    Drag("Saturation", &s->saturation, 0.01f, 0.0f, 3.0f, "%.2f");
    EndTitledPanel();
}

void DrawBloom(Editor *editor, PostProcessSettings *s, f32 control) {
    const f32 inside = BeginTitledPanel("Bloom", kPanelWidth, control);
    bool enabled = editor->bloom_enabled != 0;
    if (ImGui::Checkbox("Enable Bloom", &enabled)) editor->bloom_enabled = enabled;
    if (enabled) {
        PanelSeparator(inside);
        Drag("Bloom Threshold", &s->bloom_threshold, 0.01f, 0.0f, 10.0f, "%.2f");
        Drag("Bloom Knee", &s->bloom_knee, 0.01f, 0.0f, 2.0f, "%.2f");
        Drag("Bloom Alpha", &s->bloom_alpha, 0.01f, 0.0f, 1.0f, "%.2f");
        ImGui::SliderInt("Bloom Mip Levels", &s->bloom_mip_levels, 2, 8, "%d", ImGuiSliderFlags_AlwaysClamp);
    }
    EndTitledPanel();
}

void DrawVignette(PostProcessSettings *s, f32 control) {
    BeginTitledPanel("Vignette", kPanelWidth, control);
    Drag("Vignette Strength", &s->vignette_strength, 0.01f, 0.0f, 3.0f, "%.2f");
    if (s->vignette_strength > 0.0f) Drag("Vignette Radius", &s->vignette_radius, 0.01f, 0.1f, 2.0f, "%.2f");
    EndTitledPanel();
}

void DrawColorGrading(PostProcessSettings *s, f32 control) {
    BeginTitledPanel("Color Grading", kPanelWidth, control);
    ImGui::DragFloat3("Lift (Shadows)", s->lift, 0.005f, -1.0f, 1.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::DragFloat3("Gamma (Midtones)", s->gamma, 0.005f, 0.01f, 3.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::DragFloat3("Gain (Highlights)", s->gain, 0.005f, 0.0f, 5.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    EndTitledPanel();
}

// The blur's shape controls show only while there is a radial blur, and its
// centre only while it does not follow the effect; hidden values are kept.
void DrawBlurring(PostProcessSettings *s, f32 control) {
    BeginTitledPanel("Blurring", kPanelWidth, control);
    Drag("Chromatic Aberration", &s->chromatic_aberration, 0.001f, 0.0f, 0.1f, "%.3f");
    Drag("Radial Blur", &s->radial_blur, 0.001f, 0.0f, 0.5f, "%.3f");
    if (s->radial_blur > 0.0f) {
        bool follow = s->use_effect_position != 0;
        if (ImGui::Checkbox("Use Effect Position", &follow)) s->use_effect_position = follow;
        if (!follow)
            ImGui::DragFloat2("Blur Center", s->blur_center, 0.005f, 0.0f, 1.0f, "%.3f",
                              ImGuiSliderFlags_AlwaysClamp);
        Drag("Blur Falloff", &s->blur_falloff, 0.01f, 0.0f, 1.0f, "%.2f");
        Drag("Blur Radius", &s->blur_radius, 0.005f, 0.0f, 1.5f, "%.3f");
        Drag("Blur Radius Falloff", &s->blur_radius_falloff, 0.005f, 0.0f, 1.0f, "%.3f");
    }
    EndTitledPanel();
}

}  // namespace

void Editor::DrawPostProcessingControls(PostProcessSettings *settings) {
    if (!settings || !ImGui::BeginPopup("post_processing_controls", 0)) return;
    const f32 control = kControlWidth * ui_scale;
    ImGui::PushItemWidth(control);
    DrawColorControls(settings, control);
    DrawBloom(this, settings, control);
    DrawVignette(settings, control);
    DrawColorGrading(settings, control);
    DrawBlurring(settings, control);
    Drag("Sharpen", &settings->sharpen, 0.01f, 0.0f, 3.0f, "%.2f");
    settings->reserved = 0;
    ImGui::PopItemWidth();
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

}  // namespace fyr_editor
