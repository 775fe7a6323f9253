// The editor's theme.
#include "editor/shell/theme.h"

#include <imgui.h>

namespace fyr_editor {

namespace {

ImVec4 Accent(float alpha) { return ImVec4(kAccentRed, kAccentGreen, kAccentBlue, alpha); }
ImVec4 Grey(float value, float alpha = 1.0f) { return ImVec4(value, value, value, alpha); }

void SetSizes(ImGuiStyle &style) {
    style.WindowPadding = ImVec2(10, 10);
    style.WindowRounding = 0;
    style.WindowMinSize = ImVec2(32, 32);
    style.ChildRounding = 0;
    style.ChildBorderSize = 1;
    style.PopupRounding = 0;
    style.FramePadding = ImVec2(6, 4);
    style.FrameRounding = 4;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(10, 6);
    style.ItemInnerSpacing = ImVec2(5, 5);
    style.CellPadding = ImVec2(4, 2);
    style.TouchExtraPadding = ImVec2(0, 0);
    style.IndentSpacing = 20;
    style.ColumnsMinSpacing = 6;
    style.ScrollbarSize = 14;
    style.ScrollbarRounding = 1;
    style.GrabMinSize = 10;
    style.GrabRounding = 1;
}

// The greys and the orange accent. Text selection and the navigation cursor
// keep the toolkit's blue; the dim colours behind modal windows and the
// window switcher stay light grey.
void SetColours(ImVec4 *c) {
    c[ImGuiCol_Text] = Grey(1.0f);
    c[ImGuiCol_TextDisabled] = Grey(1.0f, 0.26f);
    c[ImGuiCol_WindowBg] = Grey(0.15f, 0.95f);
    c[ImGuiCol_ChildBg] = Grey(0.18f);
    c[ImGuiCol_PopupBg] = Grey(0.14f);
    c[ImGuiCol_Border] = Grey(1.0f, 0.07f);
    c[ImGuiCol_BorderShadow] = Grey(0.0f, 0.32f);
    c[ImGuiCol_FrameBg] = Grey(0.11f);
    c[ImGuiCol_FrameBgHovered] = Grey(0.25f);
    c[ImGuiCol_FrameBgActive] = Grey(0.25f);
    c[ImGuiCol_TitleBg] = Grey(0.10f);
    c[ImGuiCol_TitleBgActive] = Grey(0.10f);
    c[ImGuiCol_TitleBgCollapsed] = Grey(0.10f);
    c[ImGuiCol_MenuBarBg] = Grey(0.15f, 0.95f);
    c[ImGuiCol_ScrollbarBg] = Grey(0.02f, 0.34f);
    c[ImGuiCol_ScrollbarGrab] = Grey(0.22f);
    c[ImGuiCol_ScrollbarGrabHovered] = Grey(0.31f);
    c[ImGuiCol_ScrollbarGrabActive] = Accent(1.0f);
    c[ImGuiCol_CheckMark] = ImVec4(0.91f, 0.35f, 0.05f, 1.0f);
    c[ImGuiCol_SliderGrab] = c[ImGuiCol_FrameBg];
    c[ImGuiCol_SliderGrabActive] = Accent(0.53f);
    c[ImGuiCol_Button] = Accent(1.0f);
    c[ImGuiCol_ButtonHovered] = Grey(0.5f, 0.25f);
    c[ImGuiCol_ButtonActive] = Accent(0.53f);
    c[ImGuiCol_Header] = Accent(1.0f);
    c[ImGuiCol_HeaderHovered] = Grey(0.0f, 0.36f);
    c[ImGuiCol_HeaderActive] = Accent(0.53f);
    c[ImGuiCol_Separator] = Accent(0.53f);
    c[ImGuiCol_SeparatorHovered] = Grey(1.0f, 0.15f);
    c[ImGuiCol_SeparatorActive] = Accent(0.53f);
    c[ImGuiCol_ResizeGrip] = Accent(1.0f);
    c[ImGuiCol_ResizeGripHovered] = Accent(0.53f);
    c[ImGuiCol_ResizeGripActive] = Accent(0.53f);
    // Tabs: the active one in full orange, the others fading; an unfocused
    // window's tabs fall back to the title grey.
    c[ImGuiCol_Tab] = Accent(0.68f);
    c[ImGuiCol_TabHovered] = Accent(1.0f);
    c[ImGuiCol_TabActive] = Accent(0.8f);
    c[ImGuiCol_TabUnfocused] = Grey(0.10f);
    c[ImGuiCol_TabUnfocusedActive] = Accent(0.68f);
    c[ImGuiCol_PlotLines] = Grey(0.61f);
    c[ImGuiCol_PlotLinesHovered] = Accent(1.0f);
    c[ImGuiCol_PlotHistogram] = Accent(0.8f);
    c[ImGuiCol_PlotHistogramHovered] = Accent(1.0f);
    c[ImGuiCol_TableHeaderBg] = Grey(0.19f);
    c[ImGuiCol_TableBorderStrong] = Grey(0.31f);
    c[ImGuiCol_TableBorderLight] = Grey(0.23f);
    c[ImGuiCol_TableRowBg] = Grey(0.0f, 0.0f);
    c[ImGuiCol_TableRowBgAlt] = Grey(1.0f, 0.03f);
    c[ImGuiCol_TextSelectedBg] = ImVec4(0.26f, 0.59f, 0.98f, 0.35f);
    c[ImGuiCol_DragDropTarget] = Accent(1.0f);
    c[ImGuiCol_NavHighlight] = ImVec4(0.26f, 0.59f, 0.98f, 1.0f);
    c[ImGuiCol_NavWindowingHighlight] = Grey(1.0f, 0.7f);
    c[ImGuiCol_NavWindowingDimBg] = Grey(0.8f, 0.2f);
    c[ImGuiCol_ModalWindowDimBg] = Grey(0.8f, 0.35f);
}

}  // namespace

void ApplyTheme() {
    ImGuiStyle &style = ImGui::GetStyle();
    // The toolkit's defaults first: the sizes the theme does not set go back
    // to their base values too.
    style = ImGuiStyle();
    SetSizes(style);
    SetColours(style.Colors);
}

}  // namespace fyr_editor
