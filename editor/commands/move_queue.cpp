// The move queue: drops and the commands that come from them append a
// MoveRequest while the windows are drawn; MoveThings carries the whole
// queue out at the start of the next tick, in order. Items are found by path
// hash in the current library, never by a stored pointer, so a request that
// names an item that moved, was renamed or went does nothing.
#include "editor/commands/library_edits.h"
#include "editor/commands/move_queue.h"
#include "editor/library/effect_records.h"
#include "editor/library/unique_names.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Safety bound of the one-place-at-a-time moves.
constexpr u32 kMaxSteps = 1u << 20;

bool TopLevel(const fyr_effect_descriptor *item) { return !item->parent; }

// Moves S one place at a time: down until it stands after D when S stands
// before D (whatever the placement), else up until it stands at D's
// position plus the placement.
template <class Up, class Down>
void PlaceAmongSiblings(fyr_effect_descriptor *s, const fyr_effect_descriptor *d, u32 placement, Up up, Down down) {
    if (s->position < d->position) {
        for (u32 n = 0; n < kMaxSteps && s->position < d->position; ++n)
            if (!down()) break;
        return;
    }
    for (u32 n = 0; n < kMaxSteps && d->position + placement < s->position; ++n)
        if (!up()) break;
}

void RemoveFromParent(fyr_effect_descriptor *item) {
    fyr_effect_descriptor *parent = item->parent;
    if (!parent) return;
    for (u32 i = 0; i < parent->children.count; ++i) {
        if (fyr__descriptor_at(&parent->children, i) != item) continue;
        fyr__vector_erase<fyr_effect_descriptor *>(&parent->children, i);
        break;
    }
    fyr__reindex_children(parent);
    item->parent = nullptr;
}

void RemoveFromTopLevel(fyr_effect_library *library, fyr_effect_descriptor *item) {
    for (u32 i = 0; i < library->effects.count; ++i) {
        if (fyr__descriptor_at(&library->effects, i) != item) continue;
        fyr__vector_erase<fyr_effect_descriptor *>(&library->effects, i);
        return;
    }
}

void RemoveFromStage(Editor *editor, fyr_effect_descriptor *item) {
    if (editor->preview_stage) fyr_RemoveChildrenFromStage(editor->preview_stage, item);
}

// A sub-effect dragged onto a top-level item becomes a top-level effect
// beside it, under a name no top-level effect has.
void MoveOutToTopLevel(Editor *editor, fyr_effect_descriptor *s, fyr_effect_descriptor *d, u32 placement) {
    fyr_effect_library *library = editor->library;
    if (s->type != FYR_DESCRIPTOR_EFFECT) return;
    RemoveFromStage(editor, s);
    RemoveFromParent(s);
    if (fyr__is_effect_name_taken(library, s, s->name.data)) {
        const fyr_str64 name = MakeUniqueName(&library->effects, s->name.data);
        fyr__set_descriptor_name(s, name.data);
    }
    // Re-indexes the library and rebuilds its path index.
    fyr__add_effect_to_library(library, s);
    for (u32 n = 0; n < kMaxSteps && d->position + placement < s->position; ++n)
        if (!fyr__move_effect_up(library, s)) break;
    editor->SyncLibraryRecords(library);
    editor->SelectEffect(s);
}

void MoveItem(Editor *editor, fyr_effect_descriptor *s, fyr_effect_descriptor *d, u32 placement) {
    fyr_effect_library *library = editor->library;
    if (TopLevel(s) && TopLevel(d)) {
        PlaceAmongSiblings(
            s, d, placement, [&] { return fyr__move_effect_up(library, s) != nullptr; },
            [&] { return fyr__move_effect_down(library, s) != nullptr; });
        editor->SyncLibraryRecords(library);
    } else if (s->parent && s->parent == d->parent) {
        PlaceAmongSiblings(
            s, d, placement, [&] { return fyr__move_child_up(s) != nullptr; },
            [&] { return fyr__move_child_down(s) != nullptr; });
        editor->SyncLibraryRecords(library);
        if (fyr__is_emitter(s) && editor->HasCurrentEffect()) editor->RecordItemMoved(s);
    } else if (s->parent && TopLevel(d)) {
        MoveOutToTopLevel(editor, s, d, placement);
    }
}

// Puts S under folder D, renamed when one of D's items has its name.
void JoinFolder(fyr_effect_descriptor *s, fyr_effect_descriptor *d) {
    if (fyr__sub_effector_name_exists(d, s, s->name.data)) {
        const fyr_str64 name = MakeUniqueName(&d->children, s->name.data);
        fyr__set_descriptor_name(s, name.data);
    }
    fyr__add_sub_effect(d, s);
}

// Spawn links inside the moved item keep their partners, whose path hashes
// the move changed.
void RewriteLinks(const fyr_vector *pairs) {
    for (u32 i = 0; i + 1 < pairs->count; i += 2) {
        fyr_effect_descriptor *emitter = fyr__descriptor_at(pairs, i);
        const fyr_effect_descriptor *source = fyr__descriptor_at(pairs, i + 1);
        if (fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter))
            properties->paired_emitter_hash = source->path_hash;
    }
}

