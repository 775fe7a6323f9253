// The import requests of the move queue: effects, emitters, folders and the
// whole import library copied into the current library.
#include "editor/commands/library_edits.h"
#include "editor/commands/move_queue.h"
#include "editor/library/unique_names.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

bool ImportLibraryLive(const Editor *editor) {
    return fyr__has_object_tag(editor->import_library, fyr_object_kind_effect_library);
}

// A copy of an import-library item in the current library, in no tree yet,
// its emitters' GPU records uploaded.
fyr_effect_descriptor *CloneFromImport(Editor *editor, fyr_effect_descriptor *source) {
    fyr_effect_descriptor *copy = fyr__clone_effect(source, editor->library, kEditCloneFlags);
    if (!copy) return nullptr;
    fyr__unhide_descriptor(copy);
    editor->UploadEmitterGpuProperties(editor->context, &editor->preview_render, editor->library);
    return copy;
}

// Fresh animation and sprite-data records for an imported effect, or for
// each effect of an imported folder.
void FreshSettings(fyr_effect_library *library, fyr_effect_descriptor *item) {
    if (item->type == FYR_DESCRIPTOR_FOLDER) {
        for (u32 i = 0; i < item->children.count; ++i) FreshSettings(library, fyr__descriptor_at(&item->children, i));
        return;
    }
    if (item->type != FYR_DESCRIPTOR_EFFECT) return;
    fyr__add_animation_settings(library, item);
    fyr__add_sprite_data_settings(library, item);
}

fyr_effect_descriptor *AppendTopLevel(Editor *editor, fyr_effect_descriptor *copy) {
    const fyr_str64 name = MakeUniqueName(&editor->library->effects, copy->name.data);
    fyr__set_descriptor_name(copy, name.data);
    return fyr__add_effect_to_library(editor->library, copy);
}

void FinishImport(Editor *editor) {
    fyr__reindex_library(editor->library);
    editor->SyncLibraryRecords(editor->library);
    editor->MarkLibraryModified();
}

// Moves an imported top-level effect up until it stands at the position of
// the request's destination (a top-level item) plus the placement.
void MoveUpToDestination(Editor *editor, fyr_effect_descriptor *copy, const MoveRequest &request) {
    fyr_effect_descriptor *d = fyr__get_library_effect_by_hash(editor->library, request.destination);
    if (!IsLiveItem(d) || d->parent) return;
    for (u32 n = 0; n < editor->library->effects.count && d->position + request.placement < copy->position; ++n)
        if (!fyr__move_effect_up(editor->library, copy)) break;
}

// Types 5 and 7: an import effect at the end of the top level, or moved up
// to stand at the destination's position plus the placement. It takes its
// place before the records are synced, once.
void ImportEffect(Editor *editor, fyr_effect_descriptor *source, const MoveRequest &request) {
    if (source->type != FYR_DESCRIPTOR_EFFECT) return;
    fyr_effect_descriptor *copy = CloneFromImport(editor, source);
    if (!copy) return;
    AppendTopLevel(editor, copy);
    FreshSettings(editor->library, copy);
    if (request.type == kImportEffectAtPosition) MoveUpToDestination(editor, copy, request);
    FinishImport(editor);
    editor->RefreshAfterImport(editor->BringImportedItemShapes(copy));
    if (request.type == kImportEffect) fyr__link_emitter_images(editor->library, editor->default_shape_key);
}

// Type 8: an import effect into a folder of the current library.
void ImportEffectIntoFolder(Editor *editor, fyr_effect_descriptor *source, const MoveRequest &request) {
    fyr_effect_descriptor *folder = fyr__get_library_effect_by_hash(editor->library, request.destination);
    if (source->type != FYR_DESCRIPTOR_EFFECT || !IsLiveItem(folder) || folder->type != FYR_DESCRIPTOR_FOLDER) return;
    fyr_effect_descriptor *copy = CloneFromImport(editor, source);
    if (!copy) return;
    const fyr_str64 name = MakeUniqueName(&folder->children, copy->name.data);
    fyr__set_descriptor_name(copy, name.data);
    fyr__add_sub_effect(folder, copy);
    FreshSettings(editor->library, copy);
    FinishImport(editor);
    editor->RefreshAfterImport(editor->BringImportedItemShapes(copy));
}

// Types 9 and 10: one folder, or every top-level item of the import library.
void ImportTopLevelItem(Editor *editor, fyr_effect_descriptor *source) {
    fyr_effect_descriptor *copy = CloneFromImport(editor, source);
    if (!copy) return;
    AppendTopLevel(editor, copy);
    editor->RefreshAfterImport(editor->BringImportedItemShapes(copy));
    FreshSettings(editor->library, copy);
}

void ImportAll(Editor *editor) {
    fyr_effect_library *from = editor->import_library;
    for (u32 i = 0; i < from->effects.count; ++i) {
        fyr_effect_descriptor *source = fyr__descriptor_at(&from->effects, i);
        if (!fyr__is_hidden(source)) ImportTopLevelItem(editor, source);
    }
    editor->UploadColorRamps();
    MarkLookupDirty(editor);
    FinishImport(editor);
}

}  // namespace

void RunImportRequest(Editor *editor, const MoveRequest &request) {
    if (!ImportLibraryLive(editor)) return;
    if (request.type == kImportAll) {
        ImportAll(editor);
        return;
    }
    fyr_effect_descriptor *source = fyr__get_library_effect_by_hash(editor->import_library, request.source);
    if (!IsLiveItem(source)) return;
    switch (request.type) {
    case kImportEffect:
    case kImportEffectAtPosition: ImportEffect(editor, source, request); break;
    case kImportEffectIntoFolder: ImportEffectIntoFolder(editor, source, request); break;
    case kImportEmitterIntoEffect: {
        fyr_effect_descriptor *d = fyr__get_library_effect_by_hash(editor->library, request.destination);
        if (fyr__is_emitter(source) && IsLiveItem(d) && d->type == FYR_DESCRIPTOR_EFFECT)
            CopyEmitterInto(editor, source, d, true);
        break;
    }
    case kImportFolder:
        if (source->type != FYR_DESCRIPTOR_FOLDER) break;
        ImportTopLevelItem(editor, source);
        FinishImport(editor);
        editor->UploadColorRamps();
        MarkLookupDirty(editor);
        break;
    default: break;
    }
}

void Editor::RefreshAfterImport(bool shapes_added) {
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
    UploadColorRamps();
    if (!shapes_added) return;
    RebuildShapesAfterImport();
    fyr__link_emitter_images(library, default_shape_key);
}

}  // namespace fyr_editor
