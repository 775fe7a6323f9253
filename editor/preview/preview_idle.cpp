// Whether the previewed effect has finished, for the automatic replay.
#include <algorithm>

#include "editor/history/history.h"
#include "editor/preview/preview_instances.h"
#include "editor/preview/preview_state.h"

namespace fyr_editor {

namespace {

// Particle emitters with particles, or still waiting for their start (an
// emitter ages with its effect while it plays, so its start delay is the
// time that tells whether it has begun).
bool EmittersActive(fyr_stage *stage, f32 age) {
    return !ForEachPreviewEmitterState(stage, [&](fyr_emitter_state *state) {
        const bool has_particles = state->particle_bank_index < stage->particle_banks.count &&
                                   fyr__get_particle_bank(stage, state->particle_bank_index)->buffer.count > 0;
        return !has_particles && state->delay_spawning < age;
    });
}

bool RibbonsLive(fyr_stage *stage) {
    return !ForEachPreviewRibbonState(
        stage, [](fyr_ribbon_emitter_state *state, fyr_ribbon_bucket *) { return state->live_ribbon_count == 0; });
}

// The value of a graph's last node; 0 for a missing or empty graph.
f32 LastNodeValue(fyr_effect_descriptor *child, u32 type) {
    const fyr_graph_set *set = ItemGraphSet(child, false);
    if (!set || child->type > FYR_DESCRIPTOR_RIBBON_EMITTER) return 0.0f;
    const u32 index = fyr__get_graph_set_index_of_type(set->set_kind, type);
    if (index >= fyr__get_set_graph_count(set)) return 0.0f;
    const fyr_graph *graph = fyr__get_set_graph(const_cast<fyr_graph_set *>(set), index);
    const u32 count = fyr__get_graph_node_count(graph);
    return count ? fyr__get_graph_node(graph, count - 1)->value : 0.0f;
}

// Whether the effect's children have had the time they spawn for: every
// child's start delay (plus a margin) has passed, and the running total of
// the non-single children's amounts and delays is below the age.
bool ChildrenDone(fyr_effect_descriptor *effect, f32 age) {
    f32 total = 0.0f;
    for (u32 i = 0; effect && i < effect->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
        const f32 delay = child->delay_spawning + kIdleDelayMarginMs;
        if (delay >= age) return false;
        if (child->option_flags & FYR_OPTION_SINGLE) continue;
        total = std::max({total, LastNodeValue(child, FYR_GRAPH_BASE_AMOUNT),
                          LastNodeValue(child, FYR_GRAPH_VARIATION_AMOUNT)}) +
                delay;
    }
    return age > total;
}

}  // namespace

bool PreviewStageIsIdle(fyr_stage *stage, u32 instance_index) {
    u32 effect_count = 0;
    if (!PreviewEffectList(stage, &effect_count)) return false;
    const fyr_effect_state *instance = PreviewEffectState(stage, (i32)instance_index);
    if (!instance) return false;
    const f32 age = instance->age;
    if (EmittersActive(stage, age) || RibbonsLive(stage)) return false;
    if (!(age > kIdleMinimumAgeMs)) return false;
    return ChildrenDone(instance->descriptor, age);
}

}  // namespace fyr_editor
