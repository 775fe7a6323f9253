// The library edit commands that add items next to the selection: placing a
// new item (the placement rule), clone, cut, copy and paste, and copying a
// sub-effect into the library. Edits inside an effect are recorded in its
// history as changes of the item's "hidden" flag, so that undo can hide a
// new item again or show a cut one.
#include "editor/commands/library_edits.h"

#include "editor/library/effect_records.h"
#include "editor/library/unique_names.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// An effect inside a folder has a parent and so does not count here; InFolder catches that case.
bool IsTopLevelEffect(const fyr_effect_descriptor *item) {
    return item->type == FYR_DESCRIPTOR_EFFECT && !item->parent;
}

bool InFolder(const fyr_effect_descriptor *item) {
    return item->parent && item->parent->type == FYR_DESCRIPTOR_FOLDER;
}

// Gives the item a name no item of `list` has.
void NameFor(fyr_effect_descriptor *item, const fyr_vector *list) {
    // The name is chosen before the item joins `list`, so the item's own present name does not
    // count as taken. The three Join helpers below keep to this order.
    const fyr_str64 name = MakeUniqueName(list, item->name.data);
    fyr__set_descriptor_name(item, name.data);
}

// Inserts at `after` only when that is a live item without a parent; otherwise the item is
// appended, and only then does the library window scroll to its end. A reference that sits in a
// folder or an emitter therefore means appending.
fyr_effect_descriptor *JoinTopLevel(Editor *editor, fyr_effect_descriptor *item, fyr_effect_descriptor *after) {
    NameFor(item, &editor->library->effects);
    if (after && IsLiveItem(after) && !after->parent) return fyr__insert_library_effect(editor->library, item, after);
    editor->scroll_library_to_end = 1;
    return fyr__add_effect_to_library(editor->library, item);
}

// A new effect in a folder; the folder's row opens.
fyr_effect_descriptor *JoinFolder(Editor *editor, fyr_effect_descriptor *folder, fyr_effect_descriptor *item) {
    NameFor(item, &folder->children);
    if (EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(folder)))
        record->row_open_request = 1;
    editor->scroll_library_to_end = 1;
    return fyr__add_sub_effect(folder, item);
}

// `type` selects the library call: effects are added as sub-effects, while emitters go through the
// call that takes the child type.
fyr_effect_descriptor *JoinChildren(fyr_effect_descriptor *parent, fyr_effect_descriptor *item, u32 type) {
    NameFor(item, &parent->children);
    if (type == FYR_DESCRIPTOR_EFFECT) return fyr__add_sub_effect(parent, item);
    return fyr__add_effect_child(parent, item, type);
}

// Steps 1 and 2 of the placement rule, with a live selection S: the top
// level, a folder, or beside an emitter of the same kind.
fyr_effect_descriptor *PlaceBesideSelection(Editor *editor, fyr_effect_descriptor *item, bool *record,
                                            fyr_effect_descriptor *reference) {
    fyr_effect_descriptor *s = editor->selected_item;
    const u32 type = item->type;
    // Folders go to the top level whatever is selected, and without a reference, so they are
    // appended. `*record` is cleared here and in the folder branch because these placements change
    // the library's structure and not the inside of an effect, whose history would hold the entry.
    if (type == FYR_DESCRIPTOR_FOLDER || (IsTopLevelEffect(s) && type == FYR_DESCRIPTOR_EFFECT)) {
        *record = false;
        return JoinTopLevel(editor, item, type == FYR_DESCRIPTOR_FOLDER ? nullptr : reference);
    }
    if (type == FYR_DESCRIPTOR_EFFECT && (InFolder(s) || s->type == FYR_DESCRIPTOR_FOLDER)) {
        *record = false;
        // With an effect in a folder selected, the new effect becomes its sibling; with the folder
        // itself selected, its child.
        return JoinFolder(editor, s->type == FYR_DESCRIPTOR_FOLDER ? s : s->parent, item);
    }
    // A ribbon beside a ribbon or a particle emitter beside a particle emitter ends here. An
    // effect with an emitter selected matches none of the branches, and the null hands it on to
    // PlaceInCurrentEffect.
    if (fyr__is_emitter(s) && s->parent && type == s->type) return JoinChildren(s->parent, item, type);
    return nullptr;
}

// Step 3: inside the current effect E.
fyr_effect_descriptor *PlaceInCurrentEffect(Editor *editor, fyr_effect_descriptor *item) {
    if (!editor->HasCurrentEffect()) return nullptr;
    fyr_effect_descriptor *s = editor->selected_item;
    const u32 type = item->type;
    if (s->type == FYR_DESCRIPTOR_PARTICLE_EMITTER && type == FYR_DESCRIPTOR_PARTICLE_EMITTER)
        return JoinChildren(editor->current_effect, item, type);
    // An effect placed on a particle emitter becomes its sub-effect. A ribbon emitter has no such
    // branch, so an effect placed on one gets null and is not inserted.
    if (s->type == FYR_DESCRIPTOR_PARTICLE_EMITTER && type == FYR_DESCRIPTOR_EFFECT)
        return JoinChildren(s, item, type);
    if (s->type == FYR_DESCRIPTOR_EFFECT && fyr__is_emitter(item)) return JoinChildren(s, item, type);
    if (s->type == FYR_DESCRIPTOR_EFFECT && s->parent && type == FYR_DESCRIPTOR_EFFECT)
        return JoinChildren(s->parent, item, type);
    return nullptr;
}

