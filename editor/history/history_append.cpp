// Appending to a root effect's undo history. An entry is stored only when the
// effect's state changed since the current entry (compared by state hash);
// appending after an undo drops the entries after the current one and frees
// the hidden items, added after the initial revision, that only those
// entries kept alive. The hash is that of the state after those items went.
#include <cstdio>
#include <cstring>

#include "editor/history/emitter_links.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

HistoryEntry *EntryAt(EffectEditorRecord *record, u32 index) {
    return fyr__vector_at<HistoryEntry>(&record->history, index);
}

void ClearCurrentFlags(EffectEditorRecord *record) {
    for (u32 i = 0; i < record->history.count; ++i) EntryAt(record, i)->current = 0;
}

// The first of the entries after the current one, which an append drops
// (entry 0 always stays); the entry count when there are none.
u32 FirstDroppedEntry(EffectEditorRecord *record) {
    u32 first = record->history.count;
    while (first > 1 && !EntryAt(record, first - 1)->current) --first;
    return first;
}

// Whether an entry the append keeps (those before `first`, and the entry
// being appended) names the item or something below it.
bool NamedByKeptEntries(EffectEditorRecord *record, u32 first, const HistoryEntry *entry,
                        const fyr_effect_descriptor *item) {
    if (IsInSubtree(entry->item, item)) return true;
    for (u32 i = 0; i < first; ++i)
        if (IsInSubtree(EntryAt(record, i)->item, item)) return true;
    return false;
}

// Whether the item entered the effect after its initial revision: its base
// snapshot holds it hidden. Items of the initial revision are never freed,
// since restoring the base must find them.
bool IsAddedAfterBase(EffectEditorRecord *record, const fyr_effect_descriptor *item) {
    const ItemSnapshot *snapshot = FindItemSnapshot(&record->root_snapshot, item);
    return snapshot && (BlockField<u32>(snapshot, kOptionFlagsField) & FYR_OPTION_HIDDEN) != 0;
}

// The items an append frees, once each: items the dropped entries name that
// are hidden now, that entered the effect after its initial revision, that
// still lie in the effect, and that no kept entry names. Nothing is freed
// here: the list is decided while every item is alive.
void ListItemsToFree(EffectEditorRecord *record, fyr_effect_descriptor *root, u32 first, const HistoryEntry *entry,
                     fyr_vector *items) {
    for (u32 i = record->history.count; i-- > first;) {
        fyr_effect_descriptor *item = EntryAt(record, i)->item;
        if (!IsLiveItem(item) || !fyr__is_hidden(item) || ListHasDescriptor(items, item)) continue;
        if (!IsAddedAfterBase(record, item) || !IsInSubtree(item, root)) continue;
        if (!NamedByKeptEntries(record, first, entry, item)) fyr__push_descriptor(items, item);
    }
}

void DropEntriesFrom(EffectEditorRecord *record, u32 first) {
    for (u32 i = first; i < record->history.count; ++i) FreeHistoryEntryBuffers(EntryAt(record, i));
    if (first < record->history.count) record->history.count = first;
}

// The entry takes a fresh copy of the record's breadcrumb and the initial
// revision's description.
HistoryEntry InitialRevisionEntry(fyr_effect_descriptor *effect, EffectEditorRecord *record) {
    HistoryEntry entry = NewHistoryEntry(effect, kHistoryValues);
    fyr__str_setf(&entry.description, "%s: Initial revision.###", effect->name.data);
    entry.breadcrumb = record->breadcrumb;
    entry.current = 1;
    entry.entry_index = record->history.count;
    return entry;
}

}  // namespace

bool IsInSubtree(const fyr_effect_descriptor *d, const fyr_effect_descriptor *item) {
    for (; IsLiveItem(d); d = d->parent)
        if (d == item) return true;
    return false;
}

bool ListHasDescriptor(const fyr_vector *list, const fyr_effect_descriptor *d) {
    for (u32 i = 0; i < list->count; ++i)
        if (fyr__descriptor_at(list, i) == d) return true;
    return false;
}

void RequestSpriteRefresh(fyr_effect_descriptor *effect) {
    fyr_effect_library *library = effect ? effect->library : nullptr;
    if (!library) return;
    if (effect->sprite_data_settings_index < library->sprite_data_settings.count)
        fyr__get_sprite_data_settings(effect)->flags |= FYR_ANIMATION_REFRESH;
    if (effect->animation_settings_index < library->animation_settings.count)
        fyr__get_animation_settings(effect)->animation_flags |= FYR_ANIMATION_REFRESH;
}

