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

// Another popup asked for or showing: opened now, the About window would
// shut it (one popup at a time at this level), and that one would shut the
// About window again. It waits, for a load behind "Please wait..." too.
bool OtherPopupPending(const Editor *editor) {
    return editor->file_op_pending || editor->please_wait_open || editor->error_open || editor->confirm_open ||
           ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
}

}  // namespace

void Editor::DrawAboutWindow() {
    // The toolkit closes its popups when another window takes the focus or
    // another popup opens in their place, as happens while the editor
    // starts (the first arrangement, the windows brought to the front, a
    // library loading behind "Please wait..."): shut that way, the window
    // asks to open again.
    if (about_shown && !ImGui::IsPopupOpen(kAboutPopupName)) about_open = 1;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (about_open && !OtherPopupPending(this)) {
        ImGui::OpenPopup(kAboutPopupName);
        about_open = 0;
    }
    ImGui::SetNextWindowSize(ImVec2(kAboutWidth, 0.0f));
    if (!ImGui::BeginPopupModal(kAboutPopupName, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize))
        return;
    about_shown = 1;
    // A click anywhere outside dismisses it.
    if (ImGui::IsAnyMouseDown() && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        ImGui::CloseCurrentPopup();
        about_shown = 0;
    }
    if (large_heading_font) ImGui::PushFont(large_heading_font);
    ImGui::Text("Sparkweave Editor %s", kVersion);
    if (large_heading_font) ImGui::PopFont();
    DrawAboutPage(this);
    DrawShowAtStart(this);
    ImGui::EndPopup();
}

}  // namespace fyr_editor
