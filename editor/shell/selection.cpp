// The selection accessors of the editor record.
#include <cstring>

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

bool Editor::HasCurrentRibbon() {
    if (!current_effect || !current_ribbon) return false;
    if (IsLiveItem(current_ribbon)) return true;
    current_ribbon = nullptr;
    return false;
}

namespace {

// The preview stage's current effect list, or null when it shows nothing.
const fyr_effect_list_entry *CurrentEffects(fyr_stage *stage, u32 *count) {
    *count = 0;
    if (!stage) return nullptr;
    // The stage's own thread rewrites its lists while it updates.
    fyr_WaitForStageUpdate(stage);
    const fyr_effect_list_entry *list = fyr_GetStageEffectList(stage, count);
    return *count ? list : nullptr;
}

// An instance plays the emitter when it was made from the emitter's records.
template <class State> bool PlaysEmitter(const State *state, const fyr_effect_descriptor *emitter) {
    return state->library == emitter->library && state->properties_index == emitter->properties_index;
}

}  // namespace

fyr_emitter_state *Editor::FindPreviewEmitterInstance(fyr_effect_descriptor *emitter) {
    u32 effect_count = 0;
    const fyr_effect_list_entry *effects = CurrentEffects(preview_stage, &effect_count);
    if (!effects || !emitter) return nullptr;
    const u32 buffer = preview_stage->current_buffer & 1u;
    for (u32 e = 0; e < effect_count; ++e) {
        const fyr_effect_state *effect = fyr__get_effect_state(preview_stage, effects[e].effect_index);
        const fyr_vector *list = &effect->emitter_lists[buffer];
        for (u32 i = 0; i < list->count; ++i) {
            fyr_emitter_state *state = fyr__get_emitter_state(preview_stage, fyr__vector_data<u32>(list)[i]);
            if (PlaysEmitter(state, emitter)) return state;
        }
    }
    return nullptr;
}

fyr_ribbon_emitter_state *Editor::FindPreviewRibbonInstance(fyr_effect_descriptor *ribbon) {
    u32 effect_count = 0;
    const fyr_effect_list_entry *effects = CurrentEffects(preview_stage, &effect_count);
    if (!effects || !ribbon) return nullptr;
    const u32 buffer = preview_stage->current_buffer & 1u;
    const u32 bucket_count = fyr__storage_map_size(&preview_stage->ribbon_buckets);
    // Effect by effect, as the stage plays them; a ribbon emitter state lives
    // in the bucket of its segment count.
    for (u32 e = 0; e < effect_count; ++e) {
        for (u32 b = 0; b < bucket_count; ++b) {
            const fyr_ribbon_bucket *bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&preview_stage->ribbon_buckets, b);
            const fyr_vector *list = &bucket->emitter_lists[buffer];
            for (u32 i = 0; i < list->count; ++i) {
                fyr_ribbon_emitter_state *state =
                    fyr__get_ribbon_emitter_state(preview_stage, fyr__vector_data<u32>(list)[i]);
                if (state->effect_state_index == effects[e].effect_index && PlaysEmitter(state, ribbon)) return state;
            }
        }
    }
    return nullptr;
}

void Editor::ResetPreviewAndSelection() {
    fyr_ClearParticles(preview_stage, false);
    current_effect = nullptr;
    current_emitter = nullptr;
    current_ribbon = nullptr;
    path_edit = nullptr;
    selected_item = nullptr;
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
    for (u8 &dirty : lookup_data_dirty) dirty = 1;
}

}  // namespace fyr_editor