HistoryEntry NewHistoryEntry(fyr_effect_descriptor *item, i32 kind) {
    HistoryEntry entry;
    memset((void *)&entry, 0, sizeof(entry));
    entry.graph_index = -1;
    entry.graph_type = kHistoryNoGraphType;
    entry.item = item;
    entry.kind = kind;
    entry.hue_factor = 1.0f;
    return entry;
}

void FreeHistoryEntryBuffers(HistoryEntry *entry) {
    if (!entry) return;
    fyr__stream_free(&entry->change_text);
    fyr__vector_free(&entry->path_nodes);
    fyr__vector_free(&entry->item_order);
}

HistoryEntry *Editor::AddHistoryEntry(fyr_effect_descriptor *root, HistoryEntry *entry, bool initial) {
    EffectEditorRecord *record = IsLiveItem(root) ? GetEffectRecord(fyr__get_descriptor_user_data(root)) : nullptr;
    if (!record) {
        FreeHistoryEntryBuffers(entry);
        return nullptr;
    }
    // Every path hash a restore can bring back is one the effect's emitters
    // had at an append: remember who had it, for links across renames.
    RememberLinkTargets(this, root);
    if (!initial && record->history.count == 0) AddInitialRevision(root);
    const u32 first = FirstDroppedEntry(record);
    fyr_vector freed = {};
    if (!initial) {
        // The state the append leaves behind: without the items it frees.
        ListItemsToFree(record, root, first, entry, &freed);
        entry->state_hash = EffectStateHash(this, root, &freed);
        const i32 position = record->history_position;
        if (position >= 0 && (u32)position < record->history.count &&
            EntryAt(record, (u32)position)->state_hash == entry->state_hash) {
            fyr__vector_free(&freed);
            FreeHistoryEntryBuffers(entry);
            return EntryAt(record, (u32)position);
        }
    }
    // Room first, so that a failure changes nothing.
    if (!fyr__vector_reserve<HistoryEntry>(&record->history, record->history.count + 1)) {
        fyr__vector_free(&freed);
        FreeHistoryEntryBuffers(entry);
        return nullptr;
    }
    DropEntriesFrom(record, first);
    for (u32 k = 0; k < freed.count; ++k)
        if (RemoveSnapshotItem(fyr__descriptor_at(&freed, k), record)) fputs("Effect removed\n", stdout);
    fyr__vector_free(&freed);

    ClearCurrentFlags(record);
    record->history_position = (i32)record->history.count;
    entry->entry_index = record->history.count;
    entry->current = 1;
    HistoryEntry *stored = fyr__vector_push_back<HistoryEntry>(&record->history, *entry);
    // The history owns the buffers now.
    memset((void *)&entry->change_text, 0, sizeof(entry->change_text));
    fyr__vector_init(&entry->path_nodes);
    fyr__vector_init(&entry->item_order);
    // An initial revision is no edit: a deleted item stays first in line for Undo.
    if (!initial) undo_restores_deleted = 0;
    if (HasCurrentEffect() && current_effect->type == FYR_DESCRIPTOR_EFFECT) RequestSpriteRefresh(current_effect);
    return stored;
}

void Editor::AddInitialRevision(fyr_effect_descriptor *effect) {
    if (!IsLiveItem(effect)) return;
    EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(effect));
    // A second base under existing entries would make them replay onto the
    // wrong state: the initial revision is taken once.
    if (!record || record->history.count > 0) return;
    SnapshotItem(effect, &record->root_snapshot);
    ClearCurrentFlags(record);
    HistoryEntry entry = InitialRevisionEntry(effect, record);
    AddHistoryEntry(effect, &entry, true);
}

void Editor::AddInitialRevisions(fyr_effect_library *library) {
    if (!library) return;
    fyr_vector stack = {};
    for (u32 i = library->effects.count; i-- > 0;)
        fyr__push_descriptor(&stack, fyr__descriptor_at(&library->effects, i));
    while (stack.count) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&stack, --stack.count);
        if (item->type == FYR_DESCRIPTOR_FOLDER) {
            for (u32 i = item->children.count; i-- > 0;)
                fyr__push_descriptor(&stack, fyr__descriptor_at(&item->children, i));
        } else if (item->type == FYR_DESCRIPTOR_EFFECT) {
            AddInitialRevision(item);
        }
    }
    fyr__vector_free(&stack);
}

void Editor::DeleteHistory(fyr_effect_descriptor *effect) {
    if (!IsLiveItem(effect)) return;
    EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(effect));
    if (!record || record->history.count < 2) return;
    for (u32 i = 1; i < record->history.count; ++i) FreeHistoryEntryBuffers(EntryAt(record, i));
    record->history.count = 1;
    record->history_position = 0;
    EntryAt(record, 0)->current = 1;
}

}  // namespace fyr_editor