void MoveIntoFolder(Editor *editor, fyr_effect_descriptor *s, fyr_effect_descriptor *d) {
    fyr_effect_library *library = editor->library;
    const bool from_top = TopLevel(s) && s->type == FYR_DESCRIPTOR_EFFECT;
    if (d->type != FYR_DESCRIPTOR_FOLDER || s->type != FYR_DESCRIPTOR_EFFECT) return;
    if (!from_top && (!s->parent || s->parent == d)) return;
    fyr_vector pairs = {};
    editor->CollectEmitterLinks(s, &pairs);
    RemoveFromStage(editor, s);
    if (from_top) RemoveFromTopLevel(library, s);
    else RemoveFromParent(s);
    JoinFolder(s, d);
    fyr__reindex_library(library);
    fyr__rebuild_library_index(library);
    editor->SyncLibraryRecords(library);
    RewriteLinks(&pairs);
    fyr__vector_free(&pairs);
    if (!from_top) editor->ResetPreviewAndSelection();
}

void RunLibraryRequest(Editor *editor, const MoveRequest &request) {
    fyr_effect_library *library = editor->library;
    if (request.source == request.destination) return;
    fyr_effect_descriptor *s = fyr__get_library_effect_by_hash(library, request.source);
    fyr_effect_descriptor *d = fyr__get_library_effect_by_hash(library, request.destination);
    if (!IsLiveItem(s) || !IsLiveItem(d)) return;
    fyr__reindex_library(library);
    if (request.type == kMoveItem) MoveItem(editor, s, d, request.placement);
    else if (request.type == kMoveIntoFolder) MoveIntoFolder(editor, s, d);
    else if (request.type == kCopyEmitterIntoEffect && fyr__is_emitter(s) && d->type == FYR_DESCRIPTOR_EFFECT)
        CopyEmitterInto(editor, s, d, false);
}

void RunRequest(Editor *editor, const MoveRequest &request) {
    switch (request.type) {
    case kCloneSelected:
    case kPaste:
        // Without a live selection the request finds nothing to do.
        if (!editor->HasSelectedItem()) return;
        if (request.type == kPaste) editor->PasteClipboardItem();
        else editor->CloneSelectedItem();
        return;
    case kMoveItem:
    case kMoveIntoFolder:
    case kCopyEmitterIntoEffect: RunLibraryRequest(editor, request); return;
    case kImportAllShapes:
    case kImportOneShape: editor->ImportMovedShapes(request); return;
    default: RunImportRequest(editor, request); return;
    }
}

}  // namespace

void CopyEmitterInto(Editor *editor, fyr_effect_descriptor *s, fyr_effect_descriptor *d, bool imported) {
    fyr_effect_library *library = editor->library;
    fyr_effect_descriptor *copy = fyr__clone_effect_tree(s, library, kEditCloneFlags);
    if (!copy) return;
    editor->UploadEmitterGpuProperties(editor->context, &editor->preview_render, library);
    const fyr_str64 name = MakeUniqueName(&d->children, copy->name.data);
    fyr__set_descriptor_name(copy, name.data);
    fyr_effect_descriptor *root = fyr__get_root_effect(d);
    if (EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(root)))
        if (record->history.count == 0) editor->AddInitialRevision(root);
    fyr__unhide_descriptor(copy);
    fyr__add_effect_child(d, copy, s->type);
    fyr__reindex_library(library);
    editor->SyncLibraryRecords(library);
    editor->MarkLibraryModified();
    if (imported) editor->BringImportedEmitterShape(copy);
    editor->AddItemSnapshot(copy, root);
    RecordHiddenChange(editor, root, copy, imported ? "imported" : "copied", TypeWord(copy));
    editor->UploadColorRamps();
    MarkLookupDirty(editor);
}

void Editor::QueueMove(u64 source, u64 destination, u32 placement, u32 type) {
    const MoveRequest request = {source, destination, placement, type};
    fyr__vector_push_back<MoveRequest>(&move_queue, request);
}

void Editor::MoveThings() {
    if (move_queue.count == 0) return;
    DeselectGraph();
    // Each request runs once, in order; one queued while the queue runs
    // (none does today) runs after the others.
    for (u32 i = 0; i < move_queue.count; ++i) {
        const MoveRequest request = *fyr__vector_at<MoveRequest>(&move_queue, i);
        if (library) RunRequest(this, request);
    }
    move_queue.count = 0;
    MarkLookupDirty(this);
    RestartPreviewEffect(0.0f);
}

void Editor::CollectEmitterLinks(fyr_effect_descriptor *item, fyr_vector *pairs) {
    if (!IsLiveItem(item) || !pairs) return;
    if (fyr__is_emitter(item)) {
        const fyr_emitter_properties *properties = fyr__get_emitter_properties(item);
        const u32 type = properties ? properties->emission_type : 0;
        const u64 hash = properties ? properties->paired_emitter_hash : 0;
        const bool linked = type == EmissionType_SpawnOnRibbon || (type == EmissionType_OtherEmitter && hash != 0);
        fyr_effect_descriptor *source = linked ? fyr__get_library_effect_by_hash(item->library, hash) : nullptr;
        if (source) {
            fyr__push_descriptor(pairs, item);
            fyr__push_descriptor(pairs, source);
        }
    } else if (item->type != FYR_DESCRIPTOR_EFFECT) {
        return;
    }
    for (u32 i = 0; i < item->children.count; ++i) CollectEmitterLinks(fyr__descriptor_at(&item->children, i), pairs);
}

}  // namespace fyr_editor
