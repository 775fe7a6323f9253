// Solo rendering of the selected emitter: the other emitters of the current
// effect carry the solo mute mark, so the preview draws them at size 0.
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Marks every child of `effect` but the live `emitter`; false (nothing
// marked) for a stale or missing emitter.
bool MarkOthers(fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter) {
    if (!emitter || !IsLiveItem(emitter)) return false;
    fyr__flag_other_sub_effectors(effect, emitter);
    return true;
}

}  // namespace

void Editor::ApplySoloSelection() {
    if (!current_effect || !IsLiveItem(current_effect)) return;
    bool marked = false;
    if (solo_mode) {
        if (current_emitter && !IsLiveItem(current_emitter)) current_emitter = nullptr, path_edit = nullptr;
        if (current_ribbon && !IsLiveItem(current_ribbon)) current_ribbon = nullptr;
        marked = MarkOthers(current_effect, current_emitter) || MarkOthers(current_effect, current_ribbon);
    }
    if (!marked) fyr__clear_children_mark(current_effect);
    for (u32 i = 0; i < current_effect->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&current_effect->children, i);
        if (child->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) SetUpPreviewForEmitter(child, !resimulate_on_edit);
        else SyncPreviewEmitter(child);
    }
}

}  // namespace fyr_editor
