// The editor's side of the markdown layer: the configuration every markdown
// call passes, the fonts and colours of headings, links and emphasis, what a
// followed link does and where images come from.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/core/icons.h"
#include "editor/help/web_links.h"
#include "editor/history/descriptions.h"
#include "editor/library/effect_records.h"
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// InitMarkdownConfig stores the editor in user_data, and the static callbacks get it back from
// there to reach the member functions. Formatting callbacks come in pairs, a start call that
// pushes fonts and colours and an end call that pops them, so both have to make the same choices.
// A followed link is tried against help pages, properties, library paths and a fixed keyword, and
// only then as a web address or as a key=value edit of the current emitter.
constexpr u32 kLinkIcon = 0xF58B;
constexpr const char *kPathToolsLink = "path_tools";
constexpr u32 kMostLinkPieces = 16;

Editor *EditorOf(const ui::MarkdownFormatInfo &info) {
    return info.config ? (Editor *)info.config->user_data : nullptr;
}

// A null font is skipped here and in PopFontIf alike, which keeps the font stack balanced as long
// as the font does not change between the start and end calls.
void PushFontIf(ImFont *font) {
    if (font) ImGui::PushFont(font);
}
void PopFontIf(ImFont *font) {
    if (font) ImGui::PopFont();
}

void FormatHeading(Editor *editor, const ui::MarkdownFormatInfo &info, bool start) {
    // The clamp keeps the array index in range, so a level beyond the last one borrows the last
    // format. The spacing below uses the unclamped level, so headings deeper than 3 get no extra
    // item after them.
    const int level = std::clamp(info.level, 1, ui::MarkdownConfig::kHeadingLevelCount);
    const ui::MarkdownHeadingFormat &format = info.config->heading_formats[level - 1];
    if (start) {
        PushFontIf(format.font);
        return;
    }
    if (format.separator) ImGui::Separator();
    PopFontIf(format.font);
    if (info.level == 1) ImGui::Dummy(ImVec2(1.0f, editor->ui_scale * 5.0f));
    else if (info.level <= 3) ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

void FormatLink(Editor *editor, const ui::MarkdownFormatInfo &info, bool start) {
    if (start) {
        ImGui::PushStyleColor(ImGuiCol_Text, editor->markdown_link_colour);
        PushFontIf(editor->title_font);
        return;
    }
    ImGui::PopStyleColor();
    PopFontIf(editor->title_font);
    // The rectangle belongs to the last submitted item, which must still be the link text, so
    // nothing may be submitted before this point. The line runs along its bottom edge.
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImU32 colour = info.item_hovered ? ImGui::GetColorU32(editor->markdown_link_colour)
                                           : ImGui::GetColorU32(ImGuiCol_Button);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, colour, 1.0f);
}

void FormatItalic(Editor *editor, bool start) {
    if (start) {
        PushFontIf(editor->italic_font);
        ImGui::PushStyleColor(ImGuiCol_Text, editor->markdown_italic_colour);
        return;
    }
    ImGui::PopStyleColor();
    PopFontIf(editor->italic_font);
}

}  // namespace

void Editor::InitMarkdownConfig() {
    markdown_config = ui::MarkdownConfig{};
    markdown_config.link_callback = MarkdownLinkCallback;
    markdown_config.tooltip_callback = nullptr;
    markdown_config.image_callback = MarkdownImageCallback;
    markdown_config.link_icon = IconText(kLinkIcon);
    markdown_config.user_data = this;
    markdown_config.format_callback = MarkdownFormatCallback;
    // Has to follow the reset at the top, which would wipe the heading formats. It writes only
    // those formats and the font size, so calling it alone leaves the callbacks and user_data in
    // place.
    SetMarkdownHeadingFonts();
    // The style belongs to the ImGui context; without one, both colours keep their earlier values.
    if (ImGui::GetCurrentContext()) {
        const ImGuiStyle &style = ImGui::GetStyle();
        markdown_italic_colour = style.Colors[ImGuiCol_Text];
        markdown_link_colour = style.Colors[ImGuiCol_ButtonActive];
    }
}

void Editor::SetMarkdownHeadingFonts() {
    ImFont *fonts[ui::MarkdownConfig::kHeadingLevelCount] = {heading_fonts[0], heading_fonts[1], title_font};
    for (int i = 0; i < ui::MarkdownConfig::kHeadingLevelCount; ++i)
        markdown_config.heading_formats[i] = ui::MarkdownHeadingFormat{fonts[i], false};
    markdown_config.font_size = 0.0f;
}