// A copy of a library record at `index`, appended; FYR_INVALID_INDEX when
// there is none.
template <class T> u32 AppendRecordCopy(fyr_vector *records, u32 index) {
    if (index >= records->count) return FYR_INVALID_INDEX;
    // Copied by value first: appending can move the vector's storage, and a reference into it
    // would then dangle. With 3 records and index 1, the copy lands at index 3 and 3 is returned.
    const T copy = *fyr__vector_at<T>(records, index);
    if (!fyr__vector_push_back<T>(records, copy)) return FYR_INVALID_INDEX;
    return records->count - 1;
}

}  // namespace

// Folders fall into the default as well. CloneSelectedItem does not reach that case, as placing a
// folder clears its `record` flag.
const char *TypeWord(const fyr_effect_descriptor *item) {
    switch (item->type) {
    case FYR_DESCRIPTOR_PARTICLE_EMITTER: return "emitter";
    case FYR_DESCRIPTOR_RIBBON_EMITTER: return "ribbon";
    default: return "effect";
    }
}

void MarkLookupDirty(Editor *editor) {
    for (u8 &dirty : editor->lookup_data_dirty) dirty = 1;
}

// Callers bring the item into its new shown or hidden state first and record afterwards. A null
// root is allowed and records nothing, which CutItem uses when there is no current effect.
HistoryEntry *RecordHiddenChange(Editor *editor, fyr_effect_descriptor *root, fyr_effect_descriptor *item,
                                 const char *action, const char *context) {
    if (!IsLiveItem(root)) return nullptr;
    fyr_str256 key, label;
    fyr_str32 word;
    fyr__str_set(&key, "hidden");
    fyr__str_set(&label, action);
    fyr__str_set(&word, context);
    return editor->RecordPropertyChangeInEffect(root, item, &key, &label, &word);
}

// The shared tail of a structural edit, run once the item is in its final list. The library is
// reindexed before the records are synced, and editor->library must not be null.
void FinishStructuralEdit(Editor *editor) {
    fyr__reindex_library(editor->library);
    editor->SyncLibraryRecords(editor->library);
    editor->DeselectGraph();
    editor->MarkLibraryModified();
    editor->UploadColorRamps();
    MarkLookupDirty(editor);
}

void GiveOwnEffectSettings(fyr_effect_descriptor *effect, bool copy_camera) {
    fyr_effect_library *library = effect->library;
    if (!library || effect->type != FYR_DESCRIPTOR_EFFECT) return;
    const u32 camera =
        copy_camera ? AppendRecordCopy<CameraSettings>(&library->camera_settings, effect->camera_settings_index)
                    : effect->camera_settings_index;
    // Catches both a failed append and an effect whose own index was out of range. With 5 cameras
    // and index 2, a copy gets index 5, which is below the new count of 6 and is kept; without
    // `copy_camera`, index 2 stays and the camera is shared with the source.
    effect->camera_settings_index =
        camera < library->camera_settings.count ? camera : fyr__add_preview_camera(library);
    const u32 animation = AppendRecordCopy<fyr_animation_settings>(&library->animation_settings,
                                                                    effect->animation_settings_index);
    // With no animation record to copy, both the animation and the sprite-data settings are added
    // new, so the copying of sprite data below is skipped.
    if (animation == FYR_INVALID_INDEX) {
        fyr__add_animation_settings(library, effect);
        fyr__add_sprite_data_settings(library, effect);
        return;
    }
    effect->animation_settings_index = animation;
    // Two effects sharing one sprite-data record would record over each
    // other: the copy gets its own.
    const u32 sprite = AppendRecordCopy<fyr_sprite_data_settings>(&library->sprite_data_settings,
                                                                  effect->sprite_data_settings_index);
    if (sprite == FYR_INVALID_INDEX) fyr__add_sprite_data_settings(library, effect);
    else effect->sprite_data_settings_index = sprite;
}

// Walks down through nested folders and stops at effects. Emitters and effects that are not
// top-level ones keep the indices they have. Cameras are not copied on this path.
void GiveOwnSettingsBelow(fyr_effect_descriptor *item) {
    if (item->type == FYR_DESCRIPTOR_FOLDER) {
        for (u32 i = 0; i < item->children.count; ++i) GiveOwnSettingsBelow(fyr__descriptor_at(&item->children, i));
    } else if (fyr__is_top_level_effect(item)) {
        GiveOwnEffectSettings(item, false);
    }
}

// The selected item's own flag is not enough: an item inside a hidden folder or effect is not
// shown either, so each live ancestor is tested up to the root.
bool SelectionShown(Editor *editor) {
    if (!editor->HasSelectedItem()) return false;
    for (fyr_effect_descriptor *d = editor->selected_item; IsLiveItem(d); d = d->parent)
        if (fyr__is_hidden(d)) return false;
    return true;
}

