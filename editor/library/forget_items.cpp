// Before library items are freed, the editor lets go of every pointer it
// keeps to them, so that nothing reads an item after its memory went back
// to the pool (or was handed out again).
#include "editor/history/emitter_links.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

template <class T> void ClearIf(T *&pointer, const fyr_effect_descriptor *item) {
    if (pointer == item) pointer = nullptr;
}

void ForgetOne(Editor *editor, fyr_effect_descriptor *item) {
    ClearIf(editor->current_effect, item);
    ClearIf(editor->current_emitter, item);
    ClearIf(editor->current_ribbon, item);
    ClearIf(editor->selected_item, item);
    ClearIf(editor->inspected_item, item);
    ClearIf(editor->status_effect, item);
    if (editor->clipboard_item == item) {
        editor->clipboard_item = nullptr;
        editor->clipboard_filled = 0;
    }
    if (editor->property_clipboard_item == item) {
        editor->property_clipboard_item = nullptr;
        editor->property_clipboard_filled = 0;
    }
    if (editor->path_edit && editor->path_edit == fyr__get_emitter_path(item)) {
        editor->path_edit = nullptr;
        editor->path_index = -1;
    }
    // The item's record stays in the map, where nothing reads it any more;
    // it keeps no link into the tree either.
    EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
    if (record) {
        record->root_effect = nullptr;
        record->parent = nullptr;
    }
    if (record && editor->reveal_record == record) {
        editor->reveal_record = nullptr;
        editor->reveal_active = 0;
    }
    if (editor->collected_entry.item == item) {
        FreeHistoryEntryBuffers(&editor->collected_entry);
        editor->collected_entry.item = nullptr;
        editor->collecting_change = 0;
        editor->collected_path_changed = 0;
    }
    for (u32 i = 0; i < editor->graph_editor_records.count; ++i) {
        GraphEditorSelection *selection = fyr__vector_at<GraphEditorSelection>(&editor->graph_editor_records, i);
        if (selection->item != item) continue;
        selection->item = nullptr;
        selection->popup_node = nullptr;
        selection->context_node = nullptr;
    }
}

}  // namespace

void ForgetItemTree(Editor *editor, fyr_effect_descriptor *item) {
    if (!editor || !IsLiveItem(item)) return;
    ForgetLinkTargets(editor, item);  // covers the whole subtree
    ForEachInSubtree(item, [editor](fyr_effect_descriptor *d) { ForgetOne(editor, d); });
}

}  // namespace fyr_editor
