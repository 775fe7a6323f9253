// The path being edited, its undo list of node snapshots, the selection's
// gizmo point, the node clipboard and the node edits that all tools end
// with.
#include <algorithm>

#include "editor/library/effect_records.h"
#include "editor/paths/path_vectors.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

// A snapshot is a fyr_vector of path nodes.
void FreeSnapshotsAfter(EffectEditorRecord *record, i32 index) {
    // Each entry owns its node buffer, so the buffers are freed before the count drops. An index
    // of -1 starts at entry 0 and empties the list. The index must be below the count, because the
    // count is set to index + 1 in either case.
    for (u32 i = (u32)(index + 1); i < record->path_undo.count; ++i)
        fyr__vector_free(fyr__vector_at<fyr_vector>(&record->path_undo, i));
    record->path_undo.count = (u32)(index + 1);
}

bool RestorePathSnapshot(Editor *editor, fyr_emitter_path *path, EffectEditorRecord *record, i32 index) {
    const fyr_vector *snapshot = fyr__vector_at<fyr_vector>(&record->path_undo, (u32)index);
    // The position moves only after the nodes were copied, so a failed copy leaves it at the entry
    // it had.
    if (!fyr__vector_copy<fyr_path_node>(&path->nodes, snapshot)) return false;
    record->path_undo_position = index;
    editor->RebuildPath(path);
    return true;
}

}  // namespace

fyr_effect_descriptor *Editor::PathEditItem() {
    // A live emitter wins over a ribbon. A pointer that is no longer live is passed over here but
    // not cleared; GetCurrentPath does the clearing.
    if (current_emitter && IsLiveItem(current_emitter)) return current_emitter;
    if (current_ribbon && IsLiveItem(current_ribbon)) return current_ribbon;
    return nullptr;
}

EffectEditorRecord *Editor::PathEditRecord() {
    fyr_effect_descriptor *item = PathEditItem();
    return item ? GetEffectRecord(fyr__get_descriptor_user_data(item)) : nullptr;
}

fyr_emitter_path *Editor::GetCurrentPath() {
    if (path_index < 0 || !StageHasEffects(preview_stage)) return nullptr;
    if (!IsLiveItem(current_effect)) {
        current_effect = nullptr;
        return nullptr;
    }
    fyr_effect_descriptor *item = nullptr;
    if (current_emitter) {
        // A dead emitter also drops path_edit, which turns PathUndoActive off, and the search goes
        // on with the ribbon. The pointers are tested for being live before the item is used for
        // its path.
        if (IsLiveItem(current_emitter)) item = current_emitter;
        else current_emitter = nullptr, path_edit = nullptr;
    }
    if (!item && current_ribbon) {
        if (!IsLiveItem(current_ribbon)) {
            current_ribbon = nullptr;
            return nullptr;
        }
        item = current_ribbon;
    }
    return item ? fyr__get_emitter_path(item) : nullptr;
}

bool Editor::PathUndoActive() { return edit_path_nodes && path_edit; }

void Editor::PushPathSnapshot(fyr_emitter_path *path) {
    EffectEditorRecord *record = PathEditRecord();
    if (!path || !record) return;
    // The recorded entry lies among the redo entries that are about to be freed, so the mark is
    // dropped. With entries 0 to 4, the mark at 4 and an undo back to 2, this push frees 3 and 4
    // and becomes entry 3. A mark left at 4 would match the push after that, and RecordPathEdits
    // would take that edit for recorded.
    if (record->path_undo_mark > record->path_undo_position) record->path_undo_mark = -1;
    // With an empty list the stored position refers to nothing, so -1 is used in its place.
    FreeSnapshotsAfter(record, record->path_undo.count == 0 ? -1 : record->path_undo_position);
    fyr_vector snapshot = {};
    if (!fyr__vector_copy<fyr_path_node>(&snapshot, &path->nodes)) return;
    // On success the list entry takes over the copied buffer, so the local vector is freed only
    // when the push fails.
    if (!fyr__vector_push_back<fyr_vector>(&record->path_undo, snapshot)) {
        fyr__vector_free(&snapshot);
        return;
    }
    record->path_undo_position = (i32)record->path_undo.count - 1;
}

