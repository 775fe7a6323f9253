// Author notes: the default notes of an effect or emitter, creating them
// from the library window, and the "Author Notes" window that shows them
// rendered and edits them in place. The notes reach the package when the
// library is saved (editor/files/library_package.cpp) and come back when it
// is opened (editor/files/library_load.cpp).
#include <imgui.h>

#include <cstring>

#include "editor/core/icons.h"
#include "editor/core/text_field.h"
#include "editor/insights/insights_reports.h"
#include "editor/insights/insights_text.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"
#include "editor/ui/markdown/markdown.h"

namespace fyr_editor {

namespace {

constexpr u32 kEditIcon = 0xF181;
constexpr u32 kSaveIcon = 0xF3C4;

// Ends editing: the bytes past the text are cleared, and the library counts
// as changed whether or not the text did.
void SaveNotes(Editor *editor, EffectEditorRecord *record) {
    record->notes_editing = 0;
    fyr_stream &notes = record->notes;
    // With 64 bytes of capacity and 20 of text, the last 44 are zeroed; when the text fills the
    // buffer there is no tail to clear.
    if (notes.data && notes.capacity > notes.size) memset(notes.data + notes.size, 0, notes.capacity - notes.size);
    editor->MarkLibraryModified();
    editor->UpdateLibraryTabTitle();
}

void DrawNotes(Editor *editor, EffectEditorRecord *record) {
    // Taken before the text is drawn, because drawing moves the cursor and the edit button has to
    // land on the first row.
    const ImVec2 top = ImGui::GetCursorPos();
    if (record->notes_editing) {
        char label[40];
        // ImGui builds the id from the part from ### on, so the icon in front does not affect the
        // button's identity.
        fyr__snprintf(label, sizeof label, "%s###save_author_notes", IconText(kSaveIcon));
        if (ImGui::Button(label)) {
            SaveNotes(editor, record);
            // The field is not drawn in the frame that saves; with the flag cleared, the next
            // frame shows the rendered notes.
            return;
        }
        InputStreamTextMultiline("###MarkDownAuthorNotes", &record->notes, ImVec2(-FLT_MIN, -FLT_MIN));
        return;
    }
    DrawMarkdownText(editor, record->notes.data, AuthorNotesLength(record));
    if (DrawCornerEditButton("###edit_author_notes", top)) record->notes_editing = 1;
}

}  // namespace

fyr_effect_descriptor *ShownInspectedItem(Editor *editor) {
    fyr_effect_descriptor *item = editor->inspected_item;
    return IsLiveItem(item) && !fyr__is_hidden(item) ? item : nullptr;
}

void DrawMarkdownText(Editor *editor, const char *text, u64 size) {
    if (!text || size == 0) return;
    ui::Markdown(text, (size_t)size, editor->markdown_config);
}

bool DrawCornerEditButton(const char *label_id, ImVec2 top) {
    const ImVec2 min = ImGui::GetWindowPos();
    // Window position and size give a rectangle in screen space, which the mouse test needs, while
    // SetCursorPos below works in window coordinates.
    const ImVec2 max(min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y);
    if (!ImGui::IsMouseHoveringRect(min, max, false)) return false;
    const char *icon = IconText(kEditIcon);
    char label[40];
    fyr__snprintf(label, sizeof label, "%s%s", icon, label_id);
    const ImGuiStyle &style = ImGui::GetStyle();
    // Only the icon is measured, since the id part of the label is not displayed. An icon 14 wide
    // with padding 4 gives 22, so with the content edge at 300 the button starts at 278.
    const f32 width = ImGui::CalcTextSize(icon).x + style.FramePadding.x * 2.0f;
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMax().x - width, top.y));
    return ImGui::Button(label);
}

void Editor::WriteDefaultAuthorNotes(fyr_stream *out, fyr_effect_descriptor *item) {
    if (!IsLiveItem(item)) return;
    // Hidden children do not count, so the introducing line is not written above an empty list.
    // WriteChildLinks skips the same children.
    const bool has_children = VisibleChildCount(item) > 0;
    if (item->type == FYR_DESCRIPTOR_EFFECT) {
        InsightsLine(out, "%s", "Add your effect author notes here.");
        if (has_children) InsightsLine(out, "%s", "This effect has the following emitters");
    } else if (fyr__is_emitter(item)) {
        InsightsLine(out, "%s", "Add your emitter author notes here.");
        if (has_children) InsightsLine(out, "%s", "This emitter has the following sub effects: ");
    } else {
        return;
    }
    WriteChildLinks(this, out, item);
}

bool Editor::CreateAuthorNotes(fyr_effect_descriptor *item) {
    // Accepts the same types that WriteDefaultAuthorNotes has a text for, so a record is not
    // switched to visible with nothing written.
    if (!IsLiveItem(item) || (item->type != FYR_DESCRIPTOR_EFFECT && !fyr__is_emitter(item))) return false;
    EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(item));
    // Capacity rather than size is tested: notes that were emptied but still own a buffer are not
    // overwritten with the defaults.
    if (!record || record->notes.capacity != 0) return false;
    WriteDefaultAuthorNotes(&record->notes, item);
    record->notes_visible = 1;
    return true;
}

void Editor::DrawAuthorNotesTab() {
    fyr_effect_descriptor *item = ShownInspectedItem(this);
    EffectEditorRecord *record = item ? GetEffectRecord(fyr__get_descriptor_user_data(item)) : nullptr;
    if (!record || !record->notes_visible) return;
    if (BeginDockedWindow("Author Notes", nullptr)) DrawNotes(this, record);
    // Called whether or not BeginDockedWindow returned true; the early return above skips both
    // calls, so they stay paired.
    EndDockedWindow();
}

}  // namespace fyr_editor
