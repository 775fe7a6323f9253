// Free helpers of the undo history shared by the code that appends, records
// and restores entries (the Editor methods are declared in
// editor/shell/editor.h, section "Effect records and the undo history").
#pragma once

#include <sparkweave/sparkweave.h>

#include <cstddef>
#include <cstring>

#include "editor/history/history_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

struct EffectEditorRecord;

// An empty entry about `item`: graph index -1, no graph type, hue 0, hue
// factor 1, every text and list empty, index 0, not current, hash 0.
HistoryEntry NewHistoryEntry(fyr_effect_descriptor *item, i32 kind);

// Frees an entry's change text, path nodes and item order and leaves the
// three empty. Safe on an entry whose buffers are already empty.
void FreeHistoryEntryBuffers(HistoryEntry *entry);

// Frees the child lists of a snapshot at every depth; the snapshot itself
// keeps its item and block, with an empty child list. The library copies the
// block names stay with the library.
void FreeSnapshotChildren(ItemSnapshot *snapshot);

// The snapshot that names `item` among the descendants of `root` (not root
// itself), depth first in child order; null when there is none. Items are
// compared as pointers, never read.
ItemSnapshot *FindItemSnapshot(ItemSnapshot *root, const fyr_effect_descriptor *item);

// The whole state hash of an item and its subtree (Editor::HashEffectState
// over a fresh XXH64 state with seed 0). Descendants listed in `left_out`
// are hashed as if they were gone, subtrees included.
u64 EffectStateHash(Editor *editor, fyr_effect_descriptor *item, const fyr_vector *left_out = nullptr);

// Clears every pointer the editor keeps to `item` or one of its descendants
// (selection, path being edited, inspected item, clipboards, the record
// being revealed, the status line's effect, the open collected change, the
// graph editor's selections, the remembered emitter link targets).
// Call it before the items are freed: it walks the live subtree.
void ForgetItemTree(Editor *editor, fyr_effect_descriptor *item);

// Offsets of the descriptor fields a snapshot's block holds that the history
// reads or writes one by one: the record indices and the state flag word.
constexpr size_t kGraphSetField = offsetof(fyr_effect_descriptor, graph_set_index);
constexpr size_t kTransformSetField = offsetof(fyr_effect_descriptor, transform_graph_set_index);
constexpr size_t kPathField = offsetof(fyr_effect_descriptor, emitter_path_index);
constexpr size_t kSettingsField = offsetof(fyr_effect_descriptor, settings_index);
constexpr size_t kPropertiesField = offsetof(fyr_effect_descriptor, properties_index);
constexpr size_t kGpuDataField = offsetof(fyr_effect_descriptor, gpu_data_index);
constexpr size_t kOptionFlagsField = offsetof(fyr_effect_descriptor, option_flags);

// A descriptor field as a snapshot's block holds it; `offset` is the field's
// offset in fyr_effect_descriptor (within the block).
template <class T> T BlockField(const ItemSnapshot *snapshot, size_t offset) {
    T value;
    memcpy(&value, snapshot->block + (offset - kDescriptorBlockOffset), sizeof(T));
    return value;
}
template <class T> void SetBlockField(ItemSnapshot *snapshot, size_t offset, T value) {
    memcpy(snapshot->block + (offset - kDescriptorBlockOffset), &value, sizeof(T));
}

// Calls `visit` on the item and on every descendant, parents first and
// children in order; nothing for an item that is not live.
template <class Visit> void ForEachInSubtree(fyr_effect_descriptor *item, Visit &&visit) {
    if (!IsLiveItem(item)) return;
    visit(item);
    for (u32 i = 0; i < item->children.count; ++i) ForEachInSubtree(fyr__descriptor_at(&item->children, i), visit);
}

// Whether `d` is `item` or lies below it (a walk up the live parents).
bool IsInSubtree(const fyr_effect_descriptor *d, const fyr_effect_descriptor *item);

// Whether a list of descriptor pointers holds `d` (compared, never read).
bool ListHasDescriptor(const fyr_vector *list, const fyr_effect_descriptor *d);

// The item's attribute graph set, or its transform set; null when the item
// has none in its library.
fyr_graph_set *ItemGraphSet(fyr_effect_descriptor *item, bool transform);

// The index of a graph type in the item's graph set (the transform set for
// types 89 to 94), from the editor's graph index tables; -1 when the item's
// kind has no such graph.
i32 ItemGraphIndex(Editor *editor, const fyr_effect_descriptor *item, i32 graph_type);

// The graph at `index` of the item's attribute set, or of its transform set
// for the transform types; null when the set lacks it.
fyr_graph *ItemGraphAt(fyr_effect_descriptor *item, i32 graph_type, i32 index);

// Points an emitter's image at the library image whose hash its properties
// name, when the library has that image.
void RelinkImage(fyr_effect_descriptor *item);

// Asks an effect's sprite-data and animation views to record it again (the
// refresh bit of both settings records' flag words).
void RequestSpriteRefresh(fyr_effect_descriptor *effect);

}  // namespace fyr_editor
