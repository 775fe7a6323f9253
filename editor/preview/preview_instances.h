// The instances the preview stage plays of a library emitter: the walks over
// the stage's playing effects that the selection and the preview's in-place
// updates share. Main thread; every walk first waits for the stage's running
// update.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The stage's current effect list once its running update is done; null
// with `count` 0 when there is no stage or it plays nothing.
const fyr_effect_list_entry *PreviewEffectList(fyr_stage *stage, u32 *count);

// Whether a state was made from the emitter's records.
template <class State> bool PlaysEmitter(const State *state, const fyr_effect_descriptor *emitter) {
    return state->library == emitter->library && state->properties_index == emitter->properties_index;
}

// Calls `visit` with each particle emitter state of the stage's playing
// effects, effect by effect, until it returns false. Returns false when a
// visit stopped the walk.
template <class Visit> bool ForEachPreviewEmitterState(fyr_stage *stage, Visit visit) {
    u32 effect_count = 0;
    const fyr_effect_list_entry *effects = PreviewEffectList(stage, &effect_count);
    const u32 buffer = stage ? stage->current_buffer & 1u : 0u;
    for (u32 e = 0; e < effect_count; ++e) {
        const fyr_effect_state *effect = fyr__get_effect_state(stage, effects[e].effect_index);
        const fyr_vector *list = &effect->emitter_lists[buffer];
        for (u32 i = 0; i < list->count; ++i)
            if (!visit(fyr__get_emitter_state(stage, fyr__vector_data<u32>(list)[i]))) return false;
    }
    return true;
}

// The same over the ribbon emitter states; a ribbon emitter state lives in
// the bucket of its segment count.
template <class Visit> bool ForEachPreviewRibbonState(fyr_stage *stage, Visit visit) {
    u32 effect_count = 0;
    const fyr_effect_list_entry *effects = PreviewEffectList(stage, &effect_count);
    const u32 buffer = stage ? stage->current_buffer & 1u : 0u;
    const u32 bucket_count = effect_count ? fyr__storage_map_size(&stage->ribbon_buckets) : 0u;
    for (u32 e = 0; e < effect_count; ++e) {
        for (u32 b = 0; b < bucket_count; ++b) {
            fyr_ribbon_bucket *bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, b);
            const fyr_vector *list = &bucket->emitter_lists[buffer];
            for (u32 i = 0; i < list->count; ++i) {
                fyr_ribbon_emitter_state *state =
                    fyr__get_ribbon_emitter_state(stage, fyr__vector_data<u32>(list)[i]);
                if (state->effect_state_index == effects[e].effect_index && !visit(state, bucket)) return false;
            }
        }
    }
    return true;
}

}  // namespace fyr_editor
