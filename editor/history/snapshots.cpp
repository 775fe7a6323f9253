// Snapshots of library items: the base state a root effect's history starts
// from. A snapshot copies an item's descriptor fields and makes fresh copies
// of its graph sets, records and path in the library, so that later edits of
// the item leave the base alone.
#include <cstdio>
#include <cstring>

#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

using DescriptorPtr = fyr_effect_descriptor *;

// A copy of record `index` of a library array in a slot of its own (taken by
// `allocate`, which may grow the array); FYR_INVALID_INDEX when there is no
// source or no room.
template <class T> u32 CloneRecord(fyr_vector *array, u32 index, u32 (*allocate)(fyr_effect_library *),
                                   fyr_effect_library *library) {
    if (index == FYR_INVALID_INDEX || index >= array->count) return FYR_INVALID_INDEX;
    const u32 copy = allocate(library);
    if (copy == FYR_INVALID_INDEX || copy >= array->count) return FYR_INVALID_INDEX;
    *fyr__vector_at<T>(array, copy) = *fyr__vector_at<T>(array, index);
    return copy;
}

// A new graph set of the item's set kind (or a transform set) holding a copy
// of the set at `index`.
u32 CloneGraphSet(fyr_effect_library *library, u32 index, bool transform) {
    if (index == FYR_INVALID_INDEX || index >= library->graph_sets.count) return FYR_INVALID_INDEX;
    const i32 kind = fyr__get_graph_set(library, index)->set_kind;
    const u32 copy = transform ? fyr__allocate_transform_graph_set(library) : fyr__allocate_graph_set(library, kind);
    if (copy == FYR_INVALID_INDEX) return copy;
    // Pointers only now: taking the new set may have moved the array.
    fyr__copy_graph_set(fyr__get_graph_set(library, index), fyr__get_graph_set(library, copy));
    return copy;
}

// A new path of the library holding the item's path settings and nodes.
u32 ClonePath(fyr_effect_descriptor *item) {
    const fyr_emitter_path *source = fyr__get_emitter_path(item);
    if (!source) return FYR_INVALID_INDEX;
    const u32 copy = fyr__add_emitter_path(item->library);
    if (copy == FYR_INVALID_INDEX) return copy;
    // Paths live in buckets, so `source` stays where it is.
    fyr__copy_emitter_path(source, fyr__get_library_emitter_path(item->library, copy));
    return copy;
}

// Copies the item's records into fresh library slots and names them in the
// block.
void CloneItemRecords(fyr_effect_descriptor *item, ItemSnapshot *snapshot) {
    fyr_effect_library *library = item->library;
    SetBlockField<u32>(snapshot, kGraphSetField, CloneGraphSet(library, item->graph_set_index, false));
    SetBlockField<u32>(snapshot, kTransformSetField, CloneGraphSet(library, item->transform_graph_set_index, true));
    SetBlockField<u32>(snapshot, kPathField, ClonePath(item));
    if (item->properties_index != FYR_INVALID_INDEX) {
        SetBlockField<u32>(snapshot, kPropertiesField,
                           CloneRecord<fyr_emitter_properties>(&library->emitter_properties, item->properties_index,
                                                               fyr__allocate_emitter_properties, library));
    }
    if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        SetBlockField<u32>(snapshot, kSettingsField,
                           CloneRecord<fyr_emitter_settings>(&library->emitter_settings, item->settings_index,
                                                             fyr__allocate_effect_attributes, library));
        SetBlockField<u32>(snapshot, kGpuDataField,
                           CloneRecord<fyr_emitter_gpu_data>(&library->emitter_gpu_data, item->gpu_data_index,
                                                             fyr__allocate_emitter_gpu_data, library));
    } else if (item->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        SetBlockField<u32>(snapshot, kSettingsField,
                           CloneRecord<fyr_ribbon_settings>(&library->ribbon_settings, item->settings_index,
                                                            fyr__allocate_emitter_attributes, library));
    }
}

// Where a snapshot of the tree under `root` lies: its list and index.
struct SnapshotPlace {
    fyr_vector *list;
    u32 index;
};

// The snapshot that names `item` among the descendants of `root` (not root
// itself), depth first in child order; list null when there is none.
SnapshotPlace FindChildSnapshot(ItemSnapshot *root, const fyr_effect_descriptor *item) {
    for (u32 i = 0; i < root->children.count; ++i) {
        ItemSnapshot *child = fyr__vector_at<ItemSnapshot>(&root->children, i);
        if (child->item == item) return {&root->children, i};
        SnapshotPlace place = FindChildSnapshot(child, item);
        if (place.list) return place;
    }
    return {nullptr, 0};
}

// Removes the descriptor from its parent's children and renumbers them.
void DetachFromParent(fyr_effect_descriptor *item) {
    fyr_effect_descriptor *parent = item->parent;
    if (!IsLiveItem(parent)) return;
    for (u32 i = 0; i < parent->children.count; ++i) {
        if (fyr__descriptor_at(&parent->children, i) != item) continue;
        fyr__vector_erase<DescriptorPtr>(&parent->children, i);
        break;
    }
    fyr__reindex_children(parent);
}

