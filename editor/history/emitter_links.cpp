// Emitter links across renames: which emitter had each path hash, and the
// repair of links that a restore brought back with an old hash.
#include "editor/history/emitter_links.h"

#include "editor/history/history.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Whether the library's path index names the item by its path hash now.
bool IsIndexed(fyr_effect_descriptor *item) {
    return fyr__is_library(item->library) && fyr__get_library_effect_by_hash(item->library, item->path_hash) == item;
}

}  // namespace

void RememberLinkTargets(Editor *editor, fyr_effect_descriptor *item) {
    ForEachInSubtree(item, [editor](fyr_effect_descriptor *d) {
        const u64 uid = fyr__get_descriptor_user_data(d);
        if (uid == 0 || !fyr__is_emitter(d) || !IsIndexed(d)) return;
        const LinkTarget target = {d, uid};
        fyr__storage_map_insert<LinkTarget>(&editor->link_targets, d->path_hash, target);
    });
}

void ForgetLinkTargets(Editor *editor, fyr_effect_descriptor *item) {
    if (!item) return;
    fyr_storage_map *map = &editor->link_targets;
    // Remove from the back: a removal moves only the values after it, and
    // the keys are found again through the pairs.
    for (u32 i = fyr__storage_map_size(map); i-- > 0;) {
        const LinkTarget *target = fyr__storage_map_at<LinkTarget>(map, i);
        // Compare addresses first: a freed item's parents are not read.
        bool named = target->item == item;
        if (!named && IsLiveItem(target->item)) named = IsInSubtree(target->item, item);
        if (!named) continue;
        const fyr_storage_map_pair *pairs = fyr__vector_data<fyr_storage_map_pair>(&map->keys);
        for (u32 k = 0; k < map->keys.count; ++k) {
            if (pairs[k].index != i) continue;
            fyr__storage_map_remove(map, pairs[k].key);
            break;
        }
    }
}

void FreeLinkTargets(Editor *editor) { fyr__storage_map_free(&editor->link_targets); }

fyr_effect_descriptor *FindLinkTarget(Editor *editor, u64 path_hash) {
    const LinkTarget *target = fyr__storage_map_get<LinkTarget>(&editor->link_targets, path_hash);
    if (!target || !IsLiveItem(target->item)) return nullptr;
    // The address may have been reused by an item made since.
    if (fyr__get_descriptor_user_data(target->item) != target->uid) return nullptr;
    return target->item;
}

u32 RepairEmitterLinks(Editor *editor, fyr_effect_descriptor *item) {
    u32 repaired = 0;
    ForEachInSubtree(item, [editor, &repaired](fyr_effect_descriptor *d) {
        if (!fyr__is_emitter(d)) return;
        fyr_emitter_properties *properties = fyr__get_emitter_properties(d);
        if (!properties || properties->paired_emitter_hash == 0) return;
        if (fyr__library_has_path_hash(d->library, properties->paired_emitter_hash)) return;
        fyr_effect_descriptor *partner = FindLinkTarget(editor, properties->paired_emitter_hash);
        // An emitter spawns only on a sibling.
        if (!partner || partner == d || partner->parent != d->parent || !IsIndexed(partner)) return;
        properties->paired_emitter_hash = partner->path_hash;
        ++repaired;
    });
    return repaired;
}

}  // namespace fyr_editor
