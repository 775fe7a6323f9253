// The About window: the version and the help's About page, rendered as
// markdown, with the choice to show it at every start.
#include <imgui.h>

#include "editor/help/help_index.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr const char *kAboutPopupName = "AboutSparkweave";
constexpr const char *kVersion = "Alpha 33";
constexpr const char *kShowAtStartKey = "show_about_at_start";
constexpr f32 kAboutWidth = 650.0f;  // pixels, not scaled

// The page loaded with the help index; a plain line without it.
void DrawAboutPage(Editor *editor) {
    const HelpPage *page = fyr__storage_map_get<HelpPage>(&editor->help_pages, fyr__storage_map_key(kAboutPageKey));
    if (page && page->content && page->content->size > 0)
        ui::Markdown((const char *)page->content->data, (size_t)page->content->size, editor->markdown_config);
    else
        ImGui::TextUnformatted("Help pages are not installed.");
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
    DrawAboutPage(this);
    DrawShowAtStart(this);
    ImGui::EndPopup();
}

}  // namespace fyr_editor
