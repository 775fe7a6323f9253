// The Help window: a toolbar (back, forward, home, keyword search) over the
// tree of help groups whose pages open in place as markdown.
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/core/icons.h"
#include "editor/shell/editor.h"
#include "editor/shell/settings.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// Each frame draws the toolbar first and the tree after it, both working on the flags and history
// kept in the editor. The open flags are handed to ImGui before each header or page node, and the
// state ImGui returns is written back, so clicks, searches and history moves all meet in the same
// flags. Because the toolbar comes first, its changes show in the tree of the same frame, while
// the Home button depends on what the tree found when it was last drawn.
constexpr const char *kShowSetting = "show_help_window";
constexpr u32 kBackIcon = 0xF495, kForwardIcon = 0xF4D9, kHomeIcon = 0xF289;
constexpr u32 kDividerIcon = 0xF3F0, kClearIcon = 0xF53E;
constexpr f32 kDisabledAlpha = 0.35f;

// A toolbar button DPI x 30 wide; a disabled one is faded and does not react.
bool ToolbarButton(Editor *editor, u32 icon, const char *id, bool enabled) {
    // The style alpha is multiplied, not replaced, so an already faded window fades further: 1.0
    // gives 0.35 and 0.5 gives 0.175. The pushes here and the pops below hang on the same
    // parameter, which keeps the ImGui stacks balanced.
    if (!enabled) {
        ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * kDisabledAlpha);
    }
    ImGui::PushID(id);
    const bool clicked = ImGui::Button(IconText(icon), ImVec2(editor->ui_scale * 30.0f, 0.0f));
    ImGui::PopID();
    if (!enabled) {
        ImGui::PopStyleVar();
        ImGui::PopItemFlag();
    }
    ImGui::SameLine();
    return clicked && enabled;
}

// A position past the end yields 0, which OpenHelpPage treats as home.
u64 HistoryEntryAt(Editor *editor, u32 position) {
    return position < editor->help_history.count ? *fyr__vector_at<u64>(&editor->help_history, position) : 0;
}

void DrawHistoryButtons(Editor *editor) {
    if (ToolbarButton(editor, kBackIcon, "Back", editor->help_history_position > 0)) {
        // Only the position moves, so the entries ahead remain for Forward. With {0, A, B} at
        // position 2, one step back opens A and a second reaches 0, which closes the tree.
        --editor->help_history_position;
        editor->OpenHelpPage(HistoryEntryAt(editor, editor->help_history_position));
    }
    const bool forward = editor->help_history.count > 0 &&
                         editor->help_history_position + 1 < editor->help_history.count;
    if (ToolbarButton(editor, kForwardIcon, "Forward", forward)) {
        ++editor->help_history_position;
        editor->OpenHelpPage(HistoryEntryAt(editor, editor->help_history_position));
    }
    if (ToolbarButton(editor, kHomeIcon, "Home", editor->help_any_group_open)) {
        editor->ResetHelpTreeFlags();
        editor->AddToHelpHistory(0);
    }
}

void DrawSearch(Editor *editor) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 0.1f));
    const ImVec2 spacer(editor->ui_scale * 10.0f, 5.0f);
    ImGui::Dummy(spacer);
    ImGui::SameLine();
    ImGui::TextUnformatted(IconText(kDividerIcon));
    ImGui::SameLine();
    ImGui::Dummy(spacer);
    ImGui::SameLine();
    // The faint text colour is meant for the divider alone and has to be popped before the search
    // field, or the typed text would be drawn at a tenth of full opacity.
    ImGui::PopStyleColor();
    ImGui::SetNextItemWidth(editor->ui_scale * 150.0f);
    // InputTextWithHint returns true on an edit, so the search runs again as the text changes. The
    // 16-byte buffer leaves room for 15 bytes and the terminator.
    if (ImGui::InputTextWithHint("##Search Help", "Search keywords", editor->help_search_text,
                                 sizeof(editor->help_search_text)))
        editor->SearchHelp();
    ImGui::SameLine();
    // Emptying the text starts no search, so the nodes opened by the last one stay open.
    if (ImGui::Button(IconText(kClearIcon))) editor->help_search_text[0] = 0;
}

void DrawToolbar(Editor *editor) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    DrawHistoryButtons(editor);
    DrawSearch(editor);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
}

void DrawPage(Editor *editor, u64 key, HelpPage *page) {
    ImGui::SetNextItemOpen(page->open != 0);
    const ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (ImGui::TreeNodeEx((void *)(uintptr_t)key, flags, "%s", page->title.data)) {
        // The flag still holds the state from before the click, so only a page opened by hand in
        // the tree is recorded here. Pages opened by a link, a search or the history arrive with
        // the flag set and add no entry.
        if (!page->open) editor->AddToHelpHistory(key);
        page->open = 1;
        fyr_widgets::BeginGroupPanel(ImVec2(-1.0f, -1.0f));
        ui::Markdown((const char *)page->content->data, (size_t)page->content->size, editor->markdown_config);
        fyr_widgets::EndGroupPanel();
        ImGui::TreePop();
    } else {
        page->open = 0;
    }
    if (page->scroll_to) {
        ImGui::SetScrollHereY(0.0f);
        page->scroll_to = 0;
    }
}

void DrawGroup(Editor *editor, HelpGroup *group) {
    ImGui::SetNextItemOpen(group->open != 0);
    // Pages of a closed group are not drawn, so their open and scroll_to flags keep their values
    // until the group opens again.
    if (!ImGui::CollapsingHeader(group->name.data)) {
        group->open = 0;
        return;
    }
    group->open = 1;
    editor->help_any_group_open = 1;
    for (u32 p = 0; p < group->page_keys.count; ++p) {
        const u64 key = *fyr__vector_at<u64>(&group->page_keys, p);
        if (HelpPage *page = fyr__storage_map_get<HelpPage>(&editor->help_pages, key)) DrawPage(editor, key, page);
    }
}

void DrawTree(Editor *editor) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("Help Sub Window");
    // Cleared before the loop and set by DrawGroup for an open header, so it ends up telling
    // whether at least one group is open.
    editor->help_any_group_open = 0;
    for (u32 g = 0; g < editor->help_groups.count; ++g) {
        ImGui::PushID((int)g);
        DrawGroup(editor, fyr__vector_at<HelpGroup>(&editor->help_groups, g));
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace

void Editor::DrawHelpWindow() {
    const bool shown = SettingOn(&settings, kShowSetting);
    // Turned on (from the menu): its tab comes to the front. Shown from the
    // start, it keeps its place among its tabs.
    if (shown && help_window_shown == 1) FocusWindow("Help");
    // Stored before the early return, so that hidden frames are noted too; otherwise turning the
    // window on later would not be seen as a change from 1.
    help_window_shown = shown ? 2 : 1;
    if (!shown) return;
    bool open = true;
    if (BeginDockedWindow("Help", &open)) {
        DrawToolbar(this);
        DrawTree(this);
    }
    EndDockedWindow();
    // Closing the tab clears the setting, so the next frame takes the early return.
    if (!open) fyr__set_data_value_bool(&settings, kShowSetting, false);
}

}  // namespace fyr_editor
