// The selection accessors of the editor record.
#include <cstring>

#include "editor/preview/preview_instances.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

bool IsLiveItem(const fyr_effect_descriptor *item) {
    // The tag tells a descriptor from other objects and from a block the
    // pool took back. Freeing an item clears every pointer the editor keeps
    // to it, so a freed item is never passed here; if one is, the sanitizer
    // build reports the read.
    return item && fyr__has_object_tag(item, fyr_object_kind_effect_descriptor);
}

bool Editor::HasCurrentEffect() {
    if (IsLiveItem(current_effect)) return true;
    current_effect = nullptr;
    return false;
}

bool Editor::HasSelectedItem() {
    if (IsLiveItem(selected_item)) return true;
    selected_item = nullptr;
    return false;
}

bool Editor::HasCurrentEmitter() {
    if (!current_effect || !current_emitter) return false;
    if (IsLiveItem(current_emitter)) return true;
    current_emitter = nullptr;
    path_edit = nullptr;
    return false;
}

fyr_emitter_state *Editor::FindPreviewEmitterInstance(fyr_effect_descriptor *emitter) {
    fyr_emitter_state *found = nullptr;
    if (!emitter) return nullptr;
    ForEachPreviewEmitterState(preview_stage, [&](fyr_emitter_state *state) {
        if (PlaysEmitter(state, emitter)) found = state;
        return found == nullptr;
    });
    return found;
}

fyr_ribbon_emitter_state *Editor::FindPreviewRibbonInstance(fyr_effect_descriptor *ribbon) {
    fyr_ribbon_emitter_state *found = nullptr;
    if (!ribbon) return nullptr;
    ForEachPreviewRibbonState(preview_stage, [&](fyr_ribbon_emitter_state *state, fyr_ribbon_bucket *) {
        if (PlaysEmitter(state, ribbon)) found = state;
        return found == nullptr;
    });
    return found;
}

void Editor::ResetPreviewAndSelection() {
    ClearSelection();
    path_index = -1;
    // The status bar shows the emptied stage from now on.
    status_playing = 0;
    status_effect = nullptr;
}

u8 Editor::GetGraphFlags(u32 graph_type) const {
    if (graph_type >= graph_flags.count) return 0;
    return fyr__vector_data<u8>(&graph_flags)[graph_type];
}

void Editor::SetEmitterShape(fyr_effect_descriptor *emitter, const ShapeRecord *shape) {
    if (!library || !emitter || !shape) return;
    // A shape whose image record is missing would point the emitter at
    // nothing: leave the emitter as it is.
    fyr_image_record *image = fyr__get_library_image(library, shape->key);
    if (!image) return;
    emitter->image = image;
    image->animation_value = shape->frame_count == 1 ? 0.0f : shape->image_value;
    if (fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter)) properties->image_hash = shape->key;
    image->frame_count = (f32)shape->frame_count;
    MarkLookupDataDirty(this);
}

}  // namespace fyr_editor
