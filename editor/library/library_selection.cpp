// What a click on a row of the library window selects, the solo marks that
// follow an emitter selection, and the graph a selected item shows again.
#include "editor/graph/graph_selection.h"
#include "editor/library/effect_records.h"
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// The effect that owns the current emitter (particle, else ribbon), or null.
fyr_effect_descriptor *CurrentEmitterOwner(Editor *editor) {
    fyr_effect_descriptor *owner = nullptr;
    if (IsLiveItem(editor->current_emitter)) owner = editor->current_emitter->parent;
    // The ribbon is tested last, so its parent wins if both are live.
    if (IsLiveItem(editor->current_ribbon)) owner = editor->current_ribbon->parent;
    return owner;
}

// Gives -1 unless the emitter emits along a path and has a valid path index.
i32 EmitterPath(fyr_effect_descriptor *emitter) {
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    const bool on_path = properties && properties->emission_type == EmissionType_Path &&
                         emitter->emitter_path_index != FYR_INVALID_INDEX;
    return on_path ? (i32)emitter->emitter_path_index : -1;
}

// An emitter of the current effect becomes current without selecting the
// effect again.
void SelectEmitterInPlace(Editor *editor, fyr_effect_descriptor *emitter) {
    // Only one of current_emitter and current_ribbon is left set, since CurrentEmitterOwner and
    // ApplySoloSelection read both.
    const bool particles = emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
    editor->current_emitter = particles ? emitter : nullptr;
    editor->current_ribbon = particles ? nullptr : emitter;
    editor->path_index = EmitterPath(emitter);
    editor->selected_item = emitter;
    // When only the selected emitter plays, the full selection has to run; otherwise the effect
    // keeps playing and just the edited path changes.
    if (editor->only_play_selected_emitter) editor->SelectEmitter(emitter, emitter->parent);
    else editor->path_edit = fyr__get_emitter_path(emitter);
    editor->ApplySoloSelection();
    fyr__str_set(&editor->current_emitter_name, emitter->name.data);
}

// A click on the effect that owns the current emitter: the emitter is let
// go and the whole effect plays again.
void SelectOwnerEffect(Editor *editor, fyr_effect_descriptor *owner) {
    editor->current_emitter = editor->current_ribbon = nullptr;
    editor->path_edit = nullptr;
    editor->selected_item = owner;
    // If the whole effect was playing anyway, updating the solo marks is enough and no restart is
    // needed.
    if (!editor->only_play_selected_emitter) {
        editor->ApplySoloSelection();
        return;
    }
    // Everything below the owner is switched off first, then its ancestors, the owner and its
    // emitters are switched on, so no state from playing a single emitter is left. The restart at
    // scrub_time keeps the preview at the same moment.
    fyr__disable_all_sub_effectors(owner);
    editor->EnableAncestors(owner);
    editor->EnableItemTree(owner);
    fyr__enable_all_sub_effectors(owner);
    fyr__clear_children_mark(owner);
    editor->RestartPreviewEffect(editor->scrub_time);
    // The restarted effect is drawn once into the layer's other buffer, so
    // the preview does not keep showing the emitter alone until the next
    // update.
    RenderPreviewLayer(editor);
}

}  // namespace

