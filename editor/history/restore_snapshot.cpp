// Writing a base snapshot back into its library items, and putting an item's
// children into a given order. The library copies a snapshot names are the
// sources of the restore: every item keeps its own records and receives
// their contents.
#include <cstring>

#include "editor/history/history.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

using DescriptorPtr = fyr_effect_descriptor *;

// Copies record `from` of a library array over record `to`; nothing when
// either is not in the array.
template <class T> void CopyRecord(fyr_vector *array, u32 from, u32 to) {
    if (from >= array->count || to >= array->count || from == to) return;
    *fyr__vector_at<T>(array, to) = *fyr__vector_at<T>(array, from);
}

// Copies graph set `from` over set `to` (graphs, nodes and settings).
void CopyGraphSet(fyr_effect_library *library, u32 from, u32 to) {
    if (from >= library->graph_sets.count || to >= library->graph_sets.count) return;
    fyr__copy_graph_set(fyr__get_graph_set(library, from), fyr__get_graph_set(library, to));
}

// Whether the item uses the same set as its parent (a sub-effect shares the
// set of its topmost effect): the parent's snapshot restored it already, and
// the item's own snapshot may be younger (an item added later).
bool SharesParentSet(const fyr_effect_descriptor *item, u32 set_index, bool transform) {
    const fyr_effect_descriptor *parent = item->parent;
    if (!IsLiveItem(parent)) return false;
    return (transform ? parent->transform_graph_set_index : parent->graph_set_index) == set_index;
}

// The descriptor's own block and scalar fields from the snapshot. The record
// indices stay the item's own, and so does its image pointer: the image is
// linked again by hash below (a pointer kept since the snapshot may name an
// image the library no longer has).
void RestoreDescriptorFields(const ItemSnapshot *snapshot, fyr_effect_descriptor *item) {
    const fyr_effect_descriptor kept = *item;
    memcpy((u8 *)item + kDescriptorBlockOffset, snapshot->block, kDescriptorBlockSize);
    item->graph_set_index = kept.graph_set_index;
    item->transform_graph_set_index = kept.transform_graph_set_index;
    item->emitter_path_index = kept.emitter_path_index;
    item->settings_index = kept.settings_index;
    item->properties_index = kept.properties_index;
    item->gpu_data_index = kept.gpu_data_index;
    item->image = kept.image;
    item->ribbon_flags = snapshot->ribbon_flags;
    item->effect_flags = snapshot->effect_flags;
    item->warmup_time = snapshot->warmup_time;
    item->noise_base_offset_range = snapshot->noise_base_offset_range;
    item->sort_passes = snapshot->sort_passes;
    item->emitter_handle_x = snapshot->emitter_handle[0];
    item->emitter_handle_y = snapshot->emitter_handle[1];
    item->emitter_handle_z = snapshot->emitter_handle[2];
    fyr__set_descriptor_name(item, snapshot->name.data);
}

// The records of the item: settings, GPU data, properties and path.
void RestoreRecords(const ItemSnapshot *snapshot, fyr_effect_descriptor *item) {
    fyr_effect_library *library = item->library;
    const u32 settings = BlockField<u32>(snapshot, kSettingsField);
    if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        CopyRecord<fyr_emitter_settings>(&library->emitter_settings, settings, item->settings_index);
        CopyRecord<fyr_emitter_gpu_data>(&library->emitter_gpu_data, BlockField<u32>(snapshot, kGpuDataField),
                                         item->gpu_data_index);
    } else if (item->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        CopyRecord<fyr_ribbon_settings>(&library->ribbon_settings, settings, item->settings_index);
    }
    if (item->properties_index != FYR_INVALID_INDEX) {
        CopyRecord<fyr_emitter_properties>(&library->emitter_properties, BlockField<u32>(snapshot, kPropertiesField),
                                           item->properties_index);
        if (fyr__is_emitter(item)) RelinkImage(item);
    }
    const u32 path = BlockField<u32>(snapshot, kPathField);
    const u32 paths = library->emitter_paths.count;
    if (path < paths && item->emitter_path_index < paths && path != item->emitter_path_index) {
        fyr_emitter_path *target = fyr__get_library_emitter_path(library, item->emitter_path_index);
        fyr__copy_emitter_path(fyr__get_library_emitter_path(library, path), target);
        fyr__rebuild_path_nodes(target);
    }
}

}  // namespace

void Editor::RestoreSnapshot(const ItemSnapshot *snapshot) {
    if (!snapshot) return;
    fyr_effect_descriptor *item = snapshot->item;
    // An item freed since has nothing to restore (its snapshot goes with it).
    if (!IsLiveItem(item) || !fyr__is_library(item->library)) return;
    fyr_effect_library *library = item->library;
    const u32 sets = BlockField<u32>(snapshot, kGraphSetField);
    const u32 transforms = BlockField<u32>(snapshot, kTransformSetField);
    if (!SharesParentSet(item, item->graph_set_index, false)) CopyGraphSet(library, sets, item->graph_set_index);
    if (!SharesParentSet(item, item->transform_graph_set_index, true))
        CopyGraphSet(library, transforms, item->transform_graph_set_index);
    RestoreDescriptorFields(snapshot, item);
    RestoreRecords(snapshot, item);

    const fyr_vector *children = &snapshot->children;
    for (u32 i = 0; i < children->count; ++i) RestoreSnapshot(fyr__vector_at<ItemSnapshot>(children, i));
    if (children->count < 2) return;
    fyr_vector order = {};
    if (!fyr__vector_reserve<DescriptorPtr>(&order, children->count)) return;
    for (u32 i = 0; i < children->count; ++i)
        fyr__vector_push_back<DescriptorPtr>(&order, fyr__vector_at<ItemSnapshot>(children, i)->item);
    ReorderChildren(item, fyr__vector_data<DescriptorPtr>(&order), order.count);
    fyr__vector_free(&order);
}

void Editor::ReorderChildren(fyr_effect_descriptor *item, fyr_effect_descriptor *const *order, u32 count) {
    if (!IsLiveItem(item) || item->children.count < 2) return;
    const u32 child_count = item->children.count;
    DescriptorPtr *children = fyr__vector_data<DescriptorPtr>(&item->children);
    fyr_vector list = {};
    if (!fyr__vector_reserve<DescriptorPtr>(&list, child_count)) return;
    // The named items that are children now, in the given order (an item
    // named twice counts once; the order's pointers are only compared, never
    // read, since some may name items freed since) ...
    for (u32 i = 0; i < count && order; ++i) {
        if (!ListHasDescriptor(&item->children, order[i]) || ListHasDescriptor(&list, order[i])) continue;
        fyr__vector_push_back<DescriptorPtr>(&list, order[i]);
    }
    // ... then the other children in their current order.
    for (u32 i = 0; i < child_count; ++i)
        if (!ListHasDescriptor(&list, children[i])) fyr__vector_push_back<DescriptorPtr>(&list, children[i]);
    if (list.count == child_count) {
        memcpy(children, list.data, sizeof(DescriptorPtr) * child_count);
        for (u32 i = 0; i < child_count; ++i) children[i]->position = i;
    }
    fyr__vector_free(&list);
}

}  // namespace fyr_editor
