// Paste of the item clipboard, and copying a sub-effect into the library as
// a top-level effect of its own.
#include "editor/commands/library_edits.h"
#include "editor/library/unique_names.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Brings the clipboard item back into the library, or clones the selected sub-effect out to the
// top level. A paste first tries to unhide a cut emitter inside its old parent; failing that, it
// clones the source and hands the clone to InsertItem. What InsertItem returns is then unhidden,
// compiled, uploaded and given its own settings. Both kinds of copy pass through
// FinishStructuralEdit before they are selected, and a paste records its history entry last.
const char *RestoredWord(const fyr_effect_descriptor *item) {
    switch (item->type) {
    case FYR_DESCRIPTOR_PARTICLE_EMITTER: return "previously removed emitter";
    case FYR_DESCRIPTOR_RIBBON_EMITTER: return "previously removed ribbon";
    default: return "previously removed effect";
    }
}

// A cut emitter pasted where it was cut from comes back itself: the
// selection is the emitter's effect, or a sibling of it.
bool PutBackCutEmitter(Editor *editor) {
    fyr_effect_descriptor *s = editor->selected_item;
    fyr_effect_descriptor *cut = editor->clipboard_item;
    if (!IsLiveItem(s) || s->type == FYR_DESCRIPTOR_FOLDER || !IsLiveItem(cut)) return false;
    if (!fyr__is_emitter(cut) || !fyr__is_hidden(cut)) return false;
    // An emitter stands for its parent and an effect for itself, so selecting either the old
    // effect or a sibling of the cut emitter gives the same `home`. If the cut emitter's parent is
    // any other item, the paste goes on to make a clone.
    const fyr_effect_descriptor *home = fyr__is_emitter(s) ? s->parent : s;
    if (!home || cut->parent != home) return false;
    // The stage update has to finish before the hidden flag changes, because the update may be
    // working on this effect.
    if (editor->preview_stage) fyr_WaitForStageUpdate(editor->preview_stage);
    fyr__unhide_descriptor(cut);
    fyr_effect_descriptor *root = editor->HasCurrentEffect() ? editor->current_effect : fyr__get_root_effect(cut);
    RecordHiddenChange(editor, root, cut, "pasted", RestoredWord(cut));
    editor->MarkLibraryModified();
    editor->RestartPreviewEffect(0.0f);
    return true;
}

}  // namespace

void Editor::PasteClipboardItem() {
    if (!library) return;
    // A hidden item is no selection.
    if (HasSelectedItem() && !SelectionShown(this)) selected_item = nullptr;
    if (PutBackCutEmitter(this)) return;
    fyr_effect_descriptor *source = clipboard_item;
    if (!clipboard_filled || !IsLiveItem(source)) return;
    const bool emitter = fyr__is_emitter(source);
    fyr_effect_descriptor *remembered = nullptr;
    if (HasCurrentEffect()) {
        if (preview_stage) fyr_ClearParticles(preview_stage, false);
        // Remembered only when the current effect is top-level; a sub-effect leaves this null, and
        // nothing is reselected later.
        remembered = current_effect->parent ? nullptr : current_effect;
    } else if (emitter) {
        return;  // an emitter needs an effect to go into
    }
    fyr_effect_descriptor *copy = emitter ? fyr__clone_effect_tree(source, library, kEditCloneFlags)
                                          : fyr__clone_effect(source, library, kEditCloneFlags);
    if (!copy) return;
    // InsertItem can clear this. The placement is still finished and selected then, but the
    // snapshot and the history entry are skipped.
    bool record = true;
    fyr_effect_descriptor *placed = InsertItem(copy, &record, HasCurrentEffect() ? current_effect : nullptr);
    if (!placed) {
        // Nothing took the clone, so it is still owned here and must be freed.
        fyr__free_effect_descriptor(copy);
        return;
    }
    fyr__unhide_descriptor(placed);
    fyr__compile_descriptor_graphs(placed, true);
    UploadEmitterGpuProperties(context, &preview_render, library);
    GiveOwnSettingsBelow(placed);
    FinishStructuralEdit(this);
    SelectPlacedItem(this, placed);
    if (!record) return;
    if (IsLiveItem(remembered) && !HasCurrentEffect()) SelectEffect(remembered);
    fyr_effect_descriptor *root = HasCurrentEffect() ? current_effect : fyr__get_root_effect(placed);
    AddItemSnapshot(placed, root);
    RecordHiddenChange(this, root, placed, "pasted", TypeWord(placed));
}

void Editor::CopyIntoLibrary() {
    if (command_latch) return;
    // The latch is taken before the remaining checks, so a call that fails them uses it up too.
    command_latch = 1;
    if (!library || !HasCurrentEffect() || !SelectionShown(this)) return;
    fyr_effect_descriptor *source = selected_item;
    if (source->type != FYR_DESCRIPTOR_EFFECT) return;
    fyr_effect_descriptor *effect = current_effect;
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
    fyr_effect_descriptor *copy = fyr__clone_effect(source, library, kEditCloneFlags);
    if (!copy) return;
    UploadEmitterGpuProperties(context, &preview_render, library);
    // The name is chosen while the copy is still outside the top-level list, so it cannot clash
    // with itself.
    const fyr_str64 name = MakeUniqueName(&library->effects, copy->name.data);
    fyr__set_descriptor_name(copy, name.data);
    fyr__unhide_descriptor(copy);
    fyr__add_effect_to_library(library, copy);
    scroll_library_to_end = 1;
    // The copy takes the settings of the effect it was copied out of.
    copy->camera_settings_index = effect->camera_settings_index;
    copy->animation_settings_index = effect->animation_settings_index;
    copy->sprite_data_settings_index = effect->sprite_data_settings_index;
    // The indices just assigned still name the source effect's records. This call must follow
    // them, with the camera copy switched on, or editing the new effect's settings would change
    // the old effect too.
    GiveOwnEffectSettings(copy, true);
    FinishStructuralEdit(this);
    SelectPlacedItem(this, copy);
}

}  // namespace fyr_editor
