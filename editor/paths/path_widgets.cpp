// Toolkit helpers of the path tools (path_widgets.h).
#include "editor/paths/path_widgets.h"

#include "editor/core/disabled_look.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/shell/settings.h"

namespace fyr_editor {

void PathTooltip(const Editor *editor, const char *text) {
    // The flag lets disabled items show their tooltip too.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    if (!SettingOn(&editor->settings, "show_tool_tips")) return;
    ImGui::BeginTooltip();
    // The wrap width is a multiple of the font size, so it grows with the text.
    ImGui::PushTextWrapPos(35.0f * ImGui::GetFontSize());
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool PathIconButton(unsigned icon, const char *id, bool active, bool dimmed) {
    if (active) ImGui::PushStyleColor(ImGuiCol_Button, kPathActiveColor);
    if (dimmed) PushDisabledLook();
    const bool clicked = ImGui::Button(IconLabel(icon, id).data);
    if (dimmed) PopDisabledLook();
    if (active) ImGui::PopStyleColor();
    // The dimmed look alone is not relied on to stop a click; the result is masked as well.
    return clicked && !dimmed;
}

bool PathActionButton(const char *label) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    // The width is what is left of the content region, and a height of 0 lets ImGui derive it from
    // the text and the padding pushed above.
    const bool clicked = ImGui::Button(label, ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    return clicked;
}

}  // namespace fyr_editor
