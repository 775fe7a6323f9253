// The bytes of what a stage update keeps in order for the renderer, for
// comparing runs tick by tick.
#pragma once

#include <vector>

#include <sparkweave/sparkweave.h>

namespace fyr_test {

inline void append_bytes(std::vector<u8> *out, const void *p, u64 n) {
    if (n) out->insert(out->end(), (const u8 *)p, (const u8 *)p + n);
}

// Every listed effect's current depth lists, layer by layer, and its
// bounding box.
inline void append_effect_order(fyr_stage *s, std::vector<u8> *depth, std::vector<u8> *bounds) {
    u32 effects = 0;
    const fyr_effect_list_entry *list = fyr_GetStageEffectList(s, &effects);
    for (u32 i = 0; i < effects; ++i) {
        const fyr_effect_state *e = fyr__get_effect_state(s, list[i].effect_index);
        for (u32 l = 0; l < 4; ++l) {
            const fyr_vector *d = &e->depth_lists[l][e->depth_list_buffers[l] & 1u];
            append_bytes(depth, d->data, (u64)d->count * sizeof(fyr_depth_entry));
        }
        append_bytes(bounds, &e->bounds_min, sizeof(fyr_vec3));
        append_bytes(bounds, &e->bounds_max, sizeof(fyr_vec3));
    }
}

}  // namespace fyr_test