void Editor::UndoPathChange(fyr_emitter_path *path) {
    EffectEditorRecord *record = PathEditRecord();
    // Entry 0 is the oldest state and has nothing before it. An edit can therefore be undone only
    // if a snapshot from before it is in the list.
    if (!path || !record || record->path_undo_position <= 0) return;
    if (record->path_undo_position >= (i32)record->path_undo.count) return;
    RestorePathSnapshot(this, path, record, record->path_undo_position - 1);
    path_tool_changed = 1;
}

void Editor::RedoPathChange(fyr_emitter_path *path) {
    EffectEditorRecord *record = PathEditRecord();
    if (!path || !record || record->path_undo_position + 1 >= (i32)record->path_undo.count) return;
    RestorePathSnapshot(this, path, record, record->path_undo_position + 1);
    path_tool_changed = 1;
}

void Editor::RecordPathEdits(fyr_emitter_path *path) {
    EffectEditorRecord *record = PathEditRecord();
    // The mark is the position that was last recorded. Several snapshots between two calls become
    // one record: a mark of 2 and a position of 4 record once and move the mark to 4. Undoing back
    // to the marked position leaves nothing to record.
    if (!path || !record || record->path_undo_position == record->path_undo_mark) return;
    RecordPathChange(PathEditItem(), path);
    record->path_undo_mark = record->path_undo_position;
}

bool Editor::ApplyPathNodes(fyr_emitter_path *path, const PathNodeList &shown, bool snapshot) {
    // The size is checked before StoreShownNodes runs, so a list that is too long does not touch
    // the path.
    if (!path || shown.size() > kMaxPathNodes || !StoreShownNodes(path, shown)) return false;
    RebuildPath(path);
    path_tool_changed = 1;
    if (snapshot) PushPathSnapshot(path);
    return true;
}

void Editor::CopyPathNodes(fyr_emitter_path *path) {
    if (path) SetPathNodes(&path_clipboard, ShownNodes(path));
}

void Editor::PastePathNodes(fyr_emitter_path *path) {
    if (!path || path_clipboard.count == 0 || path_clipboard.count > kMaxPathNodes) return;
    // The clipboard replaces the whole node list. The snapshot is left to the push below, once the
    // selection, whose indices belonged to the old nodes, has been cleared.
    if (!ApplyPathNodes(path, PathNodesOf(&path_clipboard), false)) return;
    selected_node_first = selected_node_last = -1;
    PushPathSnapshot(path);
}

void Editor::ClearPathSelectionPastEnd(const fyr_emitter_path *path) {
    const i32 count = (i32)path->path_node_count;
    if (selected_node_first >= count) selected_node_first = selected_node_last = -1;
    else if (selected_node_last >= count) selected_node_last = -1;
}

// Puts the pivot on the point at `index`, or on the middle of the selection when the index is
// outside the path, as with -1. With no selection either, the pivot falls back to {0, 1, 0}.
void Editor::SetActivePathNode(fyr_emitter_path *path, i32 index) {
    if (!path) return;
    active_path_node = index;
    const i32 count = (i32)std::min(path->path_node_count, path->points.count);
    const fyr_path_point_arrays &p = path->point_arrays;
    fyr_vec3 local = {0.0f, 1.0f, 0.0f};
    if (index >= 0 && index < count) {
        local = {p.x[index], p.y[index], p.z[index]};
    } else {
        // An odd span has its middle between two points. Nodes 2 to 5 give m = 3 and t = 0.5,
        // halfway along the curve from point 3 to 4; nodes 2 to 4 give m = 3 and t = 0, which is
        // point 3 itself.
        const i32 m = (selected_node_first + selected_node_last) / 2;
        const f32 t = (f32)((selected_node_last - selected_node_first) % 2) * 0.5f;
        if (m >= 0 && m < count) {
            auto at = [&](i32 k) {
                // Near the ends of the path the curve needs neighbours that do not exist, so the
                // end point is repeated.
                k = std::clamp(k, 0, count - 1);
                return fyr_vec3{p.x[k], p.y[k], p.z[k]};
            };
            local = fyr__catmull_rom_3d(at(m - 1), at(m), at(m + 1), at(m + 2), t);
        }
    }
    path_pivot[1] = local;
    path_pivot[0] = local;
    if (StageHasEffects(preview_stage) && IsLiveItem(current_effect) && PathEditItem())
        path_pivot[0] = {local.x + effect_position.x, local.y + effect_position.y, local.z + effect_position.z};
}

}  // namespace fyr_editor
