// The effect library window: the open library as a tree of folders, effects
// and emitters with a text filter, the list of rows in drawing order that
// keyboard navigation walks, and the window's scrolling.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "editor/core/icons.h"
#include "editor/library/effect_records.h"
#include "editor/library/library_window.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Draws the effect library window and decides which of its rows can be seen. DrawEffectLibrary
// prepares title and drag hint, then lets DrawBody run only with an open library, no busy flag and
// no pending request. DrawBody resets the shared counters and flat_rows before the filter field,
// menu and rows are drawn. The filter stores its result as row_filtered_out in the items' records,
// and FlattenLibraryTree combines that flag with row_open to list the rows, so a record must exist
// before an item can be filtered or expanded.
constexpr u32 kClearFilterIcon = 0xF53E;
constexpr u32 kImportDropIcon = 0xF26E;

// Lower-cased copy of at most 63 bytes of `text`; returns its length.
u32 LowerCopy(const char *text, char out[64]) {
    u32 n = 0;
    // The cast matters for UTF-8 names: a negative char passed to tolower is undefined behaviour.
    for (; n < 63 && text[n]; ++n) out[n] = (char)std::tolower((unsigned char)text[n]);
    out[n] = 0;
    return n;
}

EffectEditorRecord *RecordOf(Editor *editor, fyr_effect_descriptor *item) {
    return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
}

// A top-level item drawn for the first time gets its record (and an effect
// its initial revision); the record's node is not closed on first draw.
void EnsureTopLevelRecord(Editor *editor, fyr_effect_descriptor *item) {
    // DrawRows comes here on every pass, so this return is what keeps an effect from getting
    // another initial revision.
    if (RecordOf(editor, item)) return;
    editor->CreateEffectEditorRecord(item, true);
    // Looked up again because creation gives the item its uid, and it can also end without a
    // record.
    EffectEditorRecord *record = RecordOf(editor, item);
    if (!record) return;
    // CreateEffectEditorRecord sets this request to 1, which would close the node.
    record->row_close_request = 0;
    record->root_effect = item;
    if (item->type == FYR_DESCRIPTOR_EFFECT) editor->AddInitialRevision(item);
}

// While an import effect or folder is dragged, an invisible button behind
// the rows takes drops on the window itself.
void ImportDropZone(Editor *editor) {
    const ImGuiPayload *payload = ImGui::GetDragDropPayload();
    if (!payload || !(payload->IsDataType("dragging_import_effect") || payload->IsDataType("dragging_import_folder")))
        return;
    const ImVec2 cursor = ImGui::GetCursorPos();
    // The scroll range is added so that the button also covers content outside the visible part.
    // At least 1 is added because InvisibleButton asserts on a zero size.
    ImVec2 size = ImGui::GetContentRegionAvail();
    size.x += std::max(ImGui::GetScrollMaxX(), 1.0f);
    size.y += std::max(ImGui::GetScrollMaxY(), 1.0f);
    ImGui::InvisibleButton("library_window_drop_target", size);
    if (ImGui::BeginDragDropTarget()) {
        // The hint outlives this call: DrawEffectLibrary leaves it alone until the payload is gone
        // or the text is empty.
        fyr__str_setf(&editor->drag_hint, "%s  %%s", IconText(kImportDropIcon));
        if (const ImGuiPayload *effect = ImGui::AcceptDragDropPayload("dragging_import_effect")) {
            if (fyr_effect_descriptor *item = PayloadItem(effect))
                editor->QueueMove(item->path_hash, 0, 0, kImportEffect);
        }
        if (const ImGuiPayload *folder = ImGui::AcceptDragDropPayload("dragging_import_folder")) {
            if (fyr_effect_descriptor *item = PayloadItem(folder))
                editor->QueueMove(item->path_hash, 0, 0, kImportFolder);
        }
        ImGui::EndDragDropTarget();
    }
    // Puts the cursor back so that the filter field and rows are laid out over the button instead
    // of below it.
    ImGui::SetCursorPos(cursor);
}

