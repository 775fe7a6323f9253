// Adding library items: a folder, a ribbon (in the current effect or in a
// new effect), and effects and emitters copied from the preset library.
// New items are recorded in the current effect's history as the "hidden"
// flag going off ("added"), so that undo can hide them again.
#include "editor/commands/library_edits.h"
#include "editor/library/unique_names.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

void RecordAdded(Editor *editor, fyr_effect_descriptor *root, fyr_effect_descriptor *item) {
    fyr_str256 key, label;
    fyr_str32 word;
    fyr__str_set(&key, "hidden");
    fyr__str_set(&label, "added");
    fyr__str_set(&word, TypeWord(item));
    editor->RecordPropertyChangeInEffect(root, item, &key, &label, &word);
}

// A new effect in no tree yet, with every record a new effect has and its
// graphs at their defaults.
fyr_effect_descriptor *NewEffectRecords(fyr_effect_library *library, const char *name) {
    fyr_effect_descriptor *effect = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    if (!effect) return nullptr;
    effect->library = library;
    effect->settings_index = fyr__allocate_effect_attributes(library);
    if (fyr_emitter_settings *settings = fyr__get_emitter_settings(effect)) fyr__init_emitter_settings(settings);
    fyr__assign_effect_graphs(library, effect);
    effect->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
    fyr__add_animation_settings(library, effect);
    fyr__add_sprite_data_settings(library, effect);
    fyr__add_preview_camera_settings(library, effect);
    if (effect->graph_set_index != FYR_INVALID_INDEX) fyr__reset_effect_graphs(effect, true);
    if (effect->transform_graph_set_index != FYR_INVALID_INDEX) fyr__reset_transform_graphs(effect, true);
    fyr__set_descriptor_name(effect, name);
    return effect;
}

// The shape record of the default shape; null while there is none.
const ShapeRecord *DefaultShape(Editor *editor) {
    return fyr__storage_map_get<ShapeRecord>(&editor->shape_records, editor->default_shape_key);
}

// A copied preset starts at its image's first frame and shows the given
// shape, or the library's default shape.
void SetUpPresetImage(Editor *editor, fyr_effect_descriptor *copy, const ShapeRecord *shape) {
    if (fyr_emitter_properties *properties = fyr__get_emitter_properties(copy)) properties->image_start_frame = 0.0f;
    copy->image_end_frame = 0.0f;
    if (shape) {
        copy->image_end_frame = (f32)shape->frame_count - 1.0f;
        editor->SetEmitterShape(copy, shape);
    } else {
        copy->image = fyr__get_library_image(editor->library, editor->default_shape_key);
    }
}

// A copy of the preset in the current library, its GPU records uploaded.
fyr_effect_descriptor *CopyPreset(Editor *editor, fyr_effect_descriptor *preset, const ShapeRecord *shape) {
    editor->ClearPreviewStage();
    fyr_effect_descriptor *copy = fyr__clone_effect_tree(preset, editor->library, kEditCloneFlags);
    if (!copy) return nullptr;
    editor->UploadEmitterGpuProperties(editor->context, &editor->preview_render, editor->library);
    SetUpPresetImage(editor, copy, shape);
    return copy;
}

// After an item joined the library: records, the selection and the
// modified flag.
void FinishAddedEffect(Editor *editor, fyr_effect_descriptor *effect) {
    editor->selected_item = effect;
    fyr__reindex_library(editor->library);
    editor->SyncLibraryRecords(editor->library);
    MarkLookupDirty(editor);
    editor->MarkLibraryModified();
    editor->SelectEffect(effect);
}

}  // namespace

void Editor::NewFolder() {
    if (!library) return;
    const fyr_str64 name = MakeUniqueName(&library->effects, "New Folder");
    if (!fyr__add_folder(library, name.data)) return;
    SyncLibraryRecords(library);
}

void Editor::NewRibbon() {
    if (!library) return;
    const bool existing = HasCurrentEffect();
    fyr_effect_descriptor *parent = existing ? current_effect : nullptr;
    if (!parent) {
        const fyr_str64 name = MakeUniqueName(&library->effects, "New Ribbon Effect");
        parent = fyr__add_effect(library, name.data);
        if (!parent) return;
    }
    const fyr_str64 name = MakeUniqueName(&parent->children, "New Ribbon");
    fyr_effect_descriptor *ribbon = fyr__add_emitter(parent, name.data);
    if (!ribbon) return;
    const ShapeRecord *shape = DefaultShape(this);
    ribbon->image = fyr__get_library_image(library, default_shape_key);
    fyr__compile_descriptor_graphs(ribbon, true);
    fyr__update_color_ramp(library, ribbon->graph_set_index);
    UploadColorRamps();
    path_index = (i32)ribbon->emitter_path_index;
    SetEmitterShape(ribbon, shape);
    SyncLibraryRecords(library);
    DeselectGraph();
    MarkLibraryModified();
    MarkLookupDirty(this);
    fyr__enable_all_sub_effectors(parent);
    fyr__update_graph_lookup_data(ribbon);
    if (existing) {
        fyr_effect_descriptor *root = fyr__get_root_effect(parent);
        AddItemSnapshot(ribbon, root);
        RecordAdded(this, root, ribbon);
    }
    SelectEffect(parent);
    selected_item = parent;
}

void Editor::AddEffectFromPresetEmitter(fyr_effect_descriptor *preset, bool into_folder, const ShapeRecord *shape) {
    if (!library || !IsLiveItem(preset)) return;
    fyr_effect_descriptor *copy = CopyPreset(this, preset, shape);
    if (!copy) return;
    fyr_effect_descriptor *folder =
        into_folder && HasSelectedItem() && selected_item->type == FYR_DESCRIPTOR_FOLDER ? selected_item : nullptr;
    const fyr_str64 name = MakeUniqueName(folder ? &folder->children : &library->effects, "New Effect");
    fyr_effect_descriptor *effect = NewEffectRecords(library, name.data);
    if (!effect) {
        fyr__free_effect_descriptor(copy);
        return;
    }
    fyr__add_effect_child(effect, copy, copy->type);
    if (folder) {
        fyr__add_sub_effect(folder, effect);
        FinishAddedEffect(this, effect);
        return;
    }
    fyr__add_effect_to_library(library, effect);
    FinishAddedEffect(this, effect);
    current_emitter = nullptr;
    DeselectGraph();
}

void Editor::AddEmitterFromPreset(fyr_effect_descriptor *preset, const ShapeRecord *shape) {
    if (!library || !IsLiveItem(preset) || !HasCurrentEffect()) return;
    fyr_effect_descriptor *effect = current_effect;
    fyr_effect_descriptor *copy = CopyPreset(this, preset, shape);
    if (!copy) return;
    bool record = true;
    fyr_effect_descriptor *placed = InsertItem(copy, &record, nullptr);
    if (!placed) {
        fyr__free_effect_descriptor(copy);
        return;
    }
    fyr__reindex_library(library);
    SyncLibraryRecords(library);
    DeselectGraph();
    MarkLibraryModified();
    MarkLookupDirty(this);
    if (placed->type == FYR_DESCRIPTOR_EFFECT) SelectEffect(placed);
    else SelectEmitter(placed, placed->parent);
    selected_item = placed;
    if (!record) return;
    fyr_effect_descriptor *root = fyr__get_root_effect(effect);
    AddItemSnapshot(placed, root);
    RecordAdded(this, root, placed);
}

}  // namespace fyr_editor