// Takes the descriptors about to be freed out of the item orders of the
// record's entries, so that no move entry keeps a pointer a later item may
// reuse.
void ScrubItemOrders(EffectEditorRecord *record, const fyr_vector *freed) {
    for (u32 e = 0; e < record->history.count; ++e) {
        fyr_vector *order = &fyr__vector_at<HistoryEntry>(&record->history, e)->item_order;
        u32 kept = 0;
        for (u32 i = 0; i < order->count; ++i) {
            fyr_effect_descriptor *d = fyr__descriptor_at(order, i);
            if (!ListHasDescriptor(freed, d)) fyr__vector_data<DescriptorPtr>(order)[kept++] = d;
        }
        order->count = kept;
    }
}

}  // namespace

ItemSnapshot *FindItemSnapshot(ItemSnapshot *root, const fyr_effect_descriptor *item) {
    SnapshotPlace place = FindChildSnapshot(root, item);
    return place.list ? fyr__vector_at<ItemSnapshot>(place.list, place.index) : nullptr;
}

void FreeSnapshotChildren(ItemSnapshot *snapshot) {
    for (u32 i = 0; i < snapshot->children.count; ++i)
        FreeSnapshotChildren(fyr__vector_at<ItemSnapshot>(&snapshot->children, i));
    fyr__vector_free(&snapshot->children);
}

void Editor::SnapshotItem(fyr_effect_descriptor *item, ItemSnapshot *snapshot) {
    // A snapshot taken again replaces the old one instead of leaking its lists.
    FreeSnapshotChildren(snapshot);
    memset((void *)snapshot, 0, sizeof(*snapshot));
    snapshot->item = item;
    memcpy(snapshot->block, (const u8 *)item + kDescriptorBlockOffset, kDescriptorBlockSize);
    CloneItemRecords(item, snapshot);
    snapshot->name = item->name;
    snapshot->ribbon_flags = item->ribbon_flags;
    snapshot->effect_flags = item->effect_flags;
    snapshot->warmup_time = item->warmup_time;
    snapshot->noise_base_offset_range = item->noise_base_offset_range;
    snapshot->sort_passes = item->sort_passes;
    snapshot->emitter_handle[0] = item->emitter_handle_x;
    snapshot->emitter_handle[1] = item->emitter_handle_y;
    snapshot->emitter_handle[2] = item->emitter_handle_z;
    for (u32 i = 0; i < item->children.count; ++i) {
        ItemSnapshot empty = {};
        ItemSnapshot *child = fyr__vector_push_back<ItemSnapshot>(&snapshot->children, empty);
        if (!child) break;
        SnapshotItem(fyr__descriptor_at(&item->children, i), child);
    }
}

bool Editor::AddItemSnapshot(fyr_effect_descriptor *item, fyr_effect_descriptor *root) {
    if (!IsLiveItem(item) || !IsLiveItem(root)) return false;
    EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(root));
    if (!record || !record->root_snapshot.item) return false;
    // An item entered before keeps its one snapshot.
    if (FindItemSnapshot(&record->root_snapshot, item)) return true;
    ItemSnapshot *parent = record->root_snapshot.item == item->parent
                               ? &record->root_snapshot
                               : FindItemSnapshot(&record->root_snapshot, item->parent);
    if (!parent || !item->parent) return false;
    ItemSnapshot empty = {};
    ItemSnapshot *snapshot = fyr__vector_push_back<ItemSnapshot>(&parent->children, empty);
    if (!snapshot) return false;
    SnapshotItem(item, snapshot);
    // Restoring the base hides the item; replaying the entry that added it
    // shows it again.
    SetBlockField<u32>(snapshot, kOptionFlagsField,
                       BlockField<u32>(snapshot, kOptionFlagsField) | FYR_OPTION_HIDDEN);
    return true;
}

bool Editor::RemoveSnapshotItem(fyr_effect_descriptor *item, EffectEditorRecord *record) {
    if (!item || !record) return false;
    SnapshotPlace place = FindChildSnapshot(&record->root_snapshot, item);
    if (!place.list) return false;
    FreeSnapshotChildren(fyr__vector_at<ItemSnapshot>(place.list, place.index));
    fyr__vector_erase<ItemSnapshot>(place.list, place.index);
    // Only a live item is touched; the snapshot of a dead one just goes.
    if (!IsLiveItem(item)) return false;
    // The preview stage's update thread may be reading the effect.
    if (preview_stage) fyr_WaitForStageUpdate(preview_stage);
    fyr_vector freed = {};
    ForEachInSubtree(item, [&freed](fyr_effect_descriptor *d) { fyr__push_descriptor(&freed, d); });
    ScrubItemOrders(record, &freed);
    fyr__vector_free(&freed);
    ForgetItemTree(this, item);
    DetachFromParent(item);
    fyr__free_effect_descriptor(item);  // zeroes the tags of the whole subtree
    return true;
}

}  // namespace fyr_editor
