// The About window: the version and the help's About page, with the choice
// to show it at every start. The page is shown as plain text: the help's
// markdown renderer is not part of the editor yet.
#include <imgui.h>

#include "editor/shell/editor.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

namespace {

constexpr const char *kAboutPopupName = "AboutSparkweave";
constexpr const char *kVersion = "Alpha 33";
constexpr const char *kAboutPageEntry = "docs/about.md";
constexpr const char *kShowAtStartKey = "show_about_at_start";
constexpr f32 kAboutWidth = 650.0f;  // pixels, not scaled

void DrawAboutPage() {
    fyr_stream page = {};
    if (ReadResourceFile(kAboutPageEntry, nullptr, &page) && page.size > 0)
        ImGui::TextWrapped("%.*s", (int)page.size, page.data);
    else
        ImGui::TextUnformatted("Help pages are not installed.");
    fyr__stream_free(&page);
}

// The check box writes the setting at once; the settings file takes it
// when the editor closes.
void DrawShowAtStart(Editor *editor) {
    ImGui::Dummy(ImVec2(20.0f, 20.0f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const fyr_data_entry *entry = fyr__get_data_entry(&editor->settings, kShowAtStartKey);
    bool show = entry && entry->flag;
    if (ImGui::Checkbox("Show on Start Up", &show)) fyr__set_data_value_bool(&editor->settings, kShowAtStartKey, show);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
}

}  // namespace

void Editor::DrawAboutWindow() {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (about_open) {
        ImGui::OpenPopup(kAboutPopupName);
        about_open = 0;
    }
    ImGui::SetNextWindowSize(ImVec2(kAboutWidth, 0.0f));
    if (!ImGui::BeginPopupModal(kAboutPopupName, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // A click anywhere outside dismisses it.
    if (ImGui::IsAnyMouseDown() && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        ImGui::CloseCurrentPopup();
    if (large_heading_font) ImGui::PushFont(large_heading_font);
    ImGui::Text("Sparkweave Editor %s", kVersion);
    if (large_heading_font) ImGui::PopFont();
    DrawAboutPage();
    DrawShowAtStart(this);
    ImGui::EndPopup();
}

}  // namespace fyr_editor