void Editor::MarkdownFormatCallback(const ui::MarkdownFormatInfo &info, bool start) {
    Editor *editor = EditorOf(info);
    if (!editor) return ui::MarkdownDefaultFormat(info, start);
    switch (info.type) {
        case ui::MarkdownFormatType::kHeading: return FormatHeading(editor, info, start);
        case ui::MarkdownFormatType::kLink: return FormatLink(editor, info, start);
        case ui::MarkdownFormatType::kEmphasis:
            // Only level 1 emphasis uses the editor's italic font and colour; other levels get the
            // default format in both the start and the end call.
            if (info.level == 1) return FormatItalic(editor, start);
            return ui::MarkdownDefaultFormat(info, start);
        default: return ui::MarkdownDefaultFormat(info, start);
    }
}

void Editor::MarkdownLinkCallback(ui::MarkdownLinkData data) {
    if (auto *editor = (Editor *)data.user_data; editor && data.link && data.link_length > 0)
        editor->FollowMarkdownLink(data.link, (size_t)data.link_length, data.is_image);
}

ui::MarkdownImageData Editor::MarkdownImageCallback(ui::MarkdownLinkData data) {
    auto *editor = (Editor *)data.user_data;
    if (!editor || !data.link || data.link_length <= 0) return ui::MarkdownImageData{};
    return editor->MarkdownImage(data.link, (size_t)data.link_length);
}

void Editor::FollowMarkdownLink(const char *link, size_t length, bool is_image) {
    // The link comes as a pointer and a length, so a terminated copy is made for the calls that
    // take a plain C string.
    const std::string text(link, length);
    const u64 key = fyr__storage_map_key(text.c_str(), (u32)length);
    // The About page is left out because it is in no group's list, and the tree draws only pages
    // from those lists.
    if (fyr__storage_map_get<HelpPage>(&help_pages, key) && key != fyr__storage_map_key("About")) {
        OpenHelpPage(key);
        AddToHelpHistory(key);
        return;
    }
    if (FindPropertyEntry(text.c_str())) return OpenProperty(text.c_str());
    if (library && fyr__library_has_path(library, text.c_str())) {
        fyr_effect_descriptor *item = fyr__get_library_effect_by_hash(library, key);
        // An item without an editor record ends the search with nothing revealed, and the later
        // cases are not tried.
        EffectEditorRecord *record = item ? GetEffectRecord(fyr__get_descriptor_user_data(item)) : nullptr;
        if (!record) return;
        reveal_record = record;
        reveal_time = 0.0;
        reveal_active = 1;
        RevealItem(item);
        return;
    }
    if (text == kPathToolsLink) {
        path_tools_highlight_time = 0.0;
        return;
    }
    // A followed image can lead to a page, property or library item above, but it neither opens a
    // web address nor edits the emitter.
    if (is_image) return;
    if (!memchr(link, '=', length)) {
        OpenWebAddress(link, length);
        return;
    }
    ApplyMarkdownPropertyLink(link, length);
}

// A key=value link changes the current emitter as an edit of the user's
// would: one history entry, the library marked modified and the preview
// brought up to date.
bool Editor::ApplyMarkdownPropertyLink(const char *link, size_t length) {
    fyr_str256 pieces[kMostLinkPieces];
    // The count is capped at the array size. "key=value" gives 2 pieces and sets a property; three
    // or more address a graph node.
    const u32 count = std::min(fyr__split_text_pieces(link, (u32)length, '=', pieces, kMostLinkPieces), kMostLinkPieces);
    if (count < 2 || PropertyValueKind(pieces[0].data) == FYR_INVALID_INDEX || !HasCurrentEmitter()) return false;
    fyr_effect_descriptor *emitter = current_emitter;
    // Must come before the assignment: for an item without history it first stores an initial
    // revision, which has to hold the values from before the edit.
    BeginCollectedChange(emitter);
    u32 status = 0;
    if (count == 2) {
        status = fyr__assign_property_line(emitter, pieces, count);
        // Collected after the assignment, so that the entry records the new value.
        if (!status) CollectValueChange(emitter, &pieces[0]);
    } else {
        status = fyr__assign_graph_node_property(emitter, pieces, count);
        fyr_graph *graph = status ? nullptr : fyr__find_item_graph(emitter, pieces[0].data, false);
        if (graph) CollectGraphChange(emitter, graph);
    }
    // Called after a failed assignment too, since it closes the open change; with nothing
    // collected, the entry is dropped instead of added.
    FinishCollectedChange(emitter, "Set %s from a link", pieces[0].data);
    if (status) return false;
    if (HasCurrentEffect()) fyr__update_child_emitter_flags(current_effect);
    RefreshPreview(kRefreshRestartIfNeeded);
    MarkLibraryModified();
    return true;
}

}  // namespace fyr_editor