// Returns false, and changes nothing, for an item that is not live or is already selected. A click
// on the effect that owns the current emitter keeps the time position, while any other effect
// starts from zero.
bool Editor::SelectLibraryItem(fyr_effect_descriptor *item, EffectEditorRecord *record) {
    (void)record;
    if (!IsLiveItem(item) || item == selected_item) return false;
    // Read first, because the branches below replace the current emitter.
    fyr_effect_descriptor *owner = CurrentEmitterOwner(this);
    property_search_dirty = 1;
    if (fyr__is_emitter(item) && item != owner) {
        // An emitter of another effect needs the full selection and ends a pause; one of the
        // current effect is switched to in place.
        if (item->parent != current_effect) {
            paused = 0;
            SelectEmitter(item, item->parent);
        } else {
            SelectEmitterInPlace(this, item);
        }
        ReopenItemGraph(item);
        return true;
    }
    // selected_item is not set here; the folder row does that itself.
    if (item->type == FYR_DESCRIPTOR_FOLDER) {
        ReopenItemGraph(item);
        return true;
    }
    if (item == owner) {
        SelectOwnerEffect(this, owner);
        ReopenItemGraph(owner);
        return true;
    }
    scrub_time = 0.0f;
    current_emitter = current_ribbon = nullptr;
    path_edit = nullptr;
    selected_item = item;
    path_index = -1;
    restore_property_scroll = 1;
    // The invalid index becomes -1, so a signed setting can mean "none".
    camera_settings_index = item->camera_settings_index == FYR_INVALID_INDEX ? -1 : (i32)item->camera_settings_index;
    paused = 0;
    SelectEffect(item);
    ReopenItemGraph(item);
    return true;
}

void Editor::ApplySoloSelection() {
    if (!IsLiveItem(current_effect)) return;
    fyr_effect_descriptor *effect = current_effect;
    if (!solo_mode) {
        fyr__clear_children_mark(effect);
    } else if (current_emitter && IsLiveItem(current_emitter)) {
        fyr__flag_other_sub_effectors(effect, current_emitter);
    } else {
        // A current emitter that is no longer live is dropped along with its path before the
        // ribbon gets its turn. If neither is live, the marks are cleared and all emitters show.
        if (current_emitter) path_edit = nullptr;
        current_emitter = nullptr;
        if (current_ribbon && IsLiveItem(current_ribbon)) {
            fyr__flag_other_sub_effectors(effect, current_ribbon);
        } else {
            current_ribbon = nullptr;
            fyr__clear_children_mark(effect);
        }
    }
    // The marks alone do not reach the preview, so each direct child is brought up to date after
    // they change.
    for (u32 i = 0; i < effect->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
        if (child->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) SetUpPreviewForEmitter(child, !resimulate_on_edit);
        else SyncPreviewEmitter(child);
    }
}

// An item with a remembered graph type shows that graph again. Without one, an emitter tries to
// match the graph that is open now, and anything else closes it.
void Editor::ReopenItemGraph(fyr_effect_descriptor *item) {
    if (!IsLiveItem(item)) return;
    const EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(item));
    i32 type = record ? record->last_graph_type : kNoLastGraphType;
    if (type == kNoLastGraphType) {
        if (!current_graph_selection || !fyr__is_emitter(item)) {
            DeselectGraph();
            return;
        }
        type = ResolveGraphType(current_graph_selection->graph_type, item);
        if (type == (i32)kNoGraphType) {
            DeselectGraph();
            return;
        }
    }
    // The owner is the item whose graph set index is used; it differs from the item when a
    // particle emitter shows a graph held by its root effect.
    fyr_effect_descriptor *owner = item;
    u8 flag = 0;
    const bool particles = item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
    if (type == FYR_GRAPH_GLOBAL_WIDTH) {
        if (particles) owner = fyr__get_root_effect(item);
        if (item->type == FYR_DESCRIPTOR_EFFECT || particles)
            flag = (IsLiveItem(owner) ? owner->effect_flags : item->effect_flags) & FYR_EFFECT_GLOBAL_UNIFORM_SIZE ? 1 : 0;
    } else if (type == 30 || type == 40) {
        flag = item->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE ? 1 : 0;
    } else if (type == 62) {
        flag = item->property_flags & FYR_PROPERTY_LIFETIME_UNIFORM_SIZE ? 1 : 0;
    } else if (particles && type <= 16) {
        // Types up to 16 belong to the effect, so a particle emitter takes them from its root.
        owner = fyr__get_root_effect(item);
    }
    // With no live root, the item's own index is used.
    if (!IsLiveItem(owner)) owner = item;
    SelectGraph((u32)type, (i32)fyr__get_graph_set_index(owner, (u32)type), flag, 0);
}

}  // namespace fyr_editor
