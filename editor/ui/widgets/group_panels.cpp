// Framed group panels: a faint rounded frame round the widgets drawn between
// the begin and the end call, with a small inset on both sides. While a
// panel is open the window's content region is narrowed so that widgets that
// size themselves to the region stay inside the frame; the end call gives the
// window its region back exactly.
#include <cstdarg>

#include <imgui_internal.h>

#include "editor/ui/widgets/widgets.h"

namespace fyr_widgets {

namespace {

// Frame padding and item spacing at zero while the panel lays itself out;
// the frame height is then the font size.
float PushPanelLayoutStyle() {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    return ImGui::GetFrameHeight();
}

// Moves the window's right content edge by `right` and its width by `width`.
void AdjustWindowWidth(float right, float width) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x += right;
    window->WorkRect.Max.x += right;
    window->InnerRect.Max.x += right;
    window->Size.x += width;
}

// Steps shared by both begin calls up to the left inset of the contents.
float BeginPanelFrame(const ImVec2 &size) {
    ImGui::BeginGroup();
    const float h = PushPanelLayoutStyle();
    ImGui::BeginGroup();
    const float w = size.x < 0.0f ? ImGui::GetContentRegionAvail().x : size.x;
    ImGui::Dummy(ImVec2(w, 0.0f));
    ImGui::Dummy(ImVec2(0.75f * h, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0.1f * h, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    return w;
}

void FinishPanelBegin(float w) {
    const float h = ImGui::GetFrameHeight();  // still measured with the zero padding
    ImGui::PopStyleVar(2);
    AdjustWindowWidth(-0.5f * h, -h);
    ImGui::PushItemWidth(w - h);
}

void EndPanel(float frame_top_offset_in_heights) {
    ImGui::PopItemWidth();
    const float h = PushPanelLayoutStyle();
    ImGui::EndGroup();
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(0.5f * h, 0.0f));
    ImGui::Dummy(ImVec2(0.0f, 0.5f * h));
    ImGui::EndGroup();
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    min.x += h / 8.0f;
    max.x -= h / 8.0f;
    min.y += frame_top_offset_in_heights * h;
    ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, 0.1f)), h / 8.0f, 0,
                                        1.0f);
    ImGui::PopStyleVar(2);
    AdjustWindowWidth(0.5f * h, h);
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    ImGui::EndGroup();
}

}  // namespace

void BeginGroupPanel(const ImVec2 &size) {
    const float w = BeginPanelFrame(size);
    ImGui::Dummy(ImVec2(0.0f, 0.5f * ImGui::GetFrameHeight()));
    ImGui::BeginGroup();
    FinishPanelBegin(w);
}

void BeginTitledGroupPanel(const ImVec2 &size, const char *format, ...) {
    const float w = BeginPanelFrame(size);
    va_list args;
    va_start(args, format);
    ImGui::TextV(format, args);
    va_end(args);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
    ImGui::BeginGroup();
    FinishPanelBegin(w);
}

void EndGroupPanel() { EndPanel(0.0f); }

void EndTitledGroupPanel() { EndPanel(0.5f); }

}  // namespace fyr_widgets