void FilterField(Editor *editor) {
    if (ImGui::InputTextWithHint("##Filter Effects", "Filter Effects", editor->library_filter, kFilterSize)) {
        // Falling below the minimum shows everything again: "fi" clears the filter, "fir" applies
        // it.
        if (strlen(editor->library_filter) < kFilterMinLength) editor->ClearLibraryFilter();
        else editor->FilterLibrary();
    }
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 6));
    char label[32];
    fyr__snprintf(label, sizeof label, "%s##clear_library_filter", IconText(kClearFilterIcon));
    if (ImGui::Button(label)) {
        // ClearLibraryFilter resets only the records' flags, so the text has to be emptied
        // separately.
        memset(editor->library_filter, 0, kFilterSize);
        editor->ClearLibraryFilter();
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

// While something is dragged and the mouse is outside the window, the list
// scrolls towards the mouse by half the distance each frame.
void DragAutoScroll(bool dragging, f32 content_top) {
    // The dragged item stays active, and without this flag ImGui would report the window as not
    // hovered even with the mouse inside it.
    if (!dragging || ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
    const f32 scroll = ImGui::GetScrollY();
    // Screen positions of content move up as the window scrolls, so adding the scroll gives the
    // fixed visible edge. With content_top 40 and scroll 60 the edge is 100; a mouse at 80 then
    // sets the scroll to 60 - 10 = 50.
    const f32 top = content_top + scroll;
    const f32 bottom = ImGui::GetCursorScreenPos().y + ImGui::GetContentRegionAvail().y + scroll;
    const f32 mouse = ImGui::GetIO().MousePos.y;
    if (mouse > bottom) ImGui::SetScrollY(scroll + (mouse - bottom) * 0.5f);
    else if (mouse < top) ImGui::SetScrollY(scroll + (mouse - top) * 0.5f);
}

void TitleTooltip(Editor *editor) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (!editor->library || !editor->library->file_path.data || !editor->library->file_path.data[0]) return;
    const ImRect title = window->TitleBarRect();
    // The last argument turns clipping off, since the title bar lies outside the clip rectangle of
    // the window's content.
    if (!ImGui::IsMouseHoveringRect(title.Min, title.Max, false)) return;
    if (editor->library->modified) ImGui::SetTooltip("*Changes unsaved* - %s", editor->library->file_path.data);
    else ImGui::SetTooltip("%s", editor->library->file_path.data);
}

void DrawRows(Editor *editor) {
    fyr_effect_library *library = editor->library;
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, i);
        // Hidden items are skipped before the record step, so drawing does not create records for
        // them.
        if (fyr__is_hidden(item)) continue;
        EnsureTopLevelRecord(editor, item);
        static const f32 kNoRect[4] = {0, 0, 0, 0};
        if (item->type == FYR_DESCRIPTOR_FOLDER) editor->DrawLibraryFolder(item, false);
        else editor->DrawLibraryEffect(item, nullptr, kNoRect, false);
    }
}

void DrawBody(Editor *editor) {
    const bool dragging = ImGui::GetDragDropPayload() != nullptr;
    // Taken before anything moves the cursor, because DragAutoScroll needs the top of the content.
    const f32 content_top = ImGui::GetCursorScreenPos().y;
    ImportDropZone(editor);
    editor->library_row_counter = 0;
    editor->property_id_counter = 0;
    editor->gradient_id_counter = 0;
    editor->export_marked = 0;
    // Drops the item pointers of the previous listing but keeps the vector's storage for reuse.
    editor->flat_rows.count = 0;
    const bool has_items = editor->library->effects.count > 0;
    if (has_items) FilterField(editor);
    editor->DrawLibraryWindowMenu();
    DrawRows(editor);
    if (editor->scroll_library_to_end) {
        // The maximum still reflects the content size of the last frame, so rows just added are
        // not in it. The extra 100 reaches past it, and ImGui clamps the target when the window
        // next begins.
        ImGui::SetScrollY(ImGui::GetScrollMaxY() + 100.0f);
        editor->scroll_library_to_end = 0;
    }
    if (editor->reveal_active) editor->DrawRevealHighlight();
    // Has to follow the rows, as the lower edge is worked out from the cursor position they leave
    // behind.
    DragAutoScroll(dragging, content_top);
}

}  // namespace

// Tries each start position in the lower-cased copies, so only the first 63 bytes of either string
// count. For "SmokeTrail" and "trail" the lengths are 10 and 5, starts 0 to 5 are tried, and the
// result is 5.
i32 FindTextNoCase(const fyr_str64 *name, const char *text) {
    char lower_name[64], lower_text[64];
    const u32 n = LowerCopy(name->data, lower_name);
    const u32 m = LowerCopy(text, lower_text);
    if (n < m) return -1;
    for (u32 at = 0; at + m <= n; ++at) {
        if (memcmp(lower_name + at, lower_text, m) == 0) return (i32)at;
    }
    return -1;
}