void SelectPlacedItem(Editor *editor, fyr_effect_descriptor *item) {
    if (!IsLiveItem(item)) return;
    if (fyr__is_emitter(item)) editor->SelectEmitter(item, item->parent);
    else if (item->type == FYR_DESCRIPTOR_EFFECT) editor->SelectEffect(item);
    // Set last, so that the placed item is the selection whatever the Select calls leave there.
    // For a folder this is the only step, and the current effect is not touched here.
    editor->selected_item = item;
}

// Returns null when no rule fits, and the caller then still owns `item`. `*record` is only ever
// cleared, never set, so the caller must start it as true.
fyr_effect_descriptor *Editor::InsertItem(fyr_effect_descriptor *item, bool *record, fyr_effect_descriptor *reference) {
    if (!library || !IsLiveItem(item) || !record) return nullptr;
    fyr_effect_descriptor *placed = nullptr;
    // Both Place helpers read selected_item without a null test and rely on this check. Without a
    // shown selection, an effect or a folder goes to the end of the top level, and an emitter is
    // refused.
    if (SelectionShown(this)) {
        placed = PlaceBesideSelection(this, item, record, reference);
        if (!placed) placed = PlaceInCurrentEffect(this, item);
    } else if (item->type == FYR_DESCRIPTOR_EFFECT || item->type == FYR_DESCRIPTOR_FOLDER) {
        *record = false;
        placed = JoinTopLevel(this, item, nullptr);
    }
    if (!placed) return nullptr;
    fyr__rebuild_graph_lookup_data();
    MarkLookupDirty(this);
    return placed;
}

void Editor::CloneItem() {
    if (command_latch) return;
    // The latch is set even when nothing can be cloned, so a chord that is held down does not try
    // again on each pass. CloneSelectedItem itself neither tests nor sets it.
    command_latch = 1;
    CloneSelectedItem();
}

void Editor::CloneSelectedItem() {
    if (!library || !SelectionShown(this)) return;
    fyr_effect_descriptor *source = selected_item;
    // The library stays indexed and its records in step between commands:
    // the clone's tail (FinishStructuralEdit) re-indexes and syncs once.
    if (preview_stage) fyr_ClearParticles(preview_stage, true);
    // Effects and folders can be cloned without a current effect, since they may join the top
    // level or a folder; an emitter needs one.
    const bool whole = source->type == FYR_DESCRIPTOR_EFFECT || source->type == FYR_DESCRIPTOR_FOLDER;
    if (!whole && !HasCurrentEffect()) return;
    fyr_effect_descriptor *copy = whole ? fyr__clone_effect(source, library, kEditCloneFlags)
                                        : fyr__clone_effect_tree(source, library, kEditCloneFlags);
    if (!copy) return;
    UploadEmitterGpuProperties(context, &preview_render, library);
    bool record = true;
    // The current effect is the reference, so the clone of a top-level effect is inserted by it
    // and not at the end of the library.
    fyr_effect_descriptor *placed = InsertItem(copy, &record, HasCurrentEffect() ? current_effect : nullptr);
    if (!placed) {
        // The copy has joined no list at this point, so nothing else would free it.
        fyr__free_effect_descriptor(copy);
        return;
    }
    GiveOwnSettingsBelow(placed);
    FinishStructuralEdit(this);
    SelectPlacedItem(this, placed);
    // Tested again because SelectPlacedItem may have changed the current effect, which is the one
    // whose history gets the entry.
    if (!record || !HasCurrentEffect()) return;
    RestartPreviewEffect(0.0f);
    AddItemSnapshot(placed, current_effect);
    RecordHiddenChange(this, current_effect, placed, "cloned", TypeWord(placed));
}

void Editor::CutItem() {
    if (command_latch) return;
    command_latch = 1;
    if (!library || !SelectionShown(this)) return;
    fyr_effect_descriptor *item = selected_item;
    // The clipboard points at the cut item itself, not at a copy. The item stays in its parent's
    // list and is only hidden, so it must stay alive as long as the clipboard refers to it.
    clipboard_item = item;
    // The hidden flag changes only after the stage's running update has ended.
    if (preview_stage) fyr_WaitForStageUpdate(preview_stage);
    fyr__hide_descriptor(item);
    if (fyr__is_emitter(item)) {
        RecordHiddenChange(this, HasCurrentEffect() ? current_effect : nullptr, item, "removed", "from effect");
        if (IsLiveItem(item->parent)) effect_duration_ms = fyr__estimate_effect_duration(item->parent, tick_ms);
        // A hidden item is no selection: its effect is selected instead.
        if (HasCurrentEffect()) {
            SelectEffect(current_effect);
            selected_item = current_effect;
        }
        RestartPreviewEffect(0.0f);
    } else {
        // Effects and folders come here; the preview and the selection may refer to the item just
        // hidden, so both are reset.
        ResetPreviewAndSelection();
    }
    clipboard_filled = 1;
    MarkLibraryModified();
}

void Editor::PasteItem() {
    if (command_latch) return;
    command_latch = 1;
    PasteClipboardItem();
}

}  // namespace fyr_editor