void Editor::UpdateLibraryTabTitle() {
    const bool named = library && library->has_file && library->file_name.data[0];
    // ImGui takes the window's identity from the part starting at "###", so the visible title can
    // change with the file without creating another window.
    fyr__str_setf(&library_tab_title, "%s###effect_library_tab",
                  named ? library->file_name.data : "Unsaved Effect Library");
}

void Editor::DrawEffectLibrary() {
    UpdateLibraryTabTitle();
    // Keeps a hint written by a drop target while its drag is still going on.
    if (drag_hint.data[0] == 0 || !ImGui::GetDragDropPayload()) ResetDragHint();
    const int flags = library && library->modified ? ImGuiWindowFlags_UnsavedDocument : 0;
    const bool open = BeginDockedWindow(library_tab_title.data, nullptr, flags);
    TitleTooltip(this);
    if (open && library && !library_busy.load() && request_code.load() == 0) DrawBody(this);
    // Reached whether or not the body was drawn, so the begin call above always has its end.
    EndDockedWindow();
    // The Insights and Author Notes windows show the item selected last.
    if (IsLiveItem(selected_item)) inspected_item = selected_item;
}

// The doubled percent sign leaves a literal "%s" in the hint, to be filled with the dragged item's
// name later.
void Editor::ResetDragHint() { fyr__str_setf(&drag_hint, "%s %%s", IconText(kImportDropIcon)); }

// Covers top-level items and the direct children of folders, the same two levels FilterLibrary
// marks. Folders that the filter asked to open are not closed again.
void Editor::ClearLibraryFilter() {
    if (!library) return;
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, i);
        if (EffectEditorRecord *record = RecordOf(this, item)) record->row_filtered_out = 0;
        if (item->type != FYR_DESCRIPTOR_FOLDER) continue;
        for (u32 k = 0; k < item->children.count; ++k) {
            if (EffectEditorRecord *child = RecordOf(this, fyr__descriptor_at(&item->children, k)))
                child->row_filtered_out = 0;
        }
    }
}

// A folder is judged by its children, not by its own name. With "Smoke" and "Spark" in a folder
// and the filter "spa", "Smoke" is filtered out, while "Spark" stays and brings its folder back,
// opened.
void Editor::FilterLibrary() {
    if (!library) return;
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, i);
        EffectEditorRecord *record = RecordOf(this, item);
        // Without a record there is nowhere to store the flag; for a folder this passes over its
        // children too.
        if (!record) continue;
        if (item->type != FYR_DESCRIPTOR_FOLDER) {
            record->row_filtered_out = FindTextNoCase(&item->name, library_filter) < 0;
            continue;
        }
        // Starts as filtered out, so an empty folder stays that way; the first matching child
        // reverses it.
        record->row_filtered_out = 1;
        for (u32 k = 0; k < item->children.count; ++k) {
            fyr_effect_descriptor *effect = fyr__descriptor_at(&item->children, k);
            EffectEditorRecord *child = RecordOf(this, effect);
            const bool match = FindTextNoCase(&effect->name, library_filter) >= 0;
            if (child) child->row_filtered_out = !match;
            if (!match) continue;
            record->row_filtered_out = 0;
            record->row_open_request = 1;
        }
    }
}

// Walks the tree depth first with its own stack, parents before children. Pushing in reverse makes
// the first sibling come off first: an open A with children a1 and a2, followed by B, gives A, a1,
// a2, B.
void Editor::FlattenLibraryTree() {
    flat_rows.count = 0;
    if (!library) return;
    fyr_vector stack = {};
    for (u32 i = library->effects.count; i-- > 0;)
        fyr__vector_push_back<fyr_effect_descriptor *>(&stack, fyr__descriptor_at(&library->effects, i));
    while (stack.count > 0) {
        fyr_effect_descriptor *item = *fyr__vector_at<fyr_effect_descriptor *>(&stack, stack.count - 1);
        // The pointer was copied out first, because later pushes reuse this slot and may move the
        // storage.
        --stack.count;
        const EffectEditorRecord *record = RecordOf(this, item);
        // Rows the window does not draw are not listed: hidden and filtered
        // items, and the sub-effects below emitters.
        if (fyr__is_hidden(item) || (record && record->row_filtered_out)) continue;
        fyr__vector_push_back<fyr_effect_descriptor *>(&flat_rows, item);
        // An item without a record is listed itself but treated as closed.
        if (!record || !record->row_open || fyr__is_emitter(item)) continue;
        for (u32 k = item->children.count; k-- > 0;)
            fyr__vector_push_back<fyr_effect_descriptor *>(&stack, fyr__descriptor_at(&item->children, k));
    }
    fyr__vector_free(&stack);
}

}  // namespace fyr_editor
